#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Datagrams a broken or hostile peer throws at a phone on 127.0.0.1: they
// are built here and sent from a port of their own, without waiting for any
// answer. Every request carries a Call-ID of its own.
namespace HostileSip {

struct Peer {
    quint16 phonePort = 0;  // where the phone listens
    quint16 localPort = 0;  // the sender's port, named in Via and Contact
    QString phoneUser;      // the user part of the phone's address
};

// Malformed and oversized requests: missing or garbled headers, lengths that
// lie, huge headers and bodies, broken SDP, unknown methods and request lines.
QList<QByteArray> malformedRequests(const Peer &peer, int count, quint32 seed);
// BYE, CANCEL, ACK and NOTIFY for dialogs and transactions that do not exist.
QList<QByteArray> outOfDialogRequests(const Peer &peer, int count);
// INVITEs from `callers` different callers, then a CANCEL for each.
QList<QByteArray> inviteStorm(const Peer &peer, int callers);
QList<QByteArray> inviteStormCancels(const Peer &peer, int callers);
// Responses to REGISTER requests the phone never sent (200, 401, 403, 500).
QList<QByteArray> registerResponses(const Peer &peer, int count, quint32 seed);
// Datagrams of 1 to 1400 random bytes.
QList<QByteArray> randomDatagrams(int count, quint32 seed);

// Sends the datagrams from localPort, a short pause after every burst so
// that the phone's receive buffer is not simply overrun; the number sent.
int send(const Peer &peer, const QList<QByteArray> &datagrams, int burst = 20);

// Everything above, as a registered phone must survive it: 500 malformed
// requests, 100 out of dialog, INVITEs from 50 callers and a second later
// their CANCELs, 200 REGISTER responses, 200 random datagrams. The number sent.
int barrage(const Peer &peer);

}  // namespace HostileSip
