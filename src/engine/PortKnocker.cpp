/*
 * Sends a UDP datagram to a list of ports in order, then runs a continuation. An IPv4 literal or
 * an empty port list is handled before knock() returns; a host name goes through a background
 * lookup whose id marks the one knock that is waiting.
 */
#include "engine/PortKnocker.h"

#include "app/Log.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>

#include <algorithm>

namespace {

// From one socket, so the firewall sees every knock come from the same port.
void send(const QString &host, const QList<quint16> &ports, const QList<QHostAddress> &addresses)
{
    const auto ipv4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress &address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    if (ipv4 == addresses.end()) {
        Log::write(3, "global", QStringLiteral("Port knocking: cannot resolve %1").arg(host));
        return;
    }
    QUdpSocket socket;
    for (const quint16 port : ports)
        socket.writeDatagram("knock", 5, *ipv4, port);
    socket.close();
}

}  // namespace

QList<quint16> parseKnockPorts(const QString &text)
{
    QList<quint16> ports;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        bool isNumber = false;
        // "7000, x, 70000, 8000" gives 7000 and 8000: x is no number and 70000 is out of range.
        const int port = piece.trimmed().toInt(&isNumber);
        if (isNumber && port >= 1 && port <= 65535)
            ports.append(static_cast<quint16>(port));
    }
    return ports;
}

QString knockHost(const QString &portKnockerHost, const QString &server)
{
    if (!portKnockerHost.isEmpty())
        return portKnockerHost;
    return server.section(QLatin1Char(':'), 0, 0);
}

void PortKnocker::knock(const QString &host, const QList<quint16> &ports, std::function<void()> then)
{
    // Only one knock waits at a time: a new one discards the earlier one together with its
    // continuation.
    cancel();
    const QHostAddress literal(host);
    if (ports.isEmpty() || literal.protocol() == QAbstractSocket::IPv4Protocol) {
        if (!ports.isEmpty())
            send(host, ports, {literal});
        if (then)
            then();
        return;
    }
    // The context object drops the answer of a lookup that outlives us.
    lookupId_ = QHostInfo::lookupHost(host, this, [this, host, ports, then](const QHostInfo &info) {
        if (info.lookupId() != lookupId_)
            return;
        // Cleared before the continuation runs, so that it can start another knock without its id
        // being overwritten here.
        lookupId_ = -1;
        send(host, ports, info.addresses());
        if (then)
            then();
    });
}

void PortKnocker::cancel()
{
    if (lookupId_ == -1)
        return;
    QHostInfo::abortHostLookup(lookupId_);
    // An answer that still arrives no longer matches the id and is ignored.
    lookupId_ = -1;
}
