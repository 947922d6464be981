/*
 * Checks the rules that turn a call and its SIP address into what a conversation tab shows: its
 * key, name, caption, icon and enabled controls. An address is parsed, its host is normalised for
 * the active account, and the key made from it decides whether two calls share a tab. The key also
 * serves as the last resort for the party's name. The icon and control rules depend only on the
 * call structures passed in, so these tests need no SIP stack or window.
 */
#include "conversation/ConversationRules.h"

#include "contacts/FixedContacts.h"
#include "settings/Account.h"

#include <gtest/gtest.h>

using namespace ConversationRules;

namespace {

// Both the account's domain in these tests and the host that replaces an IPv4 address in the keys.
const QString Domain = QStringLiteral("pbx.example.com");

struct KeyCase {
    const char *address;
    bool incoming;
    int accountId;
    const char *key;
};

// GoogleTest finds this overload through the namespace of KeyCase, so it has to stay beside the
// struct; without it a failing case would be printed as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.address << (c.incoming ? " in" : " out") << " account " << c.accountId;
}

class TabKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(TabKeyTest, SamePartyMeetsSameKey)
{
    const KeyCase &c = GetParam();
    SipAddress address = ParseSipAddress(QString::fromUtf8(c.address));
    // Changes address in place, so it must run before tabKey for the replaced host to appear in
    // the key.
    normaliseHost(address, c.incoming, {c.accountId, Domain});
    EXPECT_EQ(tabKey(address), QString::fromUtf8(c.key));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TabKeyTest,
    testing::Values(KeyCase{"sip:100@pbx.example.com", false, 1, "100@pbx.example.com"},
                    KeyCase{"\"Desk\" <sip:100@192.168.1.5>", true, 1, "100@pbx.example.com"},
                    KeyCase{"sip:100@192.168.1.5:5060", true, 1, "100@pbx.example.com"},
                    KeyCase{"sip:100@pbx.example.com:5060;transport=tcp", false, 1, "100@pbx.example.com"},
                    // an IPv4 host is kept for outgoing calls and without an active account
                    KeyCase{"sip:100@192.168.1.5", false, 1, "100@192.168.1.5"},
                    KeyCase{"sip:100@192.168.1.5", true, 0, "100@192.168.1.5"},
                    KeyCase{"sip:100@PBX.example.com", true, 1, "100@PBX.example.com"},
                    KeyCase{"sip:10.0.0.7", true, 1, "pbx.example.com"},
                    KeyCase{"sip:other.org", false, 1, "other.org"}));

TEST(PartyName, ContactThenDisplayNameThenUserOnOwnDomainThenKey)
{
    Account account;
    account.domain = Domain;
    FixedContacts contacts;
    // The lookup compares whole strings, so partyName has to ask for the address in angle brackets
    // and without the display name "Desk".
    contacts.names[QStringLiteral("<sip:100@pbx.example.com>")] = QStringLiteral("Reception");

    struct Case {
        const char *address;
        const char *name;
    };
    // Each case takes away the source that decided the one before: a contact beats "Desk", "Bob"
    // is used when there is no contact, and a bare 200 is enough on the account's own domain. On
    // other.org the full key is needed to tell the party apart.
    for (const Case &c : {Case{"\"Desk\" <sip:100@pbx.example.com>", "Reception"},
                          Case{"\"Bob\" <sip:200@pbx.example.com>", "Bob"},
                          Case{"sip:200@pbx.example.com", "200"},
                          Case{"sip:200@other.org", "200@other.org"}}) {
        const SipAddress address = ParseSipAddress(QString::fromUtf8(c.address));
        EXPECT_EQ(partyName(address, tabKey(address), account, 1, contacts), QString::fromUtf8(c.name))
            << c.address;
    }
}

TEST(Caption, NameAloneOrAfterTheDivertingParty)
{
    EXPECT_EQ(caption(QStringLiteral("Bob"), {}), QStringLiteral("Bob"));
    // The diverting party goes through the same choice of display name or user: this header has no
    // display name, so 300 is shown, and the parameters after the bracket are dropped.
    EXPECT_EQ(caption(QStringLiteral("Bob"), QStringLiteral("<sip:300@pbx>;reason=unconditional")),
              QStringLiteral("300 -> Bob"));
    EXPECT_EQ(caption(QStringLiteral("Bob"), QStringLiteral("\"Sales\" <sip:300@pbx>")),
              QStringLiteral("Sales -> Bob"));
}

// With hasData false the test passes a null CallData, and member and secure then have no effect.
struct IconCase {
    CallState state;
    CallRole role;
    MediaStatus media;
    bool hasData;
    bool member;
    bool secure;
    qint64 connectedMs;
    int index;
};

class TabIconTest : public testing::TestWithParam<IconCase> {};

TEST_P(TabIconTest, IconFollowsTheCall)
{
    const IconCase &c = GetParam();
    CallInfo call;
    call.state = c.state;
    call.role = c.role;
    call.mediaStatus = c.media;
    call.connectDurationMs = c.connectedMs;
    CallData data;
    data.inConference = c.member;
    data.mediaSecure = c.secure;
    EXPECT_EQ(tabIconIndex(call, c.hasData ? &data : nullptr), c.index);
}

