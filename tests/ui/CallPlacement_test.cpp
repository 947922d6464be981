// What a user sees when a call cannot be placed.

#include "CallsFixture.h"

#include "contacts/CallHistoryEntry.h"
#include "conversation/Conversation.h"
#include "support/Kamailio.h"

namespace {

TEST_F(CallsFixture, CallsThatCannotBePlacedSayWhy)
{
    start();
    // The address has 909 characters: 4 for the scheme, 900 digits and 5 for the host part.
    EXPECT_FALSE(calls->makeCall(QStringLiteral("sip:") + QString(900, QLatin1Char('1')) + QStringLiteral("@host"), false));
    EXPECT_FALSE(calls->makeCall(QStringLiteral("bob@exa mple.org"), false));
    // The whole list is compared, so the order counts and a further message would fail the test
    // too. Neither refusal may leave a tab behind, which the next check covers.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("URI is too long"), QStringLiteral("Invalid number")}));
    EXPECT_EQ(messages->tabCount(), 0);
}

TEST_F(CallsFixture, WithoutAnyAccountNoCallIsPlaced)
{
    settings.enableLocalAccount = false;
    start();
    // Besides switching the setting off, the test takes the local account out of the engine, so
    // that none is left to call from. This needs the running engine and therefore follows start().
    engine->engine().removeAccount(engine->localAccountId());
    EXPECT_FALSE(calls->makeCall(QStringLiteral("200"), false));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Account or credential not found")});
}

// Right after the program starts, the engine may still be on its way: a call
// asked for then is placed once it is up, not refused.
TEST_F(CallsFixture, ACallAskedForBeforeTheEngineIsUpIsPlacedOnceItIs)
{
    Sipp callee(sippScenario("uas_answer.xml"));
    ASSERT_TRUE(callee.start());
    // build() creates the windows and the engine but does not start it, which is the state a user
    // meets right after launch.
    build();
    // The result is true although nothing has been sent yet: the request was accepted and is
    // waiting for the engine.
    EXPECT_TRUE(calls->makeCall(QStringLiteral("bob@") + callee.address(), false));
    // Runs the event loop for a while, so that a call sent too early would have time to show up at
    // the callee.
    QTest::qWait(200);
    EXPECT_TRUE(callee.receivedMessages().isEmpty());
    ASSERT_TRUE(engine->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return callee.receivedMessages().size() >= 2; }, 5000));  // INVITE, ACK
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // The waiting and the later placing of the call must share one tab.
    EXPECT_EQ(messages->tabCount(), 1);
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(callee), 0) << callee.messageLog().toStdString();
}

TEST_F(CallsFixture, SingleCallModeRefusesASecondCallWhileOneRuns)
{
    Sipp callee(sippScenario("uas_answer.xml"));
    ASSERT_TRUE(callee.start());
    settings.singleMode = true;
    start();
    ASSERT_TRUE(calls->makeCall(QStringLiteral("bob@") + callee.address(), false));
    // The ACK shows that the first call is established, so the refusal below meets a running call
    // and not one still being set up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return callee.receivedMessages().size() >= 2; }, 5000));  // INVITE, ACK
    // No peer is needed for carol, because the call is refused before it gets a tab.
    EXPECT_FALSE(calls->makeCall(QStringLiteral("carol@127.0.0.1"), false));
    EXPECT_EQ(messages->tabCount(), 1);
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(callee), 0) << callee.messageLog().toStdString();
}

}  // namespace

namespace {

TEST_F(CallsFixture, CallThroughARegisteredAccountReachesThePartyAtTheServer)
{
    // A domain of its own: the test server takes every port of 127.0.0.1 for itself otherwise.
    Kamailio server(QStringLiteral("example.test"));
    server.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    server.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    // bob registers from a port where SIPp then answers his calls.
    const quint16 bobPort = freeTcpUdpPort();
    {
        Sipp registration(sippScenario("uac_register_auth.xml"));
        registration.setLocalPort(bobPort);
        registration.setRemotePort(server.port());
        registration.setKey(QStringLiteral("user"), QStringLiteral("bob"));
        registration.setKey(QStringLiteral("domain"), server.domain());
        registration.setAuth(QStringLiteral("bob"), QStringLiteral("pw"));
        ASSERT_TRUE(registration.start());
        // Blocking is fine here, unlike in finish(): the engine has not been started, so nothing
        // on this thread has to go on working.
        ASSERT_EQ(registration.waitForFinished(15000), 0) << server.log().toStdString();
    }
    Sipp bob(sippScenario("uas_answer.xml"));
    bob.setLocalPort(bobPort);
    ASSERT_TRUE(bob.start());

    // With the local account off, the call has to go through alice's account and the server.
    settings.enableLocalAccount = false;
    settings.accountId = 1;
    settings.account.server = server.address();
    settings.account.proxy = server.address();
    settings.account.domain = server.domain();
    settings.account.username = QStringLiteral("alice");
    settings.account.password = QStringLiteral("secret");
    settings.account.credentialsStored = true;
    start();
    // The optional keeps a signal that has not come apart from one that came with an empty text.
    std::optional<QString> registered;
    // Connected before the registration is asked for, so that a quick reply cannot be missed.
    QObject::connect(engine.get(), &EngineController::registered,
                     [&](const QString &pending) { registered = pending; });
    engine->registerActiveAccount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return registered.has_value(); }, 5000)) << server.log().toStdString();

    ASSERT_TRUE(calls->makeCall(QStringLiteral("bob"), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.receivedMessages().size() >= 2; }, 5000))
        << server.log().toStdString();  // INVITE, ACK
    EXPECT_EQ(messages->selectedConversation()->address, QStringLiteral("bob@") + server.domain());
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(bob), 0) << bob.messageLog().toStdString();
    expectHistory(CallHistoryEntry::Outgoing, QStringLiteral("bob"), QStringLiteral("Call Ended"));
}

}  // namespace
