/*
 * Pins down the rules that decide, from a plain list of calls, which calls to hold, resume or
 * release from a conference, what the call menus offer, when a transfer request is refused and how
 * its progress and media changes are worded. Nothing is dialled: a test builds its calls with
 * call(), passes them with the id of the call concerned, and compares the returned value as a
 * whole. Labels and addresses derive from the id, and the menu and transfer expectations count on
 * that.
 */
#include "calls/ConferenceRules.h"

#include "calls/CallStateText.h"

#include <gtest/gtest.h>

using namespace ConferenceRules;

namespace
{

constexpr MediaStatus Active = MediaStatus::Active;
constexpr MediaStatus Held = MediaStatus::LocalHold;
constexpr CallState Confirmed = CallState::Confirmed;

Call call(int id, MediaStatus media, bool member = false, CallState state = Confirmed,
          CallRole role = CallRole::Caller)
{
    Call made;
    made.id = id;
    made.role = role;
    made.state = state;
    made.media = media;
    made.member = member;
    made.label = QStringLiteral("party%1").arg(id);
    made.party = QStringLiteral("%1@pbx.example").arg(200 + id);
    return made;
}

struct ResumeCase {
    const char *name;
    QList<Call> calls;
    int callId;
    bool singleMode;
    bool autoConference;
    // The first list names the calls to hold, the second those to resume: {{2}, {0, 1}} holds call
    // 2 and brings back 0 and 1.
    Actions expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct; without it a failing row would be printed as raw bytes.
void PrintTo(const ResumeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResumeRule : public testing::TestWithParam<ResumeCase>
{
};

TEST_P(ResumeRule, HoldsAndResumesTheRightCalls)
{
    const ResumeCase &c = GetParam();
    // A call being placed has no media on hold, so the row with a Calling call 1 expects {{0},
    // {}}: call 0 is held and nothing is resumed.
    EXPECT_EQ(resumeActions(c.calls, c.callId, c.singleMode, c.autoConference), c.expected);
}

// The last argument names each test by its index, because GoogleTest accepts no spaces or
// punctuation in such names and the row names have both. A row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, ResumeRule,
    testing::Values(
        ResumeCase{"resuming B holds active A", {call(0, Active), call(1, Held)}, 1, false, false, {{0}, {1}}},
        ResumeCase{"auto conference keeps A running", {call(0, Active), call(1, Held)}, 1, false, true, {{}, {1}}},
        ResumeCase{"single-call mode holds A whatever auto conference says",
                   {call(0, Active), call(1, Held)}, 1, true, true, {{0}, {1}}},
        ResumeCase{"a held call stays as it is", {call(0, Held), call(1, Held)}, 1, false, false, {{}, {1}}},
        ResumeCase{"a new call holds the running one",
                   {call(0, Active), call(1, MediaStatus::None, false, CallState::Calling)}, 1, false, false, {{0}, {}}},
        ResumeCase{"a ringing call is left alone",
                   {call(0, Active, false, CallState::Early), call(1, Held)}, 1, false, false, {{}, {1}}},
        ResumeCase{"conference partners come back with it",
                   {call(0, Held, true), call(1, Held, true), call(2, Active)}, 1, false, false, {{2}, {0, 1}}}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(HoldRule, HoldingAMemberHoldsTheWholeConference)
{
    // Calls 0 and 1 form the conference; 2 is held and 3 is active, both outside it.
    const QList<Call> calls{call(0, Active, true), call(1, Active, true), call(2, Held), call(3, Active)};
    // Asking for member 0 takes member 1 along, while call 3 keeps running although it is active
    // too.
    EXPECT_EQ(holdActions(calls, 0), (Actions{{1, 0}, {}}));
    EXPECT_EQ(holdActions(calls, 3), (Actions{{3}, {}}));
    // Call 2 is on hold already, so there is nothing to do.
    EXPECT_EQ(holdActions(calls, 2), (Actions{}));
}

TEST(LeavingMembers, AConferenceOfTwoDissolves)
{
    // Two members remain after call 1 leaves, which is still a conference, so no other call is
    // released.
    EXPECT_EQ(leavingMembers({call(0, Active, true), call(1, Active, true), call(2, Active, true)}, 1), QList<int>{1});
    // Here call 0 would be left as the only member, so it is released as well, listed after the
    // call that was asked for.
    EXPECT_EQ(leavingMembers({call(0, Active, true), call(1, Active, true), call(2, Active)}, 1), (QList<int>{1, 0}));
    // A call that is not a member has no conference to leave.
    EXPECT_EQ(leavingMembers({call(0, Active), call(1, Active)}, 1), QList<int>{});
}

struct MenuCase {
    const char *name;
    QList<Call> calls;
    int current;
    // The values read in order: transfer allowed, attended transfer targets, merge targets, invite
    // allowed, separate allowed.
    Menus expected;
};

void PrintTo(const MenuCase &c, std::ostream *os)
{
    *os << c.name;
}

class CallMenus : public testing::TestWithParam<MenuCase>
{
};

TEST_P(CallMenus, OfferWhatTheCallsAllow)
{
    const MenuCase &c = GetParam();
    EXPECT_EQ(menus(c.calls, c.current), c.expected);
}

// An entry pairs a call id with the label that call() makes for it. A conference offered as a
// whole is one entry instead, with the id of its first member and an empty label: {1, QString()}.
const MenuEntry party1{1, QStringLiteral("party1")};
const MenuEntry party2{2, QStringLiteral("party2")};
const MenuEntry party3{3, QStringLiteral("party3")};

// The last two rows both have a second call in the Early state without media. Its role decides:
// the outgoing one is offered nowhere, the incoming one becomes an attended transfer target.
INSTANTIATE_TEST_SUITE_P(
    Table, CallMenus,
    testing::Values(
        MenuCase{"one call: transfer and invite only", {call(0, Active)}, 0, {true, {}, {}, true, false}},
        MenuCase{"two plain calls: attended transfer and merge",
                 {call(0, Active), call(1, Held)}, 0, {true, {party1}, {party1}, true, false}},
        MenuCase{"a member: no transfer, only non-members to merge, separate",
                 {call(0, Active, true), call(1, Active, true), call(2, Held)}, 0, {false, {}, {party2}, true, true}},
        MenuCase{"beside a conference: it can only be joined as a whole, no invite",
                 {call(0, Held), call(1, Active, true), call(2, Active, true), call(3, Held)}, 0,
                 {true, {party3}, {MenuEntry{1, QString()}}, false, false}},
        MenuCase{"an unanswered outgoing call is no target",
                 {call(0, Active), call(1, MediaStatus::None, false, CallState::Early)}, 0, {true, {}, {}, true, false}},
        MenuCase{"a ringing incoming call is a transfer target, not a merge one",
                 {call(0, Active), call(2, MediaStatus::None, false, CallState::Early, CallRole::Callee)}, 0,
                 {true, {party2}, {}, true, false}}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(TransferRequest, LabelNamesTheTargetAsTheAccountSeesIt)
{
    const QString domain = QStringLiteral("pbx.example");
    EXPECT_EQ(transferRequestLabel(QStringLiteral("<sip:300@pbx.example>"), 1, domain), QStringLiteral("300"));
    EXPECT_EQ(transferRequestLabel(QStringLiteral("sip:300@other.example"), 1, domain),
              QStringLiteral("300@other.example"));
    // With account id 0 the host is kept even though it matches the domain passed in.
    EXPECT_EQ(transferRequestLabel(QStringLiteral("sip:300@pbx.example"), 0, domain), QStringLiteral("300@pbx.example"));
    // Without a user part the host is all there is to show, so it stays although it is the
    // account's own domain.
    EXPECT_EQ(transferRequestLabel(QStringLiteral("sip:pbx.example"), 1, domain), QStringLiteral("pbx.example"));
}

TEST(TransferRequest, RefusedUnlessConfirmedAndTheTargetIsNew)
{
    // The parties are 200 plus the id, so 201 belongs to the held call 1 and 203 to call 3, which
    // is still being placed.
    const QList<Call> calls{call(0, Active), call(1, Held), call(2, Active, false, CallState::Early),
                            call(3, MediaStatus::None, false, CallState::Calling)};
    EXPECT_FALSE(refuseTransferRequest(calls, 0, QStringLiteral("sip:500@pbx.example")));
    EXPECT_TRUE(refuseTransferRequest(calls, 0, QStringLiteral("sip:201@pbx.example")))  // talks to 201 already
        << "a party in another call";
    EXPECT_TRUE(refuseTransferRequest(calls, 2, QStringLiteral("sip:500@pbx.example"))) << "not confirmed";
    // The call the library places on its own to the target does not count.
    EXPECT_FALSE(refuseTransferRequest(calls, 0, QStringLiteral("sip:203@pbx.example")));
}

TEST(TransferStatus, TextsOfProgressAndEnd)
{
    EXPECT_EQ(transferStatusText(QStringLiteral("Ringing"), false), QStringLiteral("Call Transfer: Ringing"));
    EXPECT_EQ(transferStatusText(QStringLiteral("OK"), true), QStringLiteral("Call Transfer: OK [Final]"));
}

TEST(MediaStatusTexts, ActiveIsSaidOnlyAfterAChange)
{
    // The new status comes first and the previous one second. Going from Active to Active
    // therefore gives no text, while LocalHold to Active gives "Call is Active".
    EXPECT_EQ(MediaStatusText(MediaStatus::RemoteHold, Active), QStringLiteral("Call on Remote Hold"));
    EXPECT_EQ(MediaStatusText(MediaStatus::LocalHold, Active), QStringLiteral("Call on Local Hold"));
    EXPECT_EQ(MediaStatusText(MediaStatus::None, Active), QStringLiteral("Call on Hold"));
    EXPECT_EQ(MediaStatusText(Active, MediaStatus::LocalHold), QStringLiteral("Call is Active"));
    EXPECT_EQ(MediaStatusText(Active, Active), QString());
}

}  // namespace
