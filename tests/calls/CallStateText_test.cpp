/*
 * Checks what is shown and sent during a call: the text and icon for a call's state, the summary
 * of the confirmed calls, and the cutting of pending DTMF digits into groups with a delay after
 * each. Each table row carries its input and the expected result. The last test feeds the rest of
 * one group back in, which is how a whole string is worked through.
 */
#include "calls/CallStateText.h"

#include "calls/ErrorText.h"

#include <gtest/gtest.h>

namespace
{

struct StateCase {
    CallState state;
    int lastStatus;
    const char *lastStatusText;
    // 0 is the local account. It decides the wording of a 503: account 1 gets "Server Failure: 503
    // Service Unavailable", account 0 just "Service Unavailable".
    int accountId;
    const char *text;
};

void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << "state " << int(c.state) << " status " << c.lastStatus << " \"" << c.lastStatusText
        << "\" account " << c.accountId;
}

class CallStateTextTest : public testing::TestWithParam<StateCase>
{
};

TEST_P(CallStateTextTest, TextForTheState)
{
    const StateCase &c = GetParam();
    CallInfo info;
    info.state = c.state;
    info.lastStatus = c.lastStatus;
    info.lastStatusText = QString::fromUtf8(c.lastStatusText);
    info.accountId = c.accountId;
    EXPECT_EQ(CallStateText(info), QString::fromUtf8(c.text));
}

// An early call shows the status text it was given, while the other live states have fixed
// wording. After the end, 200 and 487 replace the status text with "Call Ended" and "Cancel". 486
// and 600 show it unchanged, so the server prefix belongs to the 5xx rows only.
INSTANTIATE_TEST_SUITE_P(
    Table, CallStateTextTest,
    testing::Values(StateCase{CallState::Calling, 0, "", 1, "Calling..."},
                    StateCase{CallState::Incoming, 0, "", 1, "Incoming Call"},
                    StateCase{CallState::Early, 180, "Ringing", 1, "Ringing"},
                    StateCase{CallState::Early, 183, "Session Progress", 1, "Session Progress"},
                    StateCase{CallState::Connecting, 200, "OK", 1, "Connecting..."},
                    StateCase{CallState::Confirmed, 200, "OK", 1, "Connected"},
                    StateCase{CallState::Disconnected, 200, "Normal call clearing", 1, "Call Ended"},
                    StateCase{CallState::Disconnected, 487, "Request Terminated", 1, "Cancel"},
                    StateCase{CallState::Disconnected, 503, "Service Unavailable", 1,
                              "Server Failure: 503 Service Unavailable"},
                    StateCase{CallState::Disconnected, 500, "Internal Server Error", 2,
                              "Server Failure: 500 Internal Server Error"},
                    // the local account has no server to blame
                    StateCase{CallState::Disconnected, 503, "Service Unavailable", 0, "Service Unavailable"},
                    StateCase{CallState::Disconnected, 486, "Busy Here", 1, "Busy Here"},
                    StateCase{CallState::Disconnected, 600, "Busy Everywhere", 1, "Busy Everywhere"},
                    StateCase{CallState::Null, 0, "", 1, ""}));

TEST(CallStateIcon, IncomingAndOutgoing)
{
    // Only the role is set, so the icon has to follow from it with the state left at its default.
    CallInfo info;
    info.role = CallRole::Callee;
    EXPECT_EQ(CallStateIcon(info), IncomingCallIcon);
    info.role = CallRole::Caller;
    EXPECT_EQ(CallStateIcon(info), OutgoingCallIcon);
}

struct DurationCase {
    // Each call is given as its duration in milliseconds, the second at which it was put on hold
    // (-1 if it is not held) and whether it is secure.
    std::vector<ConfirmedCall> calls;
    const char *text;
    int icon;
};

void PrintTo(const DurationCase &c, std::ostream *os)
{
    *os << c.calls.size() << " calls, expecting \"" << c.text << '"';
}

class CallDurationTextTest : public testing::TestWithParam<DurationCase>
{
};

