/*
 * Builds SIP datagrams as raw bytes, from malformed to merely unexpected, and sends them to a
 * phone on 127.0.0.1. request() makes a regular message that most generators then bend, while
 * stray responses and random bytes are put together directly. The generators only return lists;
 * send() puts a list on the wire, and barrage() runs them in a fixed order. Random content comes
 * from a std::mt19937 with a given seed, so the same seed and peer give the same datagrams again.
 */
#include "support/HostileSip.h"

#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

#include <random>

namespace HostileSip {

namespace {

const QByteArray kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                        "m=audio 40000 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n";

// The parts of a request that the mutations below change.
struct Request {
    QByteArray method = "INVITE";
    QByteArray uri;
    QByteArray version = "SIP/2.0";
    QList<QByteArray> headers;
    QByteArray contentLength;  // empty: the body's real length
    QByteArray body;

    // Writes the fields out unchecked, which lets a mutation reach the wire as it is. Only a null
    // contentLength is replaced by the body's size.
    QByteArray bytes() const
    {
        QByteArray text = method + ' ' + uri + ' ' + version + "\r\n";
        for (const QByteArray &header : headers)
            text += header + "\r\n";
        text += "Content-Length: " + (contentLength.isNull() ? QByteArray::number(body.size()) : contentLength)
                + "\r\n\r\n" + body;
        return text;
    }
    void remove(const QByteArray &name)
    {
        headers.removeIf([&](const QByteArray &h) { return h.startsWith(name + ':'); });
    }
    // Changes each header of that name but adds none, so replacing a header the request lacks has
    // no effect.
    void replace(const QByteArray &name, const QByteArray &value)
    {
        for (QByteArray &header : headers) {
            if (header.startsWith(name + ':'))
                header = name + ": " + value;
        }
    }
};

// The id goes into the Via branch, the From tag and the Call-ID. Different ids therefore make
// unrelated calls, while the same id and caller let a later request refer to an earlier one.
Request request(const Peer &peer, const QByteArray &method, const QByteArray &id, const QByteArray &caller = "mallory")
{
    Request r;
    r.method = method;
    r.uri = "sip:" + peer.phoneUser.toUtf8() + "@127.0.0.1:" + QByteArray::number(peer.phonePort);
    const QByteArray local = "127.0.0.1:" + QByteArray::number(peer.localPort);
    r.headers = {"Via: SIP/2.0/UDP " + local + ";branch=z9hG4bK-" + id + ";rport",
                 "Max-Forwards: 70",
                 "From: \"" + caller + "\" <sip:" + caller + "@" + local + ">;tag=t" + id,
                 "To: <" + r.uri + ">",
                 "Call-ID: hostile-" + id,
                 "CSeq: 1 " + method,
                 "Contact: <sip:" + caller + "@" + local + ">"};
    if (method == "INVITE") {
        r.headers << "Content-Type: application/sdp";
        r.body = kSdp;
    }
    return r;
}

QByteArray filler(std::mt19937 &random, int size)
{
    QByteArray text(size, Qt::Uninitialized);
    for (char &c : text)
        c = char('a' + random() % 26);
    return text;
}

}  // namespace

QList<QByteArray> malformedRequests(const Peer &peer, int count, quint32 seed)
{
    std::mt19937 random(seed);
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "m" + QByteArray::number(i) + "-" + QByteArray::number(random());
        Request r = request(peer, "INVITE", id);
        // Cycles through the mutations by index, so 500 requests use cases 0 to 5 twenty times and
        // the others nineteen times.
        switch (i % 26) {
        case 0: r.remove("Via"); break;
        case 1: r.remove("Call-ID"); break;
        case 2: r.remove("CSeq"); break;
        case 3: r.replace("CSeq", "x INVITE"); break;
        // Wrong twice over: the number does not fit into 32 bits, and the method differs from the
        // one in the request line.
        case 4: r.replace("CSeq", "4294967296999 BYE"); break;
        // These three lengths promise more than the body holds, go below zero, and cut the body
        // short after 3 bytes.
        case 5: r.contentLength = "99999"; break;
        case 6: r.contentLength = "-5"; break;
        case 7: r.contentLength = "3"; break;
        // With the other headers and the body, 60000 bytes stay below the 65507 that a UDP
        // datagram over IPv4 can carry; a larger one could not be sent at all.
        case 8: r.headers << "Subject: " + filler(random, 60000); break;
        case 9: r.body = kSdp + "a=" + filler(random, 60000) + "\r\n"; break;
        case 10: r.body = "v=0\r\nm=audio abc RTP/AVP x y z\r\nc=IN IP4 999.1.1.1\r\nm=\r\na=rtpmap:\r\n"; break;
        case 11:
            r.body = kSdp;
            for (int m = 0; m < 1500; ++m)
                r.body += "m=audio " + QByteArray::number(m) + " RTP/AVP 0\r\n";
            break;
        case 12: r.body = filler(random, 800).replace('a', '\0'); break;
        // The CSeq follows the method, so the unknown method is what the phone has to deal with,
        // not a mismatch between the two.
        case 13: r.method = "FROBNICATE"; r.replace("CSeq", "1 FROBNICATE"); break;
        case 14: r.uri = ""; r.version = ""; break;
        case 15: r.version = "SIP/3.0"; break;
        case 16: r.headers << "This header has no colon" << ":" << "::::"; break;
        case 17:
            // Prepending puts these above the real Via, so the topmost one ends up as v = 499,
            // with address 10.0.0.249.
            for (int v = 0; v < 500; ++v)
                r.headers.prepend("Via: SIP/2.0/UDP 10.0.0." + QByteArray::number(v % 250) + ":5060;branch=z9hG4bK" + QByteArray::number(v));
            break;
        case 18: r.replace("From", "\"Bob <sip:bob@127.0.0.1;tag=" + id); break;
        case 19: r.replace("To", "<sip:@@@:99999999;;;=>"); break;
        case 20: {
            static const char binary[] = "\"\xff\xfe\xc0\x80\0\x01\" <sip:x\0y@127.0.0.1>;tag=";
            // The length is passed explicitly because the text contains zero bytes, where a plain
            // C string would end; the 1 taken off is the terminator.
            r.replace("From", QByteArray(binary, sizeof binary - 1) + id);
            break;
        }
        case 21: r.uri = "sip:" + filler(random, 20000) + "@127.0.0.1"; break;
        case 22: r.replace("Max-Forwards", "-1"); break;
        case 23:
            r.replace("Content-Type", "multipart/mixed;boundary=\"x\"");
            // The closing line names boundary y while the header declared x, so the part is never
            // ended.
            r.body = "--x\r\nContent-Type: application/sdp\r\n\r\n" + kSdp + "--y--";
            break;
        case 24: r.uri = "http://127.0.0.1/" + filler(random, 50); break;
        case 25:
            r.method = QList<QByteArray>{"MESSAGE", "INFO", "UPDATE", "PRACK", "SUBSCRIBE", "REFER"}[random() % 6];
            r.replace("CSeq", "1 " + r.method);
            r.headers << "Event: " + filler(random, 10) << "Refer-To: <sip:x@127.0.0.1>";
            break;
        }
        out << r.bytes();
    }
    return out;
}

