#pragma once

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private PulseAudio daemon with no devices of its own, reached through a
// unix socket in a temporary folder (anonymous access, no cookie, no D-Bus).
// Tests add null sinks and sources as stand-ins for sound cards, and point
// the program under test at serverAddress() (PULSE_SERVER).
// Works as root too: PulseAudio only warns there.
class PulseAudioServer
{
public:
    PulseAudioServer();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    // Starts the daemon and waits, at most 10 s, until it answers.
    bool start();
    void stop();
    bool isRunning() const;

    // "unix:<folder>/native", the value for PULSE_SERVER.
    QString serverAddress() const;
    // What a client process needs: PULSE_SERVER; a client.conf that turns off
    // autospawn, so a client never starts a daemon of its own; PULSE_COOKIE,
    // so a client writes its (unused) cookie here and not in the real $HOME.
    QProcessEnvironment clientEnvironment() const;

    // Device names are PulseAudio names (no spaces); a description must not
    // contain quotes.
    bool addNullSink(const QString &name, const QString &description);
    bool addNullSource(const QString &name, const QString &description);
    bool removeSink(const QString &name);
    bool removeSource(const QString &name);
    bool setDefaultSink(const QString &name);
    bool setDefaultSource(const QString &name);
    // Names from "pactl list short sinks" / "sources" (sources include the
    // sinks' monitors).
    QStringList sinks() const;
    QStringList sources() const;

    // Runs pactl against this server; true when it succeeded.
    bool pactl(const QStringList &arguments, QString *output = nullptr) const;
    QString log() const;

private:
    QString path(const QString &name) const;
    bool loadModule(const QString &key, const QStringList &arguments);
    bool unloadModule(const QString &key);
    QStringList names(const QString &kind) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    QProcessEnvironment m_environment;
    QMap<QString, QString> m_modules; // "sink:<name>" -> module index
};
