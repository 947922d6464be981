// The registered phone under fire from broken and hostile peers: afterwards
// it still runs, is still registered, answers, calls and is called, and holds
// no more descriptors than before.

#include "support/FreePort.h"
#include "support/HostileSip.h"
#include "support/RegisteredPhone.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

QString scenario(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/sipp/") + QString::fromLatin1(name);
}

const QString kOptions = QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="options">
  <send retrans="500"><![CDATA[

      OPTIONS sip:alice@[remote_ip]:[remote_port] SIP/2.0
      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
      Max-Forwards: 70
      From: <sip:probe@[local_ip]:[local_port]>;tag=[call_number]
      To: <sip:alice@[remote_ip]:[remote_port]>
      Call-ID: [call_id]
      CSeq: 1 OPTIONS
      Contact: <sip:probe@[local_ip]:[local_port]>
      Accept: application/sdp
      Content-Length: 0

  ]]></send>
  <recv response="200"/>
</scenario>)");

TEST(HostilePeersTest, PhoneKeepsWorkingAfterTheBarrage)
{
    RegisteredPhone phone(QStringLiteral(BRISAVOZ_PROGRAM));
    ASSERT_TRUE(phone.start()) << phone.server().log().toStdString();
    // Bob answers calls at the server.
    const quint16 bobPort = freeTcpUdpPort();
    {
        Sipp registration(scenario("uac_register_auth.xml"));
        registration.setLocalPort(bobPort);
        registration.setRemotePort(phone.server().port());
        registration.setKey(QStringLiteral("user"), QStringLiteral("bob"));
        registration.setKey(QStringLiteral("domain"), phone.server().domain());
        registration.setAuth(QStringLiteral("bob"), QString::fromLatin1(RegisteredPhone::kBobPassword));
        ASSERT_TRUE(registration.start());
        ASSERT_EQ(registration.waitForFinished(15000), 0);
    }
    const int filesBefore = phone.openFiles();

    const HostileSip::Peer peer{phone.sipPort(), freeUdpPort(), QStringLiteral("alice")};
    const int sent = HostileSip::barrage(peer);
    EXPECT_EQ(sent, 1100);
    ASSERT_TRUE(phone.isRunning());

    // Calls that rang without a CANCEL end when the stack gives up on them.
    QTest::qWait(35000);
    ASSERT_TRUE(phone.isRunning());

    Sipp options(kOptions);
    options.setRemotePort(phone.sipPort());
    ASSERT_TRUE(options.start());
    EXPECT_EQ(options.waitForFinished(10000), 0) << options.messageLog().toStdString();

    // Called through the server: it must still have the phone's registration.
    Sipp caller(scenario("uac_cancel.xml"));
    caller.setRemotePort(phone.server().port());
    caller.setKey(QStringLiteral("caller"), QStringLiteral("carol"));
    caller.addArguments({QStringLiteral("-s"), QStringLiteral("alice")});
    ASSERT_TRUE(caller.start());
    EXPECT_EQ(caller.waitForFinished(15000), 0) << caller.messageLog().toStdString();
    bool rang = false;
    for (const QByteArray &message : caller.receivedMessages())
        rang = rang || sipStatusCode(message) == 180;
    EXPECT_TRUE(rang);

    Sipp bob(scenario("uas_answer.xml"));
    bob.setLocalPort(bobPort);
    ASSERT_TRUE(bob.start());
    EXPECT_EQ(phone.relay({QStringLiteral("sip:bob@example.test")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bob.receivedMessages().size() >= 2; }, 10000))  // INVITE, ACK
        << phone.server().log().toStdString();
    EXPECT_EQ(phone.relay({QStringLiteral("/hangupall")}), 0);
    EXPECT_EQ(bob.waitForFinished(10000), 0) << bob.messageLog().toStdString();

    // The first calls open the sound devices and players, which stay open
    // (three descriptors here); what the barrage left behind would be many.
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone.openFiles() <= filesBefore + 8; }, 10000))
        << phone.openFiles() << " descriptors open, " << filesBefore << " before";
    EXPECT_TRUE(phone.isRunning());
}

}  // namespace