QList<QByteArray> outOfDialogRequests(const Peer &peer, int count)
{
    const QList<QByteArray> methods{"BYE", "CANCEL", "ACK", "NOTIFY"};
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        const QByteArray method = methods[i % methods.size()];
        Request r = request(peer, method, "o" + QByteArray::number(i));
        // A tag in To claims that a dialog already exists, which sets these apart from a first
        // request. CANCEL and ACK also carry ids that belong to no INVITE sent here.
        r.replace("To", "<" + r.uri + ">;tag=nosuchdialog" + QByteArray::number(i));
        if (method == "NOTIFY") {
            r.headers << "Event: message-summary" << "Subscription-State: active;expires=3600"
                      << "Content-Type: application/simple-message-summary";
            r.body = "Messages-Waiting: yes\r\nVoice-Message: 9/9\r\n";
        }
        out << r.bytes();
    }
    return out;
}

QList<QByteArray> inviteStorm(const Peer &peer, int callers)
{
    QList<QByteArray> out;
    for (int i = 0; i < callers; ++i)
        out << request(peer, "INVITE", "s" + QByteArray::number(i), "storm" + QByteArray::number(i)).bytes();
    return out;
}

QList<QByteArray> inviteStormCancels(const Peer &peer, int callers)
{
    QList<QByteArray> out;
    for (int i = 0; i < callers; ++i) {
        // Uses the same ids and caller names as inviteStorm(), since a CANCEL is matched to its
        // INVITE by them: caller 7 has branch z9hG4bK-s7 and Call-ID hostile-s7 in both. Call it
        // with the same peer and no more callers than the storm had.
        Request r = request(peer, "CANCEL", "s" + QByteArray::number(i), "storm" + QByteArray::number(i));
        r.headers.removeIf([](const QByteArray &h) { return h.startsWith("Contact:"); });
        out << r.bytes();
    }
    return out;
}

