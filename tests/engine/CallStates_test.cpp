// The call states the engine reports, and their texts, for calls to and
// from SIPp on 127.0.0.1 and to a host that does not exist.

#include "engine/LinphoneEngine.h"

#include "calls/CallStateText.h"
#include "engine/AccountConfig.h"
#include "engine/EngineConfig.h"
#include "engine/EventQueue.h"
#include "engine/WindowMessage.h"
#include "support/FreePort.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

namespace {

// TEST_DATA_DIR is a string literal from the build, joined to "/sipp/" at compile time, so the
// scenario path does not depend on the working directory.
QString scenario(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/sipp/") + QString::fromLatin1(name);
}

// Starts a real engine for each test and keeps a copy of every call state record it reports. A
// test places or receives a call, waits until the newest record shows the state it wants, then
// reads the older records from the list.
class CallStatesTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the folders and the queue declared here outlast
    // the engine declared after them.
    QTemporaryDir home;
    QTemporaryDir folder;
    EventQueue events;
    std::unique_ptr<SipEngine> engine;
    // Copies of the records in the order they arrived. The tests read the call's history here,
    // since the wait looks at the newest one alone.
    QList<CallInfo> states;
    int port = 0;
    int accounts = 0;

    void SetUp() override
    {
        // Set before the engine is built, so that whatever it looks up under HOME during start
        // lands in the temporary folder.
        qputenv("HOME", home.path().toUtf8());
        events.setHandler([this](const EngineEvent &event) {
            if (event.message == UM_ON_CALL_STATE)
                states << *event.callInfo;
        });
        engine = std::make_unique<LinphoneEngine>(events, folder.filePath(QStringLiteral("linphone")));
        EngineConfig config;
        config.logFile = qEnvironmentVariable("ENGINE_TEST_LOG");
        // The free port could be taken again before the engine binds it, so the request allows
        // falling back to another one. That is why the port is read back from the engine after
        // start.
        config.transports = {{TransportProtocol::UDP, int(freeUdpPort()), true, TransportRequest::Role::Account}};
        ASSERT_TRUE(engine->start(config));
        port = engine->transports().udp;
    }

    // The engine goes first, while the queue and the list that the handler writes to still exist.
    void TearDown() override { engine.reset(); }

    // Adds a fresh account and calls the address from it. A failed call is recorded here with its
    // status, but the negative id is still returned, so callers assert on it before they wait.
    int call(const QByteArray &uri, SrtpMode srtp = SrtpMode::Disabled)
    {
        AccountConfig account;
        account.SRTP = srtp;
        // Not the peer's domain: calls into its own domain go to its server.
        // One account per call, each a user of its own.
        account.accountId = QStringLiteral("<sip:alice%1@desk.example>").arg(accounts++);
        // The counter makes the users alice0, alice1 and so on within one test.
        const int accountId = engine->addAccount(account, true);
        int status = 0;
        const int callId = engine->makeCall(accountId, uri, false, nullptr, &status);
        EXPECT_GE(callId, 0) << "status " << status;
        return callId;
    }

    // Runs the event loop until the newest record has this state or the time is up. A state that
    // another one follows at once may be missed, so wait for one the call rests in. It succeeds
    // immediately if that state is already the newest.
    bool waitForState(CallState state, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return !states.isEmpty() && states.last().state == state; }, ms);
    }

    // "<code> <text>" of each early report, in order.
    QStringList earlyReports() const
    {
        QStringList reports;
        for (const CallInfo &info : states) {
            if (info.state == CallState::Early)
                reports << QStringLiteral("%1 %2").arg(info.lastStatus).arg(CallStateText(info));
        }
        return reports;
    }
};