// The role matters in states that both directions pass through: Early gives icon 1 for In and 0
// for Out.
constexpr auto In = CallRole::Callee;
constexpr auto Out = CallRole::Caller;

// A finished call gives 2 only if it was incoming and never connected; otherwise the result is -1,
// meaning no icon. In a confirmed call the media status is looked at first: LocalHold and None
// give 8 even for a conference member, and RemoteHold gives 9, or 10 for a member. Active starts
// at 3, plus 1 if secure and plus 2 if a member, so both together give 6. Missing call data counts
// as neither.
INSTANTIATE_TEST_SUITE_P(
    Table, TabIconTest,
    testing::Values(IconCase{CallState::Disconnected, In, MediaStatus::None, true, false, false, 0, 2},
                    IconCase{CallState::Null, In, MediaStatus::None, true, false, false, 0, 2},
                    IconCase{CallState::Disconnected, In, MediaStatus::None, true, false, false, 5000, -1},
                    IconCase{CallState::Disconnected, Out, MediaStatus::None, true, false, false, 0, -1},
                    IconCase{CallState::Confirmed, Out, MediaStatus::LocalHold, true, false, false, 1, 8},
                    IconCase{CallState::Confirmed, Out, MediaStatus::None, true, true, false, 1, 8},
                    IconCase{CallState::Confirmed, Out, MediaStatus::RemoteHold, true, true, false, 1, 10},
                    IconCase{CallState::Confirmed, Out, MediaStatus::RemoteHold, true, false, false, 1, 9},
                    IconCase{CallState::Confirmed, Out, MediaStatus::Active, true, true, true, 1, 6},
                    IconCase{CallState::Confirmed, Out, MediaStatus::Active, true, true, false, 1, 5},
                    IconCase{CallState::Confirmed, Out, MediaStatus::Active, true, false, true, 1, 4},
                    IconCase{CallState::Confirmed, Out, MediaStatus::Active, true, false, false, 1, 3},
                    IconCase{CallState::Confirmed, Out, MediaStatus::RemoteHold, false, false, false, 1, 9},
                    IconCase{CallState::Confirmed, Out, MediaStatus::Active, false, false, false, 1, 3},
                    IconCase{CallState::Incoming, In, MediaStatus::None, true, false, false, 0, 1},
                    IconCase{CallState::Early, In, MediaStatus::None, true, false, false, 0, 1},
                    IconCase{CallState::Connecting, In, MediaStatus::None, true, false, false, 0, 1},
                    IconCase{CallState::Calling, Out, MediaStatus::None, true, false, false, 0, 0},
                    IconCase{CallState::Early, Out, MediaStatus::None, true, false, false, 0, 0}));

TEST(TabIconNumber, ImageListOrder)
{
    // The position in this list is the index that tabIconIndex returns, so the order is part of
    // the contract between the two functions.
    const int numbers[] = {157, 155, 156, 150, 185, 187, 186, 190, 191, 192, 193};
    for (int index = 0; index < 11; ++index)
        EXPECT_EQ(tabIconNumber(index), numbers[index]) << index;
    // -1 has to pass through unchanged because tabIconIndex returns it for a call without an icon;
    // 11 is the first index past the end.
    EXPECT_EQ(tabIconNumber(-1), -1);
    EXPECT_EQ(tabIconNumber(11), -1);
}

// Hold becomes available only once the call is confirmed, while transfer, conference and record
// are already enabled in Early. The hold button appears pressed for a local hold but not for a
// remote one, since the other side started that.
TEST(CallControls, FollowTheCallState)
{
    struct Case {
        CallState state;
        MediaStatus media;
        CallControls expected;
    };
    // transfer, conference, hold enabled, hold pressed, record enabled, record pressed
    for (const Case &c : {Case{CallState::Calling, MediaStatus::None, {false, false, false, false, false, false}},
                          Case{CallState::Early, MediaStatus::None, {true, true, false, false, true, false}},
                          Case{CallState::Confirmed, MediaStatus::Active, {true, true, true, false, true, false}},
                          Case{CallState::Confirmed, MediaStatus::LocalHold, {true, true, true, true, true, false}},
                          Case{CallState::Confirmed, MediaStatus::RemoteHold, {true, true, true, false, true, false}},
                          Case{CallState::Disconnected, MediaStatus::None, {}}}) {
        CallInfo call;
        call.state = c.state;
        call.mediaStatus = c.media;
        // CallControls is compared as a whole, so a flag that is wrongly set fails the case just
        // like a missing one.
        EXPECT_EQ(callControls(&call, false), c.expected) << int(c.state) << " " << int(c.media);
    }
    CallInfo recorded;
    recorded.state = CallState::Confirmed;
    EXPECT_TRUE(callControls(&recorded, true).recordPressed);
    // Without a call everything is off, even though the recording argument is true.
    EXPECT_EQ(callControls(nullptr, true), CallControls{});
}

}  // namespace
