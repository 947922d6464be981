// Requests that took the SIP stack down, from peers on UDP and TCP: the
// peer now gets an answer, and the stack serves on.

#include "engine/LinphoneEngine.h"

#include "engine/EngineConfig.h"
#include "engine/EventQueue.h"
#include "support/FreePort.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QByteArray kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                        "m=audio 40000 RTP/AVP 0\r\n";

class HostileRequestsTest : public testing::Test {
protected:
    QTemporaryDir home;
    QTemporaryDir folder;
    EventQueue events;
    std::unique_ptr<SipEngine> engine;
    int port = 0;

    void SetUp() override
    {
        qputenv("HOME", home.path().toUtf8());
        events.setHandler([](const EngineEvent &) {});
        engine = std::make_unique<LinphoneEngine>(events, folder.filePath(QStringLiteral("linphone")));
        EngineConfig config;
        config.logFile = qEnvironmentVariable("ENGINE_TEST_LOG");
        config.transports = {{TransportProtocol::UDP, int(freeUdpPort()), true, TransportRequest::Role::Account},
                             {TransportProtocol::TCP, int(freeTcpUdpPort()), true, TransportRequest::Role::Account}};
        ASSERT_TRUE(engine->start(config));
        port = engine->transports().tcp;
        ASSERT_GT(port, 0);
    }

    void TearDown() override { engine.reset(); }

