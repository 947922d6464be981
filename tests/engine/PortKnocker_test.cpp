/*
 * Checks the reading of the port list, the choice of the host to knock on, and the knocking
 * itself. The first two are plain functions tested by tables. The knocking tests bind real UDP
 * sockets on the loopback address, pass their ports to a PortKnocker and look at the datagrams
 * that arrive. One of them uses a name that cannot resolve and expects a log line in place of a
 * datagram.
 */
#include "engine/PortKnocker.h"

#include "app/Log.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct PortsCase {
    const char *text;
    QList<quint16> ports;
};

class KnockPorts : public testing::TestWithParam<PortsCase>
{
};

TEST_P(KnockPorts, NumbersFrom1To65535InOrder)
{
    EXPECT_EQ(parseKnockPorts(QString::fromLatin1(GetParam().text)), GetParam().ports);
}

// Entries that are not whole numbers from 1 to 65535 are dropped without spoiling the rest:
// "0,1,65535,65536,-5" leaves 1 and 65535. Spaces around a number are fine but not inside it, and
// order and duplicates are kept because a knock is a sequence.
INSTANTIATE_TEST_SUITE_P(Table, KnockPorts,
                         testing::Values(PortsCase{"1000, 2000, word, 70000", {1000, 2000}},
                                         PortsCase{" 3000 ,1000,2000 ", {3000, 1000, 2000}},
                                         PortsCase{"0,1,65535,65536,-5", {1, 65535}},
                                         PortsCase{"1000,,1000", {1000, 1000}}, PortsCase{"10 00,12a", {}},
                                         PortsCase{"", {}}));

struct HostCase {
    const char *configured, *server, *host;
};

class KnockHost : public testing::TestWithParam<HostCase>
{
};

TEST_P(KnockHost, ConfiguredElseServerWithoutPort)
{
    EXPECT_EQ(knockHost(QString::fromLatin1(GetParam().configured), QString::fromLatin1(GetParam().server)),
              GetParam().host);
}

// A port is cut from the server address only when that address is used, so an empty setting with
// "sip.example.com:5080" gives "sip.example.com". With both empty the host is empty.
INSTANTIATE_TEST_SUITE_P(Table, KnockHost,
                         testing::Values(HostCase{"fw.example.com", "sip.example.com:5080", "fw.example.com"},
                                         HostCase{"", "sip.example.com:5080", "sip.example.com"},
                                         HostCase{"", "sip.example.com", "sip.example.com"},
                                         HostCase{"", "", ""}));

// A firewall stand-in: one socket per port, each keeping what it received.
class Firewall
{
public:
    explicit Firewall(int count)
    {
        for (int n = 0; n < count; ++n) {
            auto socket = std::make_unique<QUdpSocket>();
            // Port 0 lets the system pick a free port, which port() reports later. ASSERT returns
            // from its function and cannot be used in a constructor, hence EXPECT.
            EXPECT_TRUE(socket->bind(QHostAddress::LocalHost, 0));
            sockets_.push_back(std::move(socket));
        }
    }

    quint16 port(int n) const { return sockets_[n]->localPort(); }

    // Takes the datagrams out of the socket, so a second call returns only what has come since.
    QList<QByteArray> received(int n)
    {
        QList<QByteArray> datagrams;
        while (sockets_[n]->hasPendingDatagrams())
            datagrams.append(sockets_[n]->receiveDatagram().data());
        return datagrams;
    }

    bool waitForDatagram(int n)
    {
        // The queue is checked first, so a datagram that is already there needs no wait.
        return sockets_[n]->hasPendingDatagrams() || sockets_[n]->waitForReadyRead(5000);
    }

private:
    // Held by pointer because a QUdpSocket can be neither copied nor moved.
    std::vector<std::unique_ptr<QUdpSocket>> sockets_;
};

TEST(PortKnocker, KnocksOnTheListedPortsOnly)
{
    Firewall firewall(2);
    const QString ports = QStringLiteral("%1, %2, word, 70000").arg(firewall.port(0)).arg(firewall.port(1));
    PortKnocker knocker;
    knocker.knock(QStringLiteral("127.0.0.1"), parseKnockPorts(ports));
    // Both waits come before the reads, since received does not wait for anything.
    ASSERT_TRUE(firewall.waitForDatagram(0));
    ASSERT_TRUE(firewall.waitForDatagram(1));
    EXPECT_EQ(firewall.received(0), QList<QByteArray>{"knock"});
    EXPECT_EQ(firewall.received(1), QList<QByteArray>{"knock"});
}

TEST(PortKnocker, ResolvesNamesInTheBackground)
{
    Firewall firewall(1);
    PortKnocker knocker;
    knocker.knock(QStringLiteral("localhost"), {firewall.port(0)});
    // The wait keeps the event loop running while the name is resolved. Each poll empties the
    // socket, so the knock must be the only datagram in the poll that finds it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return firewall.received(0) == QList<QByteArray>{"knock"}; }, 5000));
}

TEST(PortKnocker, UnresolvableHostSendsNothing)
{
    Firewall firewall(1);
    QStringList logged;
    // The sink writes to a local list, so it has to be removed before the test returns.
    Log::setSink([&](int level, const char *sender, const QString &text) {
        logged.append(QStringLiteral("%1 %2 %3").arg(level).arg(QString::fromLatin1(sender), text));
    });
    PortKnocker knocker;
    // The top-level domain "invalid" is reserved and never resolves.
    knocker.knock(QStringLiteral("no-such-host.invalid"), {firewall.port(0)});
    // EXPECT lets the test go on after a timeout, so the sink is still removed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logged.isEmpty(); }, 10000));
    Log::setSink({});
    EXPECT_EQ(logged,
              QStringList(QStringLiteral("3 global Port knocking: cannot resolve no-such-host.invalid")));
    EXPECT_EQ(firewall.received(0), QList<QByteArray>());
}

}  // namespace