// A ringing peer that then plays early media: two reports, the second one
// with its media.
TEST_F(CallStatesTest, RingingThenEarlyMediaIsReportedTwice)
{
    Sipp peer(scenario("uas_ring_then_progress.xml"));
    ASSERT_TRUE(peer.start());
    ASSERT_GE(call("<sip:bob@" + peer.address().toUtf8() + ">"), 0);
    // Waiting for the end, not for an early state, ensures that both early reports are in the list
    // before it is checked.
    ASSERT_TRUE(waitForState(CallState::Disconnected)) << peer.messageLog().toStdString();
    EXPECT_EQ(earlyReports().join(u'|').toStdString(), "180 Ringing|183 Session Progress");
    QList<bool> earlyMedia;
    for (const CallInfo &info : std::as_const(states)) {
        if (info.state == CallState::Early)
            earlyMedia << info.earlyMedia;
    }
    // One flag per early report: false for the 180, true for the 183.
    EXPECT_EQ(earlyMedia, (QList<bool>{false, true}));
    EXPECT_EQ(states.last().lastStatus, 486);
    EXPECT_EQ(CallStateText(states.last()).toStdString(), "Busy Here");
}

TEST_F(CallStatesTest, UnresolvableHostIsReportedAsSuch)
{
    // The .invalid domain is reserved and never resolves. The longer wait leaves time for a slow
    // name lookup.
    ASSERT_GE(call("<sip:bob@no-such-host.invalid>"), 0);
    ASSERT_TRUE(waitForState(CallState::Disconnected, 60000));
    EXPECT_EQ(CallStateText(states.last()).toStdString(), "Cannot get IP address of the called host.")
        << states.last().lastStatus << " " << states.last().lastStatusText.toStdString();
}

// The call's record says whether its media runs encrypted, which the status
// line shows with the secure icon.
TEST_F(CallStatesTest, SrtpCallIsSecure)
{
    for (const SrtpMode srtp : {SrtpMode::Mandatory, SrtpMode::Disabled}) {
        // Without this a record of the first round could satisfy a wait in the second.
        states.clear();
        Sipp peer(scenario(srtp == SrtpMode::Disabled ? "uas_answer.xml" : "uas_answer_srtp.xml"));
        ASSERT_TRUE(peer.start());
        const int callId = call("<sip:bob@" + peer.address().toUtf8() + ">", srtp);
        ASSERT_GE(callId, 0);
        ASSERT_TRUE(waitForState(CallState::Confirmed)) << peer.messageLog().toStdString();
        const std::shared_ptr<CallData> data = engine->callData(callId);
        ASSERT_TRUE(data);
        ConfirmedCall confirmed{0, -1, false};
        {
            // The flag is copied under the record's lock, and the scope ends before hangUp() is
            // called, so the lock is not held across that call.
            std::lock_guard lock(data->lock);
            confirmed.mediaSecure = data->mediaSecure;
        }
        EXPECT_EQ(CallDurationText({confirmed}).icon, srtp == SrtpMode::Disabled ? ConnectedIcon : SecureCallIcon);
        ASSERT_TRUE(engine->hangUp(callId));
        EXPECT_TRUE(waitForState(CallState::Disconnected));
        // Lets the peer finish its script before the next round starts another one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !peer.isRunning(); }, 10000));
    }
}

// Our 180 moves an incoming call on to the early state, reported as such.
TEST_F(CallStatesTest, RingingIncomingCallIsReportedEarly)
{
    Sipp caller(scenario("uac_invite_policy.xml"));
    caller.setRemotePort(quint16(port));
    // SIPp puts the -s value in the user part of the address it calls.
    caller.addArguments({QStringLiteral("-s"), QStringLiteral("alice")});
    caller.setKey(QStringLiteral("caller"), QStringLiteral("carol"));
    caller.setKey(QStringLiteral("extra"), QStringLiteral("X-Test: 1"));
    ASSERT_TRUE(caller.start());
    ASSERT_TRUE(waitForState(CallState::Incoming)) << caller.messageLog().toStdString();
    // An incoming call gets its id from the engine, so the first record is the place to learn it.
    const int callId = states.last().id;
    ASSERT_TRUE(engine->ring(callId));
    ASSERT_TRUE(waitForState(CallState::Early));
    EXPECT_EQ(states.last().role, CallRole::Callee);
    EXPECT_EQ(states.last().lastStatus, 180);
    ASSERT_TRUE(engine->refuse(callId, 486));
    EXPECT_TRUE(waitForState(CallState::Disconnected));
}

}  // namespace
