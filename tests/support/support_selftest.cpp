// Proves that the test fixtures work on this machine: a Kamailio registrar,
// SIPp clients and servers, and a private PulseAudio daemon.
#include "FreePort.h"
#include "Kamailio.h"
#include "PulseAudioServer.h"
#include "Sipp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// TEST_DATA_DIR is a string literal that the build defines; the compiler joins it with the folder
// name.
QString scenario(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/sipp/") + QLatin1String(name);
}

// Messages for which sipStatusCode() gives 0 are left out and the order is kept, so a test can
// compare a whole exchange with a list such as {401, 200}.
QList<int> statusCodes(const QList<QByteArray> &messages)
{
    QList<int> codes;
    for (const QByteArray &message : messages)
        if (sipStatusCode(message) != 0)
            codes << sipStatusCode(message);
    return codes;
}

// Keeps the order and any repeats, so a message that was received twice also counts twice.
QList<QByteArray> requests(const QList<QByteArray> &messages, const QByteArray &method)
{
    QList<QByteArray> result;
    for (const QByteArray &message : messages)
        if (sipMethod(message) == method)
            result << message;
    return result;
}

// True when nothing is bound to 127.0.0.1:port over UDP or TCP (`type`)
// any more. For TCP, a closed connection waiting out TIME_WAIT is fine.
bool portFree(quint16 port, int type = SOCK_DGRAM)
{
    const int fd = ::socket(AF_INET, type, 0);
    const int on = 1;
    // Not set for UDP: there Linux lets two sockets that both set the option share a port, so a
    // bind could succeed on a port still in use.
    if (type == SOCK_STREAM)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The bind itself is the probe. The socket is closed right after it, so the check does not
    // keep the port.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// A client scenario that sends one out-of-dialog request from
// alice@example.test to [service] and expects one final response
// (-key expect CODE is checked in the test, from the messages).
QString oneRequest(const QString &method, const QString &headers)
{
    // %1 fills both the request line and CSeq, which must name the same method. SIPp tries the
    // optional answers until the mandatory one, so 489 stands last without "optional". The listed
    // final codes lead to "done" and exit code 0; another final code fails the run. That is why
    // callers must look up the code in the received messages.
    return QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="one request">
  <send retrans="500"><![CDATA[

      %1 sip:[service]@example.test SIP/2.0
      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
      Max-Forwards: 70
      From: <sip:alice@example.test>;tag=[pid]SIPpTag00[call_number]
      To: <sip:[service]@example.test>
      Call-ID: [call_id]
      CSeq: 1 %1
      Contact: <sip:alice@[local_ip]:[local_port]>
      %2
      Content-Length: 0

  ]]></send>
  <recv response="100" optional="true"/>
  <recv response="200" optional="true" next="done"/>
  <recv response="404" optional="true" next="done"/>
  <recv response="407" optional="true" next="done"/>
  <recv response="480" optional="true" next="done"/>
  <recv response="489" next="done"/>
  <label id="done"/>
</scenario>
)")
        .arg(method, headers);
}

// Registers `user` with the given password; returns SIPp's exit code.
int registerUser(Sipp &sipp, const Kamailio &kamailio, const QString &user,
                 const QString &password)
{
    sipp.setRemotePort(kamailio.port());
    sipp.setKey(QStringLiteral("user"), user);
    sipp.setKey(QStringLiteral("domain"), kamailio.domain());
    sipp.setAuth(user, password);
    sipp.setTimeout(10);
    // -2 keeps a SIPp that did not start apart from the -1 that waitForFinished() gives when its
    // time runs out.
    if (!sipp.start())
        return -2;
    return sipp.waitForFinished(15000);
}

} // namespace

TEST(FreePort, findsFreePorts)
{
    const quint16 udp = freeUdpPort();
    const quint16 both = freeTcpUdpPort();
    // Returns the first port of four in a row.
    const quint16 range = freePortRange(4);
    EXPECT_NE(udp, 0);
    EXPECT_NE(both, 0);
    // Fatal, unlike the two checks above, because the loop below builds on this port.
    ASSERT_NE(range, 0);
    // RTP by convention takes an even port and RTCP the odd one after it, so a range has to start
    // even.
    EXPECT_EQ(range % 2, 0);
    // The counter is an int because a range at 65532 ends at 65536, a value a quint16 would wrap
    // past without reaching.
    for (int port = range; port < range + 4; ++port)
        EXPECT_TRUE(portFree(quint16(port)));
}