TEST_P(CallDurationTextTest, ShowsTheConfirmedCalls)
{
    const DurationCase &c = GetParam();
    const StatusText status = CallDurationText(c.calls);
    EXPECT_EQ(status.text, QString::fromUtf8(c.text));
    EXPECT_EQ(status.icon, c.icon);
}

// Two calls give a count instead of a time, and the plain icon although one of them is secure. For
// a single call on hold, the first figure is the time held: 65000 ms is 65 s, less 60 gives 0:05,
// followed by the total 1:05. A hold at second 0 is a real hold, which is why -1 marks none. The
// secure icon wins over the hold icon, but the text still says "Hold".
INSTANTIATE_TEST_SUITE_P(
    Table, CallDurationTextTest,
    testing::Values(DurationCase{{}, "", 0},
                    DurationCase{{{5000, -1, false}, {1000, -1, true}}, "Connected (2)", ConnectedIcon},
                    DurationCase{{{65000, -1, false}}, "Connected 1:05", ConnectedIcon},
                    // half a second and more counts as a whole one
                    DurationCase{{{64500, -1, false}}, "Connected 1:05", ConnectedIcon},
                    DurationCase{{{64499, -1, false}}, "Connected 1:04", ConnectedIcon},
                    // put on hold at 1:00, five seconds later
                    DurationCase{{{65000, 60, false}}, "Hold 0:05 / 1:05", OnHoldIcon},
                    DurationCase{{{0, 0, false}}, "Hold 0:00 / 0:00", OnHoldIcon},
                    DurationCase{{{3725000, -1, true}}, "Connected 1:02:05", SecureCallIcon},
                    DurationCase{{{65000, 60, true}}, "Hold 0:05 / 1:05", SecureCallIcon}));

struct DtmfCase {
    const char *pending;
    const char *group;
    const char *rest;
    // One second plus 200 ms for each digit in the group: "1234" gives 1000 + 4 * 200 = 1800, an
    // empty group 1000.
    int nextDelayMs;
};

void PrintTo(const DtmfCase &c, std::ostream *os)
{
    *os << '"' << c.pending << '"';
}

class NextDtmfGroupTest : public testing::TestWithParam<DtmfCase>
{
};

TEST_P(NextDtmfGroupTest, TakesUpToTheNextComma)
{
    const DtmfCase &c = GetParam();
    const DtmfGroup next = NextDtmfGroup(QString::fromUtf8(c.pending));
    EXPECT_EQ(next.group, QString::fromUtf8(c.group));
    EXPECT_EQ(next.rest, QString::fromUtf8(c.rest));
    EXPECT_EQ(next.nextDelayMs(), c.nextDelayMs);
}

// The comma that ends a group belongs to neither part, so "*9#," leaves an empty rest. A leading
// comma gives an empty group, not a skipped one.
INSTANTIATE_TEST_SUITE_P(Table, NextDtmfGroupTest,
                         testing::Values(DtmfCase{"1234", "1234", "", 1800},
                                         DtmfCase{"12,34", "12", "34", 1400}, DtmfCase{"", "", "", 1000},
                                         DtmfCase{",5", "", "5", 1000}, DtmfCase{"*9#,", "*9#", "", 1600}));

// 1,,2: "1" at once, then one second of nothing, then "2".
TEST(NextDtmfGroup, EachFurtherCommaIsAPause)
{
    DtmfGroup next = NextDtmfGroup(QStringLiteral("1,,2"));
    EXPECT_EQ(next.group, QStringLiteral("1"));
    EXPECT_EQ(next.nextDelayMs(), 1200);
    // The rest is now ",2", since only one comma was taken. The other yields the empty group, so
    // "2" follows "1" after 1200 + 1000 ms.
    next = NextDtmfGroup(next.rest);
    EXPECT_EQ(next.group, QString());
    EXPECT_EQ(next.nextDelayMs(), 1000);
    next = NextDtmfGroup(next.rest);
    EXPECT_EQ(next.group, QStringLiteral("2"));
    EXPECT_TRUE(next.rest.isEmpty());
}

} // namespace
