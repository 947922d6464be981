#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// `portKnockerPorts`: split at ",", trimmed; pieces that are not a port
// number from 1 to 65535 are skipped. Order is kept.
QList<quint16> parseKnockPorts(const QString &text);

// `portKnockerHost`, or when empty the account's server without its port.
QString knockHost(const QString &portKnockerHost, const QString &server);

// Opens a firewall before registering: sends "knock" over UDP to each port in
// turn, then runs `then`. Name resolution runs in the background, so knocking
// never holds up the caller; an unresolvable host sends nothing (and `then`
// still runs).
class PortKnocker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void knock(const QString &host, const QList<quint16> &ports, std::function<void()> then = {});
    // Forgets a knock still waiting for its name: it sends nothing, and its
    // `then` does not run.
    void cancel();
    bool isWaiting() const { return lookupId_ != -1; }

private:
    int lookupId_ = -1;
};
