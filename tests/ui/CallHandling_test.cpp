// Calls end to end: this program against SIPp peers on 127.0.0.1, with the
// real engine and windows.

#include "CallsFixture.h"

#include "conversation/Conversation.h"
#include "calls/IncomingCallPolicy.h"
#include "contacts/CallHistoryEntry.h"
#include "engine/SipEngine.h"
#include "ui/RinginDlg.h"

#include <QTextEdit>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Follows one outgoing call from the INVITE to its history row. The peer is started before the
// engine so that it is listening when the call goes out, and its exit code confirms that the
// exchange went as its scenario expects.
TEST_F(CallsFixture, OutgoingCallThroughTheLocalAccountIsAnsweredAndEndsInTheHistory)
{
    Sipp callee(sippScenario("uas_answer.xml"));
    ASSERT_TRUE(callee.start());
    start();

    ASSERT_TRUE(calls->makeCall(QStringLiteral("bob@") + callee.address(), false));
    // Waits for a status text as well as for the active call, because statuses.last() below needs
    // a list that is not empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls->countActiveCalls() == 1 && !statuses.isEmpty(); }, 5000));
    const Conversation *tab = messages->selectedConversation();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->address, QStringLiteral("bob@") + callee.address());
    EXPECT_EQ(settings.lastCallNumber, QStringLiteral("bob@") + callee.address());

    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.last().first.startsWith(QStringLiteral("Connected")); }, 5000));
    calls->hangUpAllCalls(false);
    // finish() runs the event loop while it waits, which lets the engine end the call on the wire
    // and SIPp complete its scenario.
    EXPECT_EQ(finish(callee), 0) << callee.messageLog().toStdString();
    // SIPp may exit before the end of the call has reached the windows, so the tab is polled until
    // its callId is back at -1, the value for no call. The history is read after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->callId == -1; }, 3000));
    ASSERT_EQ(historyRows(), 1);
    EXPECT_EQ(history->rows().front().entry.type, CallHistoryEntry::Outgoing);
    EXPECT_EQ(history->text(0, CallHistory::Info), QStringLiteral("Call Ended"));
    EXPECT_TRUE(messages->logView()->toPlainText().contains(QStringLiteral("Connected")));
}

// Hanging up while the callee rings cancels the call: it is shown and
// recorded as cancelled, without the sound of an ended call.
TEST_F(CallsFixture, HangingUpWhileTheCalleeRingsCancelsTheCall)
{
    Sipp callee(sippScenario("uas_ring_then_cancelled.xml"));
    ASSERT_TRUE(callee.start());
    start();
    const QString number = QStringLiteral("bob@") + callee.address();
    ASSERT_TRUE(calls->makeCall(number, false));
    // A CANCEL may go out once a provisional response has arrived, so the test holds back until
    // the call is in the Early state. Until there is a tab the id is -1, and an empty callInfo()
    // keeps the condition false.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int callId = messages->selectedConversation() ? messages->selectedConversation()->callId : -1;
            const std::optional<CallInfo> info = calls->callInfo(callId);
            return info && info->state == CallState::Early;
        },
        5000))
        << callee.messageLog().toStdString();
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(callee), 0) << callee.messageLog().toStdString();

    // expectHistory() returns once the end of the call has been recorded, so the checks of sound
    // and log below look at the settled state and not at a call still being cancelled.
    expectHistory(CallHistoryEntry::Outgoing, number, QStringLiteral("Cancel"));
    EXPECT_FALSE(engine->engine().isPlayingSound());
    const QString log = messages->logView()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Cancel"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Call Ended"))) << log.toStdString();
}

