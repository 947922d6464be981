#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A dbus-daemon of the caller's own, standing in for the session or the
// system bus; it ends with the object, or with the process that started it.
class MessageBus {
public:
    MessageBus();
    ~MessageBus();
    MessageBus(const MessageBus &) = delete;
    MessageBus &operator=(const MessageBus &) = delete;

    bool isUp() const { return !address_.isEmpty(); }
    // For DBUS_SESSION_BUS_ADDRESS of the programs that use it.
    QString address() const { return address_; }
    // Every connection is a client of its own, as two programs would be.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString address_;
    QStringList names_;
};
