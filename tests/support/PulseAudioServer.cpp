/*
 * Runs a pulseaudio daemon cut off from the user's session, with its socket, settings and log in a
 * temporary folder. start() writes the startup script and waits until pactl gets an answer; after
 * that, changes and queries go through pactl(), which runs one short process per call and blocks
 * until it ends. Null sinks and sources are modules: m_modules maps a key such as "sink:speaker"
 * to the index the daemon gave, which is needed to unload them again. The indexes are valid for
 * one run only, so start() clears them.
 */
#include "PulseAudioServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>

namespace {

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // A short write counts as a failure, so the daemon is not started on a partial script.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

PulseAudioServer::PulseAudioServer()
    : m_dir(QDir::tempPath() + QLatin1String("/brisavoz-pulse-XXXXXX"))
{
    m_process.setProgram(QStringLiteral("pulseaudio"));
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // If the test program dies, the daemon goes too.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });

    // Nothing from the user's session: own home, runtime and state folders,
    // and a D-Bus address that leads nowhere, so that no dbus-daemon is
    // started on our behalf (it would outlive the test).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These could lead the daemon or pactl to the user's own display, server, devices or settings.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "PULSE_SINK",
                             "PULSE_SOURCE", "XDG_CONFIG_HOME"})
        environment.remove(QLatin1String(name));
    const QString noBus = QLatin1String("unix:path=") + path(QStringLiteral("no-bus"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), noBus);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), noBus);
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), path(QStringLiteral("state")));
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), path(QStringLiteral("client.conf")));
    environment.insert(QStringLiteral("PULSE_COOKIE"), path(QStringLiteral("cookie")));
    // Kept for pactl(), which has to run with the same folders and client settings as the daemon.
    m_environment = environment;
    m_process.setProcessEnvironment(environment);
}

PulseAudioServer::~PulseAudioServer()
{
    stop();
}

QString PulseAudioServer::path(const QString &name) const
{
    return m_dir.filePath(name);
}

QString PulseAudioServer::serverAddress() const
{
    // For example unix:/tmp/brisavoz-pulse-ab12cd/native. start() counts the five bytes of "unix:"
    // in its limit of 100, so the path itself may have 95.
    return QLatin1String("unix:") + path(QStringLiteral("native"));
}

QProcessEnvironment PulseAudioServer::clientEnvironment() const
{
    // Holds just the three variables that lead a client here. They are meant to be added to a
    // program's environment: set alone on a QProcess, they would take the place of inherited ones
    // such as HOME.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), path(QStringLiteral("client.conf")));
    environment.insert(QStringLiteral("PULSE_COOKIE"), path(QStringLiteral("cookie")));
    return environment;
}