TEST_F(CallsFixture, IncomingCallRingsWithAPopupAndIsAnsweredFromIt)
{
    start();
    // SIPp's -d sets the length of the scenario's pauses in milliseconds, here 300. The caller
    // then hangs up by itself, so the test needs no hang-up of its own after the answer.
    auto sipp = caller(QStringLiteral("200"), QStringLiteral("X-Test: 1"), {QStringLiteral("-d"), QStringLiteral("300")});
    ASSERT_TRUE(sipp->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups->first() != nullptr; }, 5000));
    EXPECT_TRUE(responses(*sipp).contains(180));
    popups->first()->answer();
    EXPECT_EQ(finish(*sipp), 0) << sipp->messageLog().toStdString();
    EXPECT_TRUE(responses(*sipp).contains(200));
    // The popup closes and the row appears from the event loop, possibly after SIPp has gone, so
    // both are waited for together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups->isEmpty() && historyRows() == 1; }, 3000));
    EXPECT_EQ(history->rows().front().entry.type, CallHistoryEntry::Incoming);
    EXPECT_EQ(settings.lastCallNumber, QStringLiteral("200"));
}

// Single-call mode: once the caller hangs up, the dialer offers Call and
// Redial again.
TEST_F(CallsFixture, DialerIsIdleAgainWhenThePeerHangsUp)
{
    settings.singleMode = true;
    start();
    // isHidden() tells whether the button itself was hidden, while isVisible() would also be false
    // as long as the window around it is not shown. The name must match an object name exactly:
    // one that finds nothing counts as not shown.
    const auto shown = [this](const char *name) {
        const QWidget *button = dialer->findChild<QWidget *>(QString::fromLatin1(name));
        return button && !button->isHidden();
    };
    // This call uses another scenario than caller() does, so the port, the called user (-s) and
    // the pause length (-d, 500 ms) are set by hand.
    Sipp sipp(sippScenario("uac_call.xml"));
    sipp.setRemotePort(quint16(settings.sourcePort));
    sipp.addArguments({QStringLiteral("-s"), QStringLiteral("alice"), QStringLiteral("-d"), QStringLiteral("500")});
    ASSERT_TRUE(sipp.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups->first() != nullptr; }, 5000));
    popups->first()->answer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("endCall"); }, 5000));
    EXPECT_FALSE(shown("call"));

    // SIPp's exit marks the point where the peer has hung up. The dialer may follow a little
    // later, hence the wait for the Call button before the in-call buttons are checked.
    EXPECT_EQ(finish(sipp), 0) << sipp.messageLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("call"); }, 5000));
    for (const char *inCallOnly : {"endCall", "hold", "transfer", "backspace"})
        EXPECT_FALSE(shown(inCallOnly)) << inCallOnly;
    EXPECT_TRUE(shown("redial"));
}

// Refusals of the incoming-call policy, as the caller sees them.
struct Refusal {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char *name;
    // A plain function pointer: the lambdas of the table convert to it because they capture
    // nothing.
    void (*configure)(AppSettings &);
    int status;
    const char *reason;  // in the Reason header; empty: none
};

// Joins the call fixture with one Refusal per run, so each case gets its own engine, windows and
// settings.
class IncomingRefusal : public CallsFixture, public testing::WithParamInterface<Refusal> {};

TEST_P(IncomingRefusal, CallerGetsTheFinalResponse)
{
    // The settings are altered between SetUp(), which loads them, and start(), which builds the
    // engine and the windows on them.
    GetParam().configure(settings);
    start();
    auto sipp = caller(QStringLiteral("300"));
    ASSERT_TRUE(sipp->start());
    // The scenario ends with 0 for refused and answered calls alike, so the exit code shows that
    // the exchange was completed; which response came is checked separately.
    EXPECT_EQ(finish(*sipp), 0) << sipp->messageLog().toStdString();
    const QByteArray response = firstResponse(*sipp, GetParam().status);
    ASSERT_FALSE(response.isEmpty()) << sipp->messageLog().toStdString();
    // Without a 180 here and without a popup below, the call was turned down before it could ring.
    EXPECT_FALSE(responses(*sipp).contains(180));
    // Looks at the first character, so an empty reason skips the header check. The pointer itself
    // must not be null.
    if (*GetParam().reason) {
        EXPECT_TRUE(sipHeader(response, "Reason").contains(GetParam().reason)) << response.toStdString();
    }
    EXPECT_TRUE(popups->isEmpty());
}