    // A request over TCP from a peer at `from`, its transaction named by
    // `branch`; `headers` are more header lines, each ending in CRLF.
    QByteArray request(const QByteArray &method, quint16 from, const QByteArray &branch, const QByteArray &headers = {},
                       const QByteArray &body = {}) const
    {
        const QByteArray peer = "127.0.0.1:" + QByteArray::number(from);
        QByteArray text = method + " sip:alice@127.0.0.1:" + QByteArray::number(port) + ";transport=tcp SIP/2.0\r\n"
                          "Via: SIP/2.0/TCP " + peer + ";branch=z9hG4bK-" + branch + "\r\n"
                          "From: <sip:mallory@127.0.0.1>;tag=1\r\nTo: <sip:alice@127.0.0.1>\r\n"
                          "Call-ID: " + branch + "\r\nCSeq: 1 " + method + "\r\n"
                          "Contact: <sip:mallory@" + peer + ";transport=tcp>\r\nMax-Forwards: 70\r\n" + headers;
        return text + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // The same request as one datagram.
    QByteArray datagram(const QByteArray &method, quint16 from, const QByteArray &branch, const QByteArray &headers,
                        const QByteArray &body) const
    {
        return request(method, from, branch, headers, body)
            .replace(";transport=tcp", "")
            .replace("SIP/2.0/TCP", "SIP/2.0/UDP");
    }

    // Sends a request on a new connection; what came back within `ms`, once
    // it holds `awaited`.
    QByteArray exchange(const std::function<QByteArray(quint16)> &make, const QByteArray &awaited, int ms)
    {
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (!peer.waitForConnected(3000))
            return {};
        peer.write(make(peer.localPort()));
        QByteArray received;
        (void)QTest::qWaitFor([&] {
            received += peer.readAll();
            return received.contains(awaited);
        }, ms);
        return received;
    }

    // Sends one datagram from a new socket; the first answer within `ms`
    // that is not provisional, or the last provisional one.
    QByteArray exchangeDatagram(const std::function<QByteArray(quint16)> &make, int ms)
    {
        QUdpSocket peer;
        if (!peer.bind(QHostAddress::LocalHost, 0))
            return {};
        peer.writeDatagram(make(peer.localPort()), QHostAddress::LocalHost, quint16(engine->transports().udp));
        QByteArray answer;
        (void)QTest::qWaitFor([&] {
            while (peer.hasPendingDatagrams() && !isFinal(answer))
                answer = peer.receiveDatagram().data();
            return isFinal(answer);
        }, ms);
        return answer;
    }

    static bool isFinal(const QByteArray &answer)
    {
        return answer.startsWith("SIP/2.0 ") && !answer.startsWith("SIP/2.0 1");
    }

    // The stack is still there: it answers an OPTIONS on a new connection.
    bool answersOptions()
    {
        return exchange([this](quint16 from) { return request("OPTIONS", from, "still-there"); }, "SIP/2.0 200",
                        5000)
            .contains("SIP/2.0 200");
    }
};

// Requests for what the phone does not offer, as one datagram each: each
// gets its refusal at once, and MESSAGE, which took the phone down, no
// longer does.
TEST_F(HostileRequestsTest, RequestsForWhatThePhoneDoesNotOfferAreRefused)
{
    const struct {
        QByteArray method;
        QByteArray headers;
        QByteArray body;
        QByteArray answer;
    } cases[] = {
        {"MESSAGE", "Content-Type: text/plain\r\n", "hello", "SIP/2.0 501"},  // no text chat
        {"SUBSCRIBE", "Event: dialog\r\nExpires: 60\r\n", {}, "SIP/2.0 489"},
        {"SUBSCRIBE", "Event: message-summary\r\nExpires: 60\r\n", {}, "SIP/2.0 489"},
        {"SUBSCRIBE", "Event: presence\r\nExpires: 60\r\n", {}, "SIP/2.0 200"},  // the user's presence is offered
    };
    int number = 0;
    for (const auto &[method, headers, body, answer] : cases) {
        const QByteArray branch = "offer-" + QByteArray::number(number++);
        const QByteArray received = exchangeDatagram(
            [&](quint16 from) { return datagram(method, from, branch, headers, body); }, 5000);
        EXPECT_TRUE(received.startsWith(answer)) << method.toStdString() << " " << headers.toStdString() << " got "
                                                 << received.toStdString();
    }
    EXPECT_TRUE(answersOptions());
}

// A client whose connection broke sends its INVITE again, the same
// transaction, over a new connection: the stack's response to the first
// connection has nowhere to go, and the phone carries on.
TEST_F(HostileRequestsTest, AnInviteRepeatedOverANewConnectionLeavesThePhoneRunning)
{
    const auto invite = [this](quint16 from) {
        return request("INVITE", from, "again", "Content-Type: application/sdp\r\n", kSdp);
    };
    EXPECT_TRUE(exchange(invite, "SIP/2.0 1", 5000).contains("SIP/2.0 1"));
    exchange(invite, "SIP/2.0", 1000);
    EXPECT_TRUE(answersOptions());
}

// A multipart body the stack cannot split into parts is refused with
// "400 Bad Request"; a well-formed one (SDP beside ISUP, as from a gateway)
// goes on to the call handling, over a connection and as a datagram alike.
TEST_F(HostileRequestsTest, MultipartBodiesWithoutPartsAreRefused)
{
    const QByteArray part = "--x\r\nContent-Type: application/sdp\r\n\r\n" + kSdp;
    const QByteArray isup = "\r\n--x\r\nContent-Type: application/isup;version=itu-t92+\r\n\r\n\x01\x10\x60";
    const struct {
        QByteArray body;
        bool refused;
    } cases[] = {
        {part + isup + "\r\n--x--\r\n", false},
        {part + "--y--", true},  // the closing line names another boundary
        {"--x", true},
        {{}, true},
    };
    // The first call rings on, so the call handling answers the second one busy.
    const auto judged = [](const QByteArray &answer, bool refused) {
        return refused ? answer.startsWith("SIP/2.0 400")
                       : answer.startsWith("SIP/2.0 1") || answer.startsWith("SIP/2.0 486");
    };
    const QByteArray contentType = "Content-Type: multipart/mixed;boundary=x\r\n";
    int number = 0;
    for (const auto &[body, refused] : cases) {
        const QByteArray branch = "multipart-" + QByteArray::number(number++);
        const QByteArray overTcp = exchange(
            [&](quint16 from) { return request("INVITE", from, branch, contentType, body); }, "SIP/2.0", 3000);
        EXPECT_TRUE(judged(overTcp, refused)) << "TCP: " << body.toStdString() << " got " << overTcp.toStdString();
        const QByteArray overUdp = exchangeDatagram(
            [&](quint16 from) { return datagram("INVITE", from, branch + "-udp", contentType, body); }, 3000);
        EXPECT_TRUE(judged(overUdp, refused)) << "UDP: " << body.toStdString() << " got " << overUdp.toStdString();
    }
    EXPECT_TRUE(answersOptions());
}

// Without a boundary the stack cannot even set out to receive the body: the
// message is skipped as unreadable, and the connection serves on.
TEST_F(HostileRequestsTest, AMultipartBodyWithoutABoundaryIsSkipped)
{
    const QByteArray received = exchange(
        [this](quint16 from) {
            return request("INVITE", from, "no-boundary", "Content-Type: multipart/mixed\r\n", "--x\r\n\r\n--x--\r\n")
                   + request("OPTIONS", from, "after-it");
        },
        "SIP/2.0 200", 5000);
    EXPECT_TRUE(received.startsWith("SIP/2.0 200")) << received.toStdString();
    EXPECT_TRUE(received.contains("z9hG4bK-after-it")) << received.toStdString();
}

}  // namespace