TEST(Kamailio, startsAnswersAndCleansUp)
{
    // Declared outside the block, since the port and the folder are examined after the server's
    // destructor has run.
    QString folder;
    quint16 port = 0;
    {
        Kamailio kamailio;
        ASSERT_TRUE(kamailio.start()) << kamailio.log().toStdString();
        port = kamailio.port();
        folder = QFileInfo(kamailio.configPath()).path();
        EXPECT_TRUE(kamailio.isRunning());
        // One port number serves both transports, so both probes must find it taken.
        EXPECT_FALSE(portFree(port));
        EXPECT_FALSE(portFree(port, SOCK_STREAM));
        // The test sends no request itself, so the OPTIONS in the log stems from start().
        EXPECT_TRUE(kamailio.log().contains(QLatin1String("OPTIONS")));
    }
    // No worker outlives the server.
    EXPECT_TRUE(portFree(port));
    // TCP is probed as well, since a process still listening there would not show in the UDP
    // check.
    EXPECT_TRUE(portFree(port, SOCK_STREAM));
    // The folder that held the configuration has to go with the server.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(Kamailio, twoServersRunSideBySide)
{
    // Both objects live to the end of the test, so the second server has to find a port while the
    // first still holds its own.
    Kamailio first;
    Kamailio second(QStringLiteral("example.test"));
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    ASSERT_TRUE(second.start()) << second.log().toStdString();
    EXPECT_NE(first.port(), second.port());
}

TEST(Kamailio, registersWithDigest)
{
    Kamailio kamailio(QStringLiteral("example.test"));
    // The password reads se"cr\et. Its quote and backslash must come through unchanged both on the
    // way to the server and on the way to SIPp, or the digests differ.
    kamailio.addUser(QStringLiteral("alice"), QStringLiteral("se\"cr\\et"));
    ASSERT_TRUE(kamailio.start()) << kamailio.log().toStdString();

    Sipp sipp(scenario("uac_register_auth.xml"));
    EXPECT_EQ(registerUser(sipp, kamailio, QStringLiteral("alice"), QStringLiteral("se\"cr\\et")), 0)
        << sipp.errorLog().toStdString() << kamailio.log().toStdString();
    const QList<QByteArray> received = sipp.receivedMessages();
    // The first REGISTER is challenged with 401, the second answers the challenge and is accepted.
    EXPECT_EQ(statusCodes(received), (QList<int>{401, 200}));
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE(sipHeader(received[0], "WWW-Authenticate").contains("realm=\"example.test\""));
    EXPECT_TRUE(kamailio.log().contains(QLatin1String("registering sip:alice@example.test")));
}

TEST(Kamailio, relaysACallOverTcp)
{
    Kamailio kamailio(QStringLiteral("example.test"));
    kamailio.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    ASSERT_TRUE(kamailio.start()) << kamailio.log().toStdString();

    // Chosen up front because two SIPp runs use it in turn: one registers it as bob's contact, the
    // next one answers calls there.
    const quint16 bobPort = freeTcpUdpPort();
    {
        // The block ends this SIPp before bob's server below binds the same port.
        Sipp registration(scenario("uac_register_auth.xml"));
        registration.setTransport(Sipp::Transport::Tcp);
        registration.setLocalPort(bobPort);
        ASSERT_EQ(registerUser(registration, kamailio, QStringLiteral("bob"), QStringLiteral("pw")), 0)
            << registration.errorLog().toStdString() << kamailio.log().toStdString();
    }
    Sipp bob(scenario("uas_answer.xml"));
    bob.setTransport(Sipp::Transport::Tcp);
    bob.setLocalPort(bobPort);
    // bob has to listen before the caller starts, as the proxy passes the call on to the
    // registered port.
    ASSERT_TRUE(bob.start()) << bob.output().toStdString();

    Sipp caller(scenario("uac_call.xml"));
    caller.setTransport(Sipp::Transport::Tcp);
    caller.setRemotePort(kamailio.port());
    // SIPp puts the -s value in place of [service], the user that is called.
    caller.addArguments({QStringLiteral("-s"), QStringLiteral("bob")});
    ASSERT_TRUE(caller.start());
    EXPECT_EQ(caller.waitForFinished(), 0) << caller.errorLog().toStdString()
                                            << kamailio.log().toStdString();
    EXPECT_EQ(bob.waitForFinished(), 0) << bob.errorLog().toStdString();
    // SIP does not retransmit a BYE over TCP, so the count can be exact; the UDP test further down
    // just asks for at least one.
    EXPECT_EQ(requests(bob.receivedMessages(), "BYE").size(), 1);
}

TEST(Kamailio, wrongPasswordIsChallengedAgain)
{
    Kamailio kamailio;
    kamailio.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    ASSERT_TRUE(kamailio.start()) << kamailio.log().toStdString();

    Sipp sipp(scenario("uac_register_auth.xml"));
    EXPECT_NE(registerUser(sipp, kamailio, QStringLiteral("alice"), QStringLiteral("wrong")), 0);
    // By default a wrong password brings a second 401, not a refusal, and the scenario fails
    // because it does not get its 200.
    EXPECT_EQ(statusCodes(sipp.receivedMessages()), (QList<int>{401, 401}));
}

TEST(Kamailio, wrongPasswordCanBeForbidden)
{
    Kamailio kamailio;
    kamailio.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    // Set before start(), like the users. It turns the second answer from 401 into 403.
    kamailio.setForbidWrongPassword(true);
    ASSERT_TRUE(kamailio.start()) << kamailio.log().toStdString();

    Sipp wrongPassword(scenario("uac_register_auth.xml"));
    EXPECT_NE(registerUser(wrongPassword, kamailio, QStringLiteral("alice"), QStringLiteral("wrong")), 0);
    EXPECT_EQ(statusCodes(wrongPassword.receivedMessages()), (QList<int>{401, 403}));

    // mallory was not added as a user, yet gets the same two answers as a wrong password for
    // alice.
    Sipp unknownUser(scenario("uac_register_auth.xml"));
    EXPECT_NE(registerUser(unknownUser, kamailio, QStringLiteral("mallory"), QStringLiteral("x")), 0);
    EXPECT_EQ(statusCodes(unknownUser.receivedMessages()), (QList<int>{401, 403}));
}

TEST(Kamailio, relaysACallBetweenRegisteredUsers)
{
    Kamailio kamailio(QStringLiteral("example.test"));
    kamailio.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    ASSERT_TRUE(kamailio.start()) << kamailio.log().toStdString();

    // bob registers the port on which SIPp will then answer.
    const quint16 bobPort = freeTcpUdpPort();
    {
        // As in the TCP test, the block frees the port before bob's answering SIPp takes it.
        Sipp registration(scenario("uac_register_auth.xml"));
        registration.setLocalPort(bobPort);
        ASSERT_EQ(registerUser(registration, kamailio, QStringLiteral("bob"), QStringLiteral("pw")), 0)
            << registration.errorLog().toStdString();
    }
    Sipp bob(scenario("uas_answer.xml"));
    bob.setLocalPort(bobPort);
    ASSERT_TRUE(bob.start()) << bob.output().toStdString();

    Sipp caller(scenario("uac_call.xml"));
    caller.setRemotePort(kamailio.port());
    // -d sets the length, in milliseconds, of the scenario pauses that give none of their own.
    caller.addArguments({QStringLiteral("-s"), QStringLiteral("bob"), QStringLiteral("-d"),
                         QStringLiteral("100")});
    ASSERT_TRUE(caller.start());
    EXPECT_EQ(caller.waitForFinished(), 0) << caller.errorLog().toStdString()
                                            << kamailio.log().toStdString();
    EXPECT_EQ(bob.waitForFinished(), 0) << bob.errorLog().toStdString();

    const QList<QByteArray> invites = requests(bob.receivedMessages(), "INVITE");
    // Over UDP an INVITE may arrive more than once, so the test asks for at least one and looks at
    // the first.
    ASSERT_FALSE(invites.isEmpty());
    // With its address in Record-Route the proxy stays on the path of later requests in the
    // dialog. The two Via headers of the BYE below show that it did.
    EXPECT_TRUE(sipHeader(invites[0], "Record-Route").contains(kamailio.address().toLatin1()));
    const QList<QByteArray> byes = requests(bob.receivedMessages(), "BYE");
    ASSERT_FALSE(byes.isEmpty());
    EXPECT_EQ(sipHeaders(byes[0], "Via").size(), 2); // the proxy's and the caller's
    // The ACK reuses the INVITE's number, so the BYE is the first request to take the next one.
    EXPECT_EQ(sipHeader(byes[0], "CSeq"), "2 BYE");
}

TEST(Kamailio, answersWhatItDoesNotRelay)
{
    Kamailio kamailio(QStringLiteral("example.test"));
    kamailio.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    kamailio.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    ASSERT_TRUE(kamailio.start()) << kamailio.log().toStdString();

    // The headers go into the request as extra lines, target is the user it is sent to, and code
    // is the final status expected.
    struct Case { QString method, headers, target; int code; };
    // bob is a known user who has not registered, hence 480, while nobody is not a user at all,
    // hence 404. The two MESSAGE cases keep these answers apart.
    const QList<Case> cases{
        {QStringLiteral("PUBLISH"), QStringLiteral("Event: presence\r\nExpires: 600"),
         QStringLiteral("alice"), 200},
        {QStringLiteral("SUBSCRIBE"), QStringLiteral("Event: message-summary"),
         QStringLiteral("alice"), 489},
        {QStringLiteral("MESSAGE"), QString(), QStringLiteral("bob"), 480},
        {QStringLiteral("MESSAGE"), QString(), QStringLiteral("nobody"), 404},
    };
    for (const Case &c : cases) {
        Sipp sipp(oneRequest(c.method, c.headers));
        sipp.setRemotePort(kamailio.port());
        sipp.addArguments({QStringLiteral("-s"), c.target});
        ASSERT_TRUE(sipp.start());
        // Exit code 0 just says that one of the listed answers came, so the code itself is
        // compared below.
        EXPECT_EQ(sipp.waitForFinished(), 0) << sipp.errorLog().toStdString();
        const QList<QByteArray> received = sipp.receivedMessages();
        ASSERT_FALSE(received.isEmpty()) << c.method.toStdString();
        // The last message is the final answer; a provisional 100 may come before it.
        EXPECT_EQ(sipStatusCode(received.last()), c.code) << c.method.toStdString();
        // An accepted PUBLISH must return an entity tag, by which the sender can later refresh its
        // state, and the lifetime granted, here the 600 seconds asked for.
        if (c.method == QLatin1String("PUBLISH")) {
            EXPECT_FALSE(sipHeader(received.last(), "SIP-ETag").isEmpty());
            EXPECT_EQ(sipHeader(received.last(), "Expires"), "600");
        }
    }
}

TEST(Kamailio, canChallengeCalls)
{
    Kamailio kamailio(QStringLiteral("example.test"));
    kamailio.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    // Without this option the same request would be looked up and answered as in the test above.
    kamailio.setAuthenticateCalls(true);
    ASSERT_TRUE(kamailio.start()) << kamailio.log().toStdString();

    Sipp sipp(oneRequest(QStringLiteral("MESSAGE"), QString()));
    sipp.setRemotePort(kamailio.port());
    sipp.addArguments({QStringLiteral("-s"), QStringLiteral("bob")});
    ASSERT_TRUE(sipp.start());
    EXPECT_EQ(sipp.waitForFinished(), 0) << sipp.errorLog().toStdString();
    ASSERT_FALSE(sipp.receivedMessages().isEmpty());
    const QByteArray reply = sipp.receivedMessages().last();
    // A proxy challenges with 407 and Proxy-Authenticate, where the registrar uses 401 and
    // WWW-Authenticate. oneRequest() lists 407, so SIPp still exits with 0.
    EXPECT_EQ(sipStatusCode(reply), 407);
    EXPECT_TRUE(sipHeader(reply, "Proxy-Authenticate").contains("realm=\"example.test\""));
}

TEST(Sipp, answersACallAndKeepsTheBye)
{
    {
        Sipp callee(scenario("uas_answer.xml"));
        ASSERT_TRUE(callee.start()) << callee.output().toStdString();

        Sipp caller(scenario("uac_call.xml"));
        // No proxy takes part here: the caller sends straight to the port of the callee, which is
        // already running.
        caller.setRemotePort(callee.localPort());
        caller.addArguments({QStringLiteral("-s"), QStringLiteral("bob")});
        ASSERT_TRUE(caller.start());
        EXPECT_EQ(caller.waitForFinished(), 0) << caller.errorLog().toStdString();
        EXPECT_EQ(callee.waitForFinished(), 0) << callee.errorLog().toStdString();

        // 100, 180 and the first 200 answer the INVITE; the second 200 answers the BYE.
        EXPECT_EQ(statusCodes(caller.receivedMessages()), (QList<int>{100, 180, 200, 200}));
        const QList<QByteArray> byes = requests(callee.receivedMessages(), "BYE");
        ASSERT_EQ(byes.size(), 1);
        // The first message the callee got opened the call, so the BYE must carry the same
        // Call-ID.
        EXPECT_EQ(sipHeader(byes[0], "Call-ID"), sipHeader(callee.receivedMessages()[0], "Call-ID"));
        // Other tests ask for "To"; the lower-case name must find the header as well.
        EXPECT_TRUE(sipHeader(byes[0], "to").contains(";tag="));
        const QList<QByteArray> ok = callee.sentMessages();
        // Guards the index below. After 100 and 180, the third message sent is the 200 to the
        // INVITE, which carries the SDP body.
        ASSERT_GE(ok.size(), 3);
        EXPECT_TRUE(sipBody(ok[2]).startsWith("v=0\r\n"));
    }
}

TEST(Sipp, registrarAnswersWithTheChosenStatus)
{
    Sipp registrar(scenario("uas_registrar_code.xml"));
    // The key holds the whole status line, so one scenario file can give whatever answer a test
    // needs.
    registrar.setKey(QStringLiteral("status"), QStringLiteral("SIP/2.0 488 Not Acceptable Here"));
    ASSERT_TRUE(registrar.start()) << registrar.output().toStdString();

    Sipp client(scenario("uac_register_auth.xml"));
    client.setRemotePort(registrar.localPort());
    client.setKey(QStringLiteral("user"), QStringLiteral("alice"));
    client.setKey(QStringLiteral("domain"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(client.start());
    EXPECT_NE(client.waitForFinished(), 0); // it wanted a 401
    ASSERT_FALSE(client.receivedMessages().isEmpty());
    EXPECT_TRUE(client.receivedMessages()[0].startsWith("SIP/2.0 488 Not Acceptable Here\r\n"));
    // The client gives up at the unexpected status, so no second REGISTER follows.
    EXPECT_EQ(requests(registrar.receivedMessages(), "REGISTER").size(), 1);
}

TEST(Sipp, voicemailNotifiesASubscriber)
{
    Sipp voicemail(scenario("uas_mwi_notify.xml"));
    ASSERT_TRUE(voicemail.start()) << voicemail.output().toStdString();

    // Sipp takes either the path of a scenario file, as above, or the XML text itself, as here.
    // The [last_...] keywords copy headers from the NOTIFY just received, so that the 200 matches
    // its transaction.
    Sipp subscriber(QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="subscribe to message-summary">
  <send retrans="500"><![CDATA[

      SUBSCRIBE sip:alice@[remote_ip]:[remote_port] SIP/2.0
      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
      Max-Forwards: 70
      From: <sip:alice@127.0.0.1>;tag=[pid]SIPpTag00[call_number]
      To: <sip:alice@127.0.0.1>
      Call-ID: [call_id]
      CSeq: 1 SUBSCRIBE
      Contact: <sip:alice@[local_ip]:[local_port]>
      Event: message-summary
      Accept: application/simple-message-summary
      Expires: 3600
      Content-Length: 0

  ]]></send>
  <recv response="200"/>
  <recv request="NOTIFY" crlf="true"/>
  <send><![CDATA[

      SIP/2.0 200 OK
      [last_Via:]
      [last_From:]
      [last_To:]
      [last_Call-ID:]
      [last_CSeq:]
      Content-Length: 0

  ]]></send>
</scenario>
)"));
    subscriber.setRemotePort(voicemail.localPort());
    ASSERT_TRUE(subscriber.start());
    EXPECT_EQ(subscriber.waitForFinished(), 0) << subscriber.errorLog().toStdString();
    EXPECT_EQ(voicemail.waitForFinished(), 0) << voicemail.errorLog().toStdString();

    const QList<QByteArray> received = subscriber.receivedMessages();
    // Exactly the 200 to the SUBSCRIBE and then the NOTIFY, which are indexed below.
    ASSERT_EQ(received.size(), 2);
    EXPECT_FALSE(sipHeader(received[0], "Expires").isEmpty());
    const QByteArray notify = received[1];
    EXPECT_EQ(sipMethod(notify), "NOTIFY");
    EXPECT_EQ(sipHeader(notify, "Event"), "message-summary");
    EXPECT_EQ(sipHeader(notify, "Content-Type"), "application/simple-message-summary");
    EXPECT_EQ(sipBody(notify), "Messages-Waiting: yes\r\nMessage-Account: sip:*97@127.0.0.1\r\n");
    // In the subscription's dialog: its Call-ID, the tags swapped.
    EXPECT_EQ(sipHeader(notify, "Call-ID"), sipHeader(received[0], "Call-ID"));
    EXPECT_TRUE(sipHeader(notify, "To").contains(";tag="));
}

TEST(Sipp, stopsARunThatWaitsForever)
{
    Sipp callee(scenario("uas_answer.xml"));
    ASSERT_TRUE(callee.start());
    // Nobody calls, so the scenario is still waiting after 100 ms. The -1 reports the timeout and
    // leaves SIPp running, which is why stop() follows.
    EXPECT_EQ(callee.waitForFinished(100), -1);
    callee.stop();
    EXPECT_FALSE(callee.isRunning());
    // localPort() still tells the port after stop(), and the port must be free again.
    EXPECT_TRUE(portFree(callee.localPort()));
}

TEST(PulseAudioServer, addsAndRemovesNullDevices)
{
    // Kept outside the block so that the path can be checked once the server is gone.
    QString socket;
    {
        PulseAudioServer pulse;
        ASSERT_TRUE(pulse.start()) << pulse.log().toStdString();
        // Drops the five characters of "unix:", so that "unix:/a/b" becomes the plain path "/a/b".
        socket = pulse.serverAddress().mid(5);
        EXPECT_TRUE(QFileInfo::exists(socket));
        EXPECT_EQ(pulse.clientEnvironment().value(QStringLiteral("PULSE_SERVER")),
                  pulse.serverAddress());

        ASSERT_TRUE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Test Speakers")));
        ASSERT_TRUE(pulse.addNullSink(QStringLiteral("headset"), QStringLiteral("Test Headset")));
        // The sinks come in the order in which they were added.
        EXPECT_EQ(pulse.sinks(), (QStringList{QStringLiteral("speakers"), QStringLiteral("headset")}));
        // A name already in use is refused; the second sink keeps its first description, as the
        // listing below shows.
        EXPECT_FALSE(pulse.addNullSink(QStringLiteral("headset"), QStringLiteral("Again")));

        QString list;
        ASSERT_TRUE(pulse.pactl({QStringLiteral("list"), QStringLiteral("sinks")}, &list));
        EXPECT_TRUE(list.contains(QLatin1String("Description: Test Headset")));

        ASSERT_TRUE(pulse.addNullSource(QStringLiteral("microphone"), QStringLiteral("Test Mic")));
        // PulseAudio also gives a sink a monitor source, so the test looks for the name instead of
        // comparing the whole list.
        EXPECT_TRUE(pulse.sources().contains(QLatin1String("microphone")));
        ASSERT_TRUE(pulse.pactl({QStringLiteral("list"), QStringLiteral("sources")}, &list));
        EXPECT_TRUE(list.contains(QLatin1String("Description: Test Mic")));
        EXPECT_TRUE(pulse.setDefaultSink(QStringLiteral("headset")));
        EXPECT_TRUE(pulse.setDefaultSource(QStringLiteral("microphone")));

        // Removing one sink must leave the other in place; removing the same name again must
        // report failure.
        EXPECT_TRUE(pulse.removeSink(QStringLiteral("speakers")));
        EXPECT_EQ(pulse.sinks(), QStringList{QStringLiteral("headset")});
        EXPECT_FALSE(pulse.removeSink(QStringLiteral("speakers")));
        EXPECT_TRUE(pulse.removeSource(QStringLiteral("microphone")));
        EXPECT_FALSE(pulse.sources().contains(QLatin1String("microphone")));
    }
    // The destructor has to remove both the socket and the folder around it.
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(socket).path()));
}

TEST(PulseAudioServer, twoServersAreIndependent)
{
    PulseAudioServer first;
    PulseAudioServer second;
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    ASSERT_TRUE(second.start()) << second.log().toStdString();
    // Added to the first server alone: if both objects talked to the same daemon, the second would
    // list it too.
    ASSERT_TRUE(first.addNullSink(QStringLiteral("only_here"), QStringLiteral("Only here")));
    EXPECT_EQ(first.sinks(), QStringList{QStringLiteral("only_here")});
    EXPECT_TRUE(second.sinks().isEmpty());
}
