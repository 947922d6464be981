/*
 * Checks that a datagram arriving on a watched port runs the wake callback, that one sent to
 * another port does not, and that unread data repeats the wake only at a bounded pace.
 */
#include "engine/TransportWaker.h"

#include "support/StackUdpSocket.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUdpSocket>

namespace {

TEST(TransportWaker, DatagramOnAWatchedPortWakesTheEngine)
{
    StackUdpSocket stackSocket;
    StackUdpSocket otherSocket;
    int wakes = 0;
    TransportWaker waker;
    waker.watch({stackSocket.port}, [&] { ++wakes; });
    EXPECT_EQ(waker.watchedSockets(), 1);

    QUdpSocket peer;
    peer.writeDatagram("x", QHostAddress::LocalHost, otherSocket.port);
    QTest::qWait(100);
    EXPECT_EQ(wakes, 0);

    peer.writeDatagram("INVITE", QHostAddress::LocalHost, stackSocket.port);
    // Nothing here reads the datagram, so it stays pending for the pace check below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes > 0; }, 1000));
    // Unread data wakes again, but only at a bounded pace.
    QTest::qWait(200);
    EXPECT_LE(wakes, 20);

    waker.clear();
    EXPECT_EQ(waker.watchedSockets(), 0);
}

}  // namespace
