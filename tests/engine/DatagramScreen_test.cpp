/*
 * Checks which SIP datagrams are judged harmful, namely those whose own headers declare a
 * multipart body, and that reads of a screened socket pass over them. The table gives single
 * datagrams straight to the rule. The socket test sends the same datagrams to a screened and an
 * unscreened socket and compares what each read returns. Screening is registered per descriptor
 * and stays until clear(), so the order of those calls matters.
 */
#include "engine/DatagramScreen.h"

#include "support/StackUdpSocket.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTest>
#include <QHostAddress>
#include <QUdpSocket>

namespace {

// The first argument is one or more whole header lines without the final line break, which lets a
// case put another header before the content type. Content-Length is computed from the body, so
// the two always agree.
QByteArray invite(const QByteArray &contentType, const QByteArray &body)
{
    return "INVITE sip:alice@127.0.0.1 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-1\r\n"
           "From: <sip:m@127.0.0.1>;tag=1\r\nTo: <sip:alice@127.0.0.1>\r\nCall-ID: screen-1\r\nCSeq: 1 INVITE\r\n"
           + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

const QByteArray kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                        "m=audio 40000 RTP/AVP 0\r\n";
// Built from kSdp, which therefore has to be defined above it: globals in one source file are
// initialized in order.
const QByteArray kParts = "--x\r\nContent-Type: application/sdp\r\n\r\n" + kSdp + "\r\n--x--\r\n";

struct Case {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    QByteArray datagram;
    bool harmful;
};

class DatagramScreenRule : public testing::TestWithParam<Case> {};

TEST_P(DatagramScreenRule, JudgesTheContentTypeOfTheHeadersOnly)
{
    EXPECT_EQ(DatagramScreen::isHarmful(GetParam().datagram), GetParam().harmful);
}

// The compact header "c", odd spacing, any case and bare line feeds must all be recognised, in
// requests and responses. The word multipart in a body or in another header does not count. The
// binary case passes its length, 6, because the data starts with a zero byte and would otherwise
// be read as empty.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, DatagramScreenRule,
    testing::Values(Case{"Sdp", invite("Content-Type: application/sdp", kSdp), false},
                    Case{"Multipart", invite("Content-Type: multipart/mixed;boundary=\"x\"", kParts), true},
                    Case{"BrokenMultipart",
                         invite("Content-Type: multipart/mixed;boundary=\"x\"",
                                "--x\r\nContent-Type: application/sdp\r\n\r\n" + kSdp + "--y--"),
                         true},
                    Case{"CompactFormAnyCase", invite("c:  MultiPart/Related ; boundary=b", kParts), true},
                    Case{"MultipartResponse",
                         "SIP/2.0 200 OK\r\nContent-Type: multipart/mixed;boundary=x\r\n\r\n" + kParts, true},
                    Case{"MultipartOnlyInTheBody", invite("Content-Type: text/plain", "Content-Type: multipart/x\r\n"),
                         false},
                    Case{"OtherHeaderMentionsIt", invite("Subject: multipart/mixed\r\nContent-Type: application/sdp", kSdp),
                         false},
                    Case{"BareLineFeeds", "INVITE sip:a@b SIP/2.0\nContent-Type: multipart/mixed\n\n", true},
                    Case{"Empty", "", false},
                    Case{"Binary", QByteArray("\0\xff\n:\n\0", 6), false}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// The SIP stack reads its sockets with recvfrom(); the program's own
// recvfrom() keeps the harmful datagrams from it.
TEST(DatagramScreen, ReadsOfAScreenedSocketSkipHarmfulDatagrams)
{
    StackUdpSocket stack;
    StackUdpSocket other;
    QUdpSocket peer;
    const QByteArray harmful = invite("Content-Type: multipart/mixed;boundary=x", kParts);
    const QByteArray harmless = invite("Content-Type: application/sdp", kSdp);
    // Only this descriptor is screened. The other socket gets the same traffic and serves as the
    // control.
    DatagramScreen::screen(stack.fd);
    for (const QByteArray &datagram : {harmful, harmful, harmless, harmful}) {
        peer.writeDatagram(datagram, QHostAddress::LocalHost, stack.port);
        peer.writeDatagram(datagram, QHostAddress::LocalHost, other.port);
    }
    // Gives the datagrams time to arrive, so that the reads below find the whole sequence queued.
    QTest::qWait(50);

    // One read has to skip the two harmful datagrams in front and return the third.
    EXPECT_EQ(stack.next(), harmless);
    EXPECT_EQ(stack.next(), QByteArray());  // the last one dropped, nothing waits: no blocking either
    EXPECT_EQ(other.next(), harmful);       // not screened: read as it came

    // After this the same socket delivers a harmful datagram again.
    DatagramScreen::clear();
    peer.writeDatagram(harmful, QHostAddress::LocalHost, stack.port);
    QTest::qWait(50);
    EXPECT_EQ(stack.next(), harmful);
}

}  // namespace