QList<QByteArray> registerResponses(const Peer &peer, int count, quint32 seed)
{
    std::mt19937 random(seed);
    const QList<QByteArray> statuses{"200 OK", "401 Unauthorized", "403 Forbidden", "500 Server Error"};
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        const QByteArray user = peer.phoneUser.toUtf8();
        const QByteArray local = "127.0.0.1:" + QByteArray::number(peer.phonePort);
        QByteArray text = "SIP/2.0 " + statuses[i % statuses.size()] + "\r\n"
                          "Via: SIP/2.0/UDP " + local + ";branch=z9hG4bK" + QByteArray::number(random()) + ";rport\r\n"
                          "From: <sip:" + user + "@127.0.0.1>;tag=" + QByteArray::number(random()) + "\r\n"
                          "To: <sip:" + user + "@127.0.0.1>;tag=r" + QByteArray::number(i) + "\r\n"
                          "Call-ID: stray-" + QByteArray::number(random()) + "\r\n"
                          "CSeq: " + QByteArray::number(i + 1) + " REGISTER\r\n"
                          "Contact: <sip:" + user + "@" + local + ">;expires=3600\r\n";
        // Index 1 is the 401 status, which needs a challenge to look complete.
        if (i % statuses.size() == 1)
            text += "WWW-Authenticate: Digest realm=\"evil\", nonce=\"" + QByteArray::number(random()) + "\", qop=\"auth\"\r\n";
        out << text + "Content-Length: 0\r\n\r\n";
    }
    return out;
}

QList<QByteArray> randomDatagrams(int count, quint32 seed)
{
    std::mt19937 random(seed);
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        QByteArray bytes(int(1 + random() % 1400), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random());
        out << bytes;
    }
    return out;
}

int send(const Peer &peer, const QList<QByteArray> &datagrams, int burst)
{
    QUdpSocket socket;
    // Sending from localPort makes the source agree with the Via and Contact that request() wrote.
    // If the port is taken, nothing is sent and the result is 0.
    if (!socket.bind(QHostAddress::LocalHost, peer.localPort))
        return 0;
    int sent = 0;
    for (const QByteArray &datagram : datagrams) {
        if (socket.writeDatagram(datagram, QHostAddress::LocalHost, peer.phonePort) == datagram.size())
            ++sent;
        // Pauses after each full burst so that the phone can empty its receive buffer; burst must
        // not be 0, as it is the divisor.
        if (sent % burst == 0)
            QThread::msleep(20);
    }
    return sent;
}

int barrage(const Peer &peer)
{
    int sent = send(peer, malformedRequests(peer, 500, 15));
    sent += send(peer, outOfDialogRequests(peer, 100));
    sent += send(peer, inviteStorm(peer, 50));
    // Gives the phone time to take up the calls before their CANCELs arrive. When each datagram
    // goes out, the total is 500 + 100 + 50 + 50 + 200 + 200 = 1100.
    QThread::msleep(1000);
    sent += send(peer, inviteStormCancels(peer, 50));
    sent += send(peer, registerResponses(peer, 200, 15));
    sent += send(peer, randomDatagrams(200, 15));
    return sent;
}

}  // namespace HostileSip
