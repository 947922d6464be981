// What a user sees when a call cannot be placed.

#include "CallsFixture.h"

#include "conversation/Conversation.h"

namespace {

TEST_F(CallsFixture, CallsThatCannotBePlacedSayWhy)
{
    start();
    EXPECT_FALSE(calls->makeCall(QStringLiteral("sip:") + QString(900, QLatin1Char('1')) + QStringLiteral("@host"), false));
    EXPECT_FALSE(calls->makeCall(QStringLiteral("bob@exa mple.org"), false));
    EXPECT_EQ(errors, (QStringList{QStringLiteral("URI is too long"), QStringLiteral("Invalid number")}));
    EXPECT_EQ(messages->tabCount(), 0);
}

TEST_F(CallsFixture, WithoutAnyAccountNoCallIsPlaced)
{
    settings.enableLocalAccount = false;
    start();
    engine->engine().removeAccount(engine->localAccountId());
    EXPECT_FALSE(calls->makeCall(QStringLiteral("200"), false));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Account or credential not found")});
}

TEST_F(CallsFixture, SingleCallModeRefusesASecondCallWhileOneRuns)
{
    Sipp callee(sippScenario("uas_answer.xml"));
    ASSERT_TRUE(callee.start());
    settings.singleMode = true;
    start();
    ASSERT_TRUE(calls->makeCall(QStringLiteral("bob@") + callee.address(), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return callee.receivedMessages().size() >= 2; }, 5000));  // INVITE, ACK
    EXPECT_FALSE(calls->makeCall(QStringLiteral("carol@127.0.0.1"), false));
    EXPECT_EQ(messages->tabCount(), 1);
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(callee), 0) << callee.messageLog().toStdString();
}

}  // namespace