// The cases are built around the call that caller() makes, which asks for the user alice.
INSTANTIATE_TEST_SUITE_P(
    DenyRules, IncomingRefusal,
    testing::Values(
        Refusal{"DoNotDisturb", [](AppSettings &s) { s.DND = true; }, 486, "Do Not Disturb"},
        Refusal{"AllCalls", [](AppSettings &s) { s.denyIncoming = QStringLiteral("all"); }, 486, "Denied"},
        Refusal{"DifferentUser",
                [](AppSettings &s) {
                    // The call is for alice and the account is bob, so the users differ.
                    s.denyIncoming = QStringLiteral("user");
                    s.account.username = QStringLiteral("bob");
                },
                486, "Denied"},
        Refusal{"DifferentUserOrDomain",
                [](AppSettings &s) {
                    // The user matches the call here, so the refusal has to come from the domain.
                    s.denyIncoming = QStringLiteral("userdomain");
                    s.account.username = QStringLiteral("alice");
                    s.account.domain = QStringLiteral("example.org");
                },
                486, "Denied"},
        Refusal{"DifferentDomain",
                [](AppSettings &s) {
                    // accountId is set in the two rules that go by a domain alone; the other cases
                    // leave it as loaded.
                    s.denyIncoming = QStringLiteral("domain");
                    s.accountId = 1;
                    s.account.domain = QStringLiteral("example.org");
                },
                486, "Denied"},
        Refusal{"DifferentRemoteDomain",
                [](AppSettings &s) {
                    s.denyIncoming = QStringLiteral("remotedomain");
                    s.accountId = 1;
                    s.account.domain = QStringLiteral("example.org");
                },
                486, "Denied"}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(CallsFixture, DoNotDisturbOffLetsTheCallRing)
{
    settings.DND = false;
    start();
    auto sipp = caller(QStringLiteral("300"));
    ASSERT_TRUE(sipp->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups->first() != nullptr; }, 5000));
    // Declining ends in a 486 as well, so it is the popup, not the status, that tells this call
    // from one refused by the policy.
    popups->first()->decline();
    EXPECT_EQ(finish(*sipp), 0);
    EXPECT_FALSE(firstResponse(*sipp, 486).isEmpty()) << sipp->messageLog().toStdString();
}

TEST_F(CallsFixture, SecondCallFromTheSamePartyIsBusy)
{
    start();
    // The pause of 3000 ms keeps the first call up while the second one is made and refused.
    auto first = caller(QStringLiteral("400"), QStringLiteral("X-Test: 1"), {QStringLiteral("-d"), QStringLiteral("3000")});
    ASSERT_TRUE(first->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups->first() != nullptr; }, 5000));
    popups->first()->answer();
    // The second call must meet an answered one, so the 200 has to reach the first caller before
    // the next SIPp starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return responses(*first).contains(200); }, 5000));

    auto second = caller(QStringLiteral("400"));
    ASSERT_TRUE(second->start());
    EXPECT_EQ(finish(*second), 0);
    EXPECT_FALSE(firstResponse(*second, 486).isEmpty()) << second->messageLog().toStdString();
    // The refusal must leave the first call alone: its caller still gets through its scenario and
    // exits with 0.
    EXPECT_EQ(finish(*first), 0);
}

