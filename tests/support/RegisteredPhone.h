#pragma once

#include "support/Kamailio.h"

#include <QProcess>
#include <QTemporaryDir>

#include <optional>

// The real program, started from a portable copy in a folder of its own on
// the offscreen platform, registered as "alice" with a private Kamailio
// (domain example.test) that also knows "bob".
class RegisteredPhone
{
public:
    static constexpr const char *kBobPassword = "bob-pw";

    explicit RegisteredPhone(const QString &programPath);
    ~RegisteredPhone();

    // Starts the server and the phone; true once the phone has registered.
    // extraSettings: more "key=value\r\n" lines for the "Settings" section.
    bool start(const QString &extraSettings = {});
    bool isRunning() const;
    Kamailio &server() { return server_; }
    // The phone's own SIP port (UDP and TCP).
    quint16 sipPort() const { return sipPort_; }
    // How often the server has accepted the phone's REGISTER so far.
    int registrations() const;

    // A second start of the program with these arguments; its exit code.
    int relay(const QStringList &arguments);
    // A request the running phone answers on its main thread without doing
    // anything; its round trip in microseconds, nothing when unanswered.
    std::optional<qint64> ping() const;

    // What the process holds now, from /proc.
    int openFiles() const;
    qint64 residentKiB() const;
    int threads() const;
    // The files in the phone's portable folder (program, settings, log ...).
    QStringList files() const;

private:
    QProcessEnvironment environment() const;
    qint64 statusValue(const QByteArray &name) const;

    QTemporaryDir home_;
    QTemporaryDir runtimeDir_;
    QString program_;
    Kamailio server_{QStringLiteral("example.test")};
    QProcess phone_;
    quint16 sipPort_ = 0;
};
