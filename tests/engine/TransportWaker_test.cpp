#include "engine/TransportWaker.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket that only a stack would read: nobody here does.
struct RawUdpSocket {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    quint16 port = 0;
    RawUdpSocket()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~RawUdpSocket() { ::close(fd); }
};

TEST(TransportWaker, DatagramOnAWatchedPortWakesTheEngine)
{
    RawUdpSocket stackSocket;
    RawUdpSocket otherSocket;
    int wakes = 0;
    TransportWaker waker;
    waker.watch({stackSocket.port}, [&] { ++wakes; });
    EXPECT_EQ(waker.watchedSockets(), 1);

    QUdpSocket peer;
    peer.writeDatagram("x", QHostAddress::LocalHost, otherSocket.port);
    QTest::qWait(100);
    EXPECT_EQ(wakes, 0);

    peer.writeDatagram("INVITE", QHostAddress::LocalHost, stackSocket.port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes > 0; }, 1000));
    // Unread data wakes again, but only at a bounded pace.
    QTest::qWait(200);
    EXPECT_LE(wakes, 20);

    waker.clear();
    EXPECT_EQ(waker.watchedSockets(), 0);
}

}  // namespace