QString PulseAudioServer::log() const
{
    QFile file(path(QStringLiteral("pulseaudio.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool PulseAudioServer::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool PulseAudioServer::start()
{
    stop();
    // The indexes belong to the daemon that gave them. If they stayed, loadModule() would refuse a
    // key whose device went away with the old daemon.
    m_modules.clear();
    // A unix socket path holds at most 107 bytes.
    if (!m_dir.isValid() || serverAddress().toLocal8Bit().size() > 100)
        return false;
    // mkpath() also succeeds for a folder that exists, so a restart passes here.
    for (const char *folder : {"home", "runtime", "state"})
        if (!QDir(m_dir.path()).mkpath(QLatin1String(folder)))
            return false;
    // No devices, only the socket; no cookie, since the folder is private.
    const QByteArray script = "load-module module-native-protocol-unix socket="
                              + path(QStringLiteral("native")).toLocal8Bit()
                              + " auth-anonymous=1 auth-cookie-enabled=0\n";
    // "autospawn = no" keeps clients from launching a daemon of their own when this one does not
    // answer.
    if (!writeFile(path(QStringLiteral("default.pa")), script)
        || !writeFile(path(QStringLiteral("client.conf")), "autospawn = no\n"))
        return false;

    // -n leaves out the default startup script, so only the one given with -F is run. An idle time
    // of -1 keeps the daemon up while no client is connected.
    m_process.setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                            QStringLiteral("--system=no"), QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                            QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                            QStringLiteral("--no-cpu-limit=yes"), QStringLiteral("--log-target=stderr"),
                            QStringLiteral("-F"), path(QStringLiteral("default.pa"))});
    m_process.setStandardOutputFile(path(QStringLiteral("pulseaudio.log")), QIODevice::Append);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;

    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // The file check is cheap and spares a pactl process while there is no socket yet. The
        // file alone proves little, as a killed daemon may leave it behind, so pactl has to get an
        // answer too.
        if (QFileInfo::exists(path(QStringLiteral("native")))
            && pactl({QStringLiteral("info")}))
            return true;
        // Serves as the pause between tries and notices a daemon that gave up, so a bad start does
        // not take the full 10 s.
        if (m_process.waitForFinished(20))
            return false;
    }
    // Only a daemon that is still running gets here, so it has to be ended before the failure is
    // reported.
    stop();
    return false;
}

void PulseAudioServer::stop()
{
    if (!isRunning())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool PulseAudioServer::pactl(const QStringList &arguments, QString *output) const
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("pactl"),
                  QStringList{QStringLiteral("-s"), serverAddress()} + arguments);
    // Also false when pactl could not be started; kill() and the second wait then have nothing to
    // do. After a timeout they end the process before its QProcess is destroyed.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // Filled in even when pactl reports an error, but left untouched after a timeout, so callers
    // go by the return value.
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    // The exit code means nothing after a crash, hence the check of the exit status before it.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PulseAudioServer::loadModule(const QString &key, const QStringList &arguments)
{
    QString index;
    // The key is checked first, so a duplicate is refused without loading a second module. On
    // success pactl prints the new index, such as "23" and a newline, which is trimmed before it
    // is stored.
    if (m_modules.contains(key) || !pactl(QStringList{QStringLiteral("load-module")} + arguments, &index))
        return false;
    m_modules.insert(key, index.trimmed());
    return true;
}

bool PulseAudioServer::unloadModule(const QString &key)
{
    // An unknown key gives an empty index and fails without calling pactl. When pactl fails, the
    // entry stays, so the removal can be tried again.
    const QString index = m_modules.value(key);
    if (index.isEmpty() || !pactl({QStringLiteral("unload-module"), index}))
        return false;
    m_modules.remove(key);
    return true;
}

// Quotes keep a description's spaces inside one module argument.
static bool plainName(const QString &name, const QString &description)
{
    // A space in the name would split the module argument. Either kind of quote in the description
    // would end its quoting early. An empty description is accepted.
    return !name.isEmpty() && !name.contains(QLatin1Char(' '))
           && !description.contains(QLatin1Char('"')) && !description.contains(QLatin1Char('\''));
}

bool PulseAudioServer::addNullSink(const QString &name, const QString &description)
{
    // The description "Desk A" becomes sink_properties="device.description='Desk A'": the outer
    // quotes hold the argument together, the inner ones the value. The "sink:" in the key lets a
    // sink and a source share a name.
    return plainName(name, description)
           && loadModule(QLatin1String("sink:") + name,
                         {QStringLiteral("module-null-sink"), QLatin1String("sink_name=") + name,
                          QStringLiteral("sink_properties=\"device.description='%1'\"").arg(description)});
}

bool PulseAudioServer::addNullSource(const QString &name, const QString &description)
{
    // This module takes a plain description, not a property list.
    return plainName(name, description)
           && loadModule(QLatin1String("source:") + name,
                         {QStringLiteral("module-null-source"), QLatin1String("source_name=") + name,
                          QStringLiteral("description=\"%1\"").arg(description)});
}

bool PulseAudioServer::removeSink(const QString &name)
{
    // Works only for sinks added by addNullSink() since the last start(), as others have no key.
    return unloadModule(QLatin1String("sink:") + name);
}

bool PulseAudioServer::removeSource(const QString &name)
{
    return unloadModule(QLatin1String("source:") + name);
}

bool PulseAudioServer::setDefaultSink(const QString &name)
{
    // The name is not looked up in m_modules; whether it exists is for the daemon to say.
    return pactl({QStringLiteral("set-default-sink"), name});
}

bool PulseAudioServer::setDefaultSource(const QString &name)
{
    return pactl({QStringLiteral("set-default-source"), name});
}

QStringList PulseAudioServer::names(const QString &kind) const
{
    // Lines: index, name, driver, sample spec, state; tab separated.
    QString text;
    // The result is not checked, so an empty list can also mean that pactl failed.
    pactl({QStringLiteral("list"), QStringLiteral("short"), kind}, &text);
    QStringList result;
    // Fields count from 0, so field 1 of "1, speaker, module-null-sink.c, ..." is speaker.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        result << line.section(QLatin1Char('\t'), 1, 1);
    return result;
}

QStringList PulseAudioServer::sinks() const
{
    return names(QStringLiteral("sinks"));
}

QStringList PulseAudioServer::sources() const
{
    // PulseAudio gives each sink a monitor source, so a sink "speaker" shows up here as
    // speaker.monitor, beside the null sources.
    return names(QStringLiteral("sources"));
}
