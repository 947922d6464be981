/*
 * Checks how the user's own presence changes and what each change hands back for publishing. The
 * first table drives one call to set from a known state and compares both the returned presence
 * and the new state, where an empty result means there is nothing to publish. A second table
 * covers the settings that make busy apply. The remaining tests feed repeated idle ticks with a
 * last-input time, to pin down when the presence goes away by itself, when it comes back and what
 * blocks it.
 */
#include "engine/OwnPresence.h"

#include <gtest/gtest.h>

// Found by argument lookup, so it lives beside its type.
static void PrintTo(const PublishedPresence &presence, std::ostream *os)
{
    *os << "state " << static_cast<int>(presence.state) << " note " << presence.note.toStdString()
        << " activity " << static_cast<int>(presence.activity);
}

namespace {

// The online presence carries the activity Unknown, since only away and busy have an activity of
// their own here.
const PublishedPresence kIdle{PresenceState::Online, "Idle", PresenceActivity::Unknown};
const PublishedPresence kAway{PresenceState::Away, "Away", PresenceActivity::Away};
const PublishedPresence kBusy{PresenceState::Busy, "Busy", PresenceActivity::Busy};

// One call to set: the state before it, its first two arguments, then the expected result and
// state. An empty published means the call must return nothing.
struct SetCase {
    const char *what;
    PresenceState from;
    bool back, busyApplies;
    std::optional<PublishedPresence> published;
    PresenceState to;
};

void PrintTo(const SetCase &c, std::ostream *os)
{
    *os << c.what;
}

class SetOwnPresence : public testing::TestWithParam<SetCase>
{
};

// Brings a fresh presence into the given state through the public steps.
void enter(OwnPresence &presence, PresenceState state)
{
    // A fresh presence is already online, so only the other two states need a step. For Busy the
    // call is set(false, true, true), for Away set(false, false, true).
    if (state != PresenceState::Online)
        presence.set(false, state == PresenceState::Busy, true);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(presence.state(), state);
}

TEST_P(SetOwnPresence, StateAndWhatIsPublished)
{
    OwnPresence presence;
    enter(presence, GetParam().from);
    // The last argument says that the stack is up, so a result can be published.
    EXPECT_EQ(presence.set(GetParam().back, GetParam().busyApplies, true), GetParam().published);
    EXPECT_EQ(presence.state(), GetParam().to);
}

// Busy is decided before back is looked at, so back from online with busy applying ends in Busy.
// When busy ends, even back = false leads to Online and not to Away.
INSTANTIATE_TEST_SUITE_P(
    Table, SetOwnPresence,
    testing::Values(
        SetCase{"back from online republishes", PresenceState::Online, true, false, kIdle,
                PresenceState::Online},
        SetCase{"going away", PresenceState::Online, false, false, kAway, PresenceState::Away},
        SetCase{"back from away", PresenceState::Away, true, false, kIdle, PresenceState::Online},
        SetCase{"busy wins over back", PresenceState::Online, true, true, kBusy, PresenceState::Busy},
        SetCase{"busy wins over away", PresenceState::Away, false, true, kBusy, PresenceState::Busy},
        SetCase{"still busy changes nothing", PresenceState::Busy, true, true, std::nullopt,
                PresenceState::Busy},
        SetCase{"busy ends: online", PresenceState::Busy, false, false, kIdle, PresenceState::Online}));

TEST(OwnPresence, NothingWhileTheStackIsDown)
{
    OwnPresence presence;
    // Busy applies here, yet with the stack down the state must stay as it was as well.
    EXPECT_EQ(presence.set(false, true, false), std::nullopt);
    EXPECT_EQ(presence.state(), PresenceState::Online);
}

struct BusyCase {
    bool DND;
    const char *denyIncoming;
    bool applies;
};

class Busy : public testing::TestWithParam<BusyCase>
{
};

TEST_P(Busy, AppliesWithDndRefusingByButton)
{
    AppSettings settings;
    settings.DND = GetParam().DND;
    settings.denyIncoming = QString::fromLatin1(GetParam().denyIncoming);
    EXPECT_EQ(OwnPresence::busyApplies(settings), GetParam().applies);
}

// Both settings are needed: do not disturb with "all" or with an empty value does not count as
// busy.
INSTANTIATE_TEST_SUITE_P(Table, Busy,
                         testing::Values(BusyCase{true, "button", true}, BusyCase{false, "button", false},
                                         BusyCase{true, "all", false}, BusyCase{true, "", false}));

// Ticks of the idle timer with the same last-input time.
std::optional<PublishedPresence> idleFor(OwnPresence &presence, int ticks, qint64 lastInput,
                                         bool busy = false)
{
    // Keeps the latest published presence, so later ticks without a result do not hide an earlier
    // one.
    std::optional<PublishedPresence> last;
    for (int tick = 0; tick < ticks; ++tick) {
        if (auto published = presence.idleTick(lastInput, busy, true))
            last = published;
    }
    return last;
}

TEST(AutomaticAway, TenIdleMinutesGoAwayAndInputComesBack)
{
    OwnPresence presence;
    // This tick only records the input time and does not count as idle. Going away therefore takes
    // kAwayAfterTicks further ticks with the same time.
    EXPECT_EQ(presence.idleTick(1000, false, true), std::nullopt);  // first reading of the input time
    EXPECT_EQ(idleFor(presence, OwnPresence::kAwayAfterTicks - 1, 1000), std::nullopt);
    EXPECT_EQ(presence.state(), PresenceState::Online);
    EXPECT_EQ(presence.idleTick(1000, false, true), kAway);
    EXPECT_EQ(idleFor(presence, 200, 1000), std::nullopt);  // published once
    // A changed input time is what brings the presence back, on the very tick that sees it.
    EXPECT_EQ(presence.idleTick(2000, false, true), kIdle);
    EXPECT_EQ(presence.state(), PresenceState::Online);
}

TEST(AutomaticAway, InputRestartsTheCount)
{
    OwnPresence presence;
    idleFor(presence, 100, 1000);
    EXPECT_EQ(presence.idleTick(1500, false, true), std::nullopt);
    // Had the earlier ticks at 1000 still counted, the presence would go away within this run.
    EXPECT_EQ(idleFor(presence, OwnPresence::kAwayAfterTicks - 1, 1500), std::nullopt);
    EXPECT_EQ(presence.idleTick(1500, false, true), kAway);
}

TEST(AutomaticAway, DoNotDisturbBlocksIt)
{
    OwnPresence presence;
    // Busy wins over back, so this starts the test in Busy.
    presence.set(true, true, true);
    EXPECT_EQ(idleFor(presence, 300, 1000, true), std::nullopt);
    EXPECT_EQ(presence.state(), PresenceState::Busy);
}

TEST(AutomaticAway, NothingWhileTheStackIsDown)
{
    OwnPresence presence;
    for (int tick = 0; tick < 300; ++tick)
        EXPECT_EQ(presence.idleTick(1000, false, false), std::nullopt);
    EXPECT_EQ(presence.state(), PresenceState::Online);
}

}  // namespace