TEST_F(CallsFixture, BusyRulesRefuseCallsBeyondTheLimit)
{
    struct Case {
        bool callWaiting;
        int maxConcurrentCalls;
        // How many callers get through before the one that must get a 486.
        int callsBeforeRefusal;
    };
    // Without call waiting, one answered call is enough: 500 gets a 200 and 599 a 486. With call
    // waiting and a limit of 2, 500 is answered, 501 rings, and 599 is the third call and refused.
    for (const Case &rule : {Case{false, 0, 1}, Case{true, 2, 2}}) {
        SCOPED_TRACE(rule.callWaiting);
        settings.callWaiting = rule.callWaiting;
        settings.maxConcurrentCalls = rule.maxConcurrentCalls;
        settings.autoAnswer = QStringLiteral("all");
        start();
        // The first call is answered at once; the next one rings beside it.
        std::vector<std::unique_ptr<Sipp>> running;
        for (int i = 0; i < rule.callsBeforeRefusal; ++i) {
            running.push_back(caller(QStringLiteral("50%1").arg(i), QStringLiteral("X-Test: 1"),
                                     {QStringLiteral("-d"), QStringLiteral("1000")}));
            ASSERT_TRUE(running.back()->start());
            const int expected = i == 0 ? 200 : 180;
            // Taking the callers one after the other fixes their order: the call before has
            // reached its state when the next one arrives.
            ASSERT_TRUE(QTest::qWaitFor([&] { return responses(*running.back()).contains(expected); }, 5000));
        }
        auto refused = caller(QStringLiteral("599"));
        ASSERT_TRUE(refused->start());
        EXPECT_EQ(finish(*refused), 0);
        EXPECT_FALSE(firstResponse(*refused, 486).isEmpty()) << refused->messageLog().toStdString();
        // The ringing call is refused; the answered one ends with the caller's BYE.
        for (int callId : engine->engine().calls()) {
            // This finds a call under the second rule, where 501 is still ringing. Under the first
            // rule the one running call was answered, so nothing is hung up here.
            if (IsUnansweredIncoming(*engine->engine().callInfo(callId)))
                engine->engine().hangUp(callId, 486);
        }
        for (auto &sipp : running)
            EXPECT_EQ(finish(*sipp), 0);
        // Gives the next round a new engine, new windows, reloaded settings and another port. The
        // SetUp() after the last round leaves the fixture in the state that the framework's own
        // TearDown() expects.
        TearDown();
        SetUp();
    }
}

TEST_F(CallsFixture, DeclinedCallRepeatedWithTheSameCallIdGets487)
{
    start();
    // SIPp builds its Call-ID from this pattern. As the pattern holds no placeholder for a call or
    // process number, both runs send the same Call-ID.
    const QStringList sameCallId{QStringLiteral("-cid_str"), QStringLiteral("repeated-call@127.0.0.1")};
    auto first = caller(QStringLiteral("600"), QStringLiteral("X-Test: 1"), sameCallId);
    ASSERT_TRUE(first->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups->first() != nullptr; }, 5000));
    // The popup's declined signal reaches CallManager::rememberHandledCall() through the
    // connection made in build().
    popups->first()->decline();
    // The first exchange has to be over before the Call-ID is used again, so that the second
    // INVITE comes as a new attempt.
    EXPECT_EQ(finish(*first), 0);
    ASSERT_FALSE(firstResponse(*first, 486).isEmpty());

    auto again = caller(QStringLiteral("600"), QStringLiteral("X-Test: 1"), sameCallId);
    ASSERT_TRUE(again->start());
    EXPECT_EQ(finish(*again), 0);
    EXPECT_FALSE(firstResponse(*again, 487).isEmpty()) << again->messageLog().toStdString();
}

TEST_F(CallsFixture, AutomaticAnswerAskedByTheCaller)
{
    struct Case {
        const char *header;
        bool rings;  // a 180 before the answer
    };
    // The first two headers ask for an answer at once, so no 180 is expected. answer-after=1 asks
    // for a delay of one second, during which the call rings.
    for (const Case &ask : {Case{"X-AUTOANSWER: true", false}, Case{"Call-Info: <sip:x>;answer-after=0", false},
                            Case{"Call-Info: <sip:x>;answer-after=1", true}}) {
        SCOPED_TRACE(ask.header);
        // Set anew in each round because SetUp() reloads the settings. No popup is answered in
        // this test, so the 200 has to come from the automatic answer.
        settings.autoAnswer = QStringLiteral("header");
        start();
        auto sipp = caller(QStringLiteral("700"), QString::fromLatin1(ask.header),
                           {QStringLiteral("-d"), QStringLiteral("200")});
        ASSERT_TRUE(sipp->start());
        EXPECT_EQ(finish(*sipp), 0) << sipp->messageLog().toStdString();
        EXPECT_TRUE(responses(*sipp).contains(200));
        // Comparing the two values checks both directions: a missing 180 fails the delayed case,
        // and an unwanted one fails the immediate cases.
        EXPECT_EQ(responses(*sipp).contains(180), ask.rings);
        TearDown();
        SetUp();
    }
}

}  // namespace
