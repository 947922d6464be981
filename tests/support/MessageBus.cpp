/*
 * Starts a dbus-daemon with its socket in a temporary folder and takes the address that it prints;
 * the address stays empty when nothing came within 5 s.
 */
#include "support/MessageBus.h"

#include <csignal>
#include <sys/prctl.h>

MessageBus::MessageBus()
{
    process_.setProgram(QStringLiteral("dbus-daemon"));
    process_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address"), QStringLiteral("--address=unix:dir=") + dir_.path()});
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start();
    if (process_.waitForReadyRead(5000))
        address_ = QString::fromLatin1(process_.readLine()).trimmed();
}

MessageBus::~MessageBus()
{
    // Qt keeps connections by name for the whole process, so they are dropped before the daemon
    // ends.
    for (const QString &name : std::as_const(names_))
        QDBusConnection::disconnectFromBus(name);
    process_.terminate();
    process_.waitForFinished();
}

QDBusConnection MessageBus::connect(const QString &name)
{
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
}
