// The phone side by side with its peers, in one run: build/brisavoz, the
// reference SIP client linphonec (the same library, no windows) and the
// smallest Qt Widgets window, started alternately, each in a fresh HOME,
// against one Kamailio and SIPp callers on 127.0.0.1 and a private
// PulseAudio, the windows on an X server of their own with a window manager
// and a session bus.
// Prints medians and ratios of start to first paint (ours against the minimal
// window), start to REGISTER 200 (ours against linphonec), resident memory
// idle and in a call, CPU in idle seconds and in an answered call. For those
// the phone starts in the tray, where it rests between calls; it starts with
// its window shown for the paint. Run by hand through bench/peers, which
// installs linphonec first.
//
// peers_bench [rounds] [--start-only] [--program PATH]
//   rounds: 3 by default; --start-only: the start times only (no idle, no
//   call); --program: another build of the phone (the engine module beside it).

#include "Measure.h"
#include "PlayingScenario.h"
#include "support/FreePort.h"
#include "support/Kamailio.h"
#include "support/ProgramCopy.h"
#include "support/Sipp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int kIdleSeconds = 30;
constexpr int kSettleMs = 5000;    // after the registration, before the idle measure
constexpr int kCallSeconds = 20;   // SIPp holds the call this long
constexpr int kCallMeasureMs = 15000;
constexpr int kAnswerWaitMs = 2000;

const char *kDomain = "example.test";

// Everything a process has run on the CPU so far, in nanoseconds, summed
// over its threads.
qint64 cpuNs(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// New lines of Kamailio's log, looked at every millisecond.
class LogTail {
public:
    explicit LogTail(const Kamailio &server)
        : file_(QFileInfo(server.configPath()).dir().filePath(QStringLiteral("kamailio.log")))
    {
        offset_ = QFileInfo(file_).size();
    }

    // Waits until `text` appears after what was read so far.
    bool waitFor(const QByteArray &text, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QFile file(file_);
            if (file.open(QIODevice::ReadOnly) && file.size() > offset_) {
                file.seek(offset_);
                seen_ += file.readAll();
                offset_ = file.pos();
                const qsizetype at = seen_.indexOf(text);
                if (at >= 0) {
                    seen_.remove(0, at + text.size());
                    return true;
                }
            }
            QThread::usleep(1000);
        }
        return false;
    }

private:
    QString file_;
    qint64 offset_ = 0;
    QByteArray seen_;
};

QProcessEnvironment freshEnvironment(const Desktop &desktop, const QString &home)
{
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    // No update check leaves the machine.
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:9"));
    return environment;
}

// Milliseconds from the start to "painted" on the program's output.
std::optional<double> timeToPaint(const QString &program, const QProcessEnvironment &environment)
{
    QProcess process;
    QProcessEnvironment withExit = environment;
    withExit.insert(QStringLiteral("BRISAVOZ_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    process.setProcessEnvironment(withExit);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    std::optional<double> painted;
    while (!painted && process.waitForReadyRead(10000)) {
        if (process.readAllStandardOutput().contains("painted"))
            painted = double(timer.nsecsElapsed()) / 1e6;
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return painted;
}

// A portable copy of the phone registering as alice, answering every call.
void preparePhone(const QString &folder, const QString &program, const Kamailio &server, quint16 sipPort)
{
    copyProgram(program, folder);
    const QString settings =
        QStringLiteral("[Settings]\r\nsourcePort=%1\r\naccountId=1\r\naudioCodecs=PCMA/8000/1 PCMU/8000/1\r\n"
                       "singleMode=0\r\nautoAnswer=all\r\n"
                       "[Account1]\r\nlabel=Alice\r\nserver=%2\r\nproxy=%2\r\ndomain=%3\r\n"
                       "username=alice\r\npassword=alice-pw\r\n")
            .arg(sipPort)
            .arg(server.address(), QLatin1String(kDomain));
    QFile file(folder + QStringLiteral("/brisavoz.ini"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("\xFF\xFE", 2)
                   + QByteArray(reinterpret_cast<const char *>(settings.utf16()), settings.size() * 2));
}

// linphonec's own configuration file: registering as bob, answering every call.
QString prepareLinphonec(const QString &home, const Kamailio &server, quint16 sipPort)
{
    // Without its data folder the library never comes up.
    QDir().mkpath(home + QStringLiteral("/.local/share/linphone"));
    const QString path = home + QStringLiteral("/.linphonerc");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("[sip]\nsip_port=%1\nsip_tcp_port=-1\nsip_tls_port=-1\ndefault_proxy=0\n"
                                  "[rtp]\naudio_rtp_port=%4\n"
                                  "[proxy_0]\nreg_proxy=<sip:%2;transport=udp>\nreg_identity=sip:bob@%3\n"
                                  "reg_expires=3600\nreg_sendregister=1\npublish=0\n"
                                  "[auth_info_0]\nusername=bob\nuserid=bob\npasswd=bob-pw\nrealm=%3\ndomain=%3\n")
                       .arg(sipPort)
                       .arg(server.address(), QLatin1String(kDomain))
                       .arg(freeUdpPort())
                       .toUtf8());
    return path;
}

void pause(int ms)
{
    QThread::msleep(ms);
}

using Figures = std::map<QString, std::vector<double>>;

// One registered peer from start to end: start to REGISTER 200, memory and
// CPU idle, memory and CPU in an answered call. `tag` names its figures.
bool runRegistered(const QString &tag, QProcess &process, const QString &program, const QStringList &arguments,
                   const QByteArray &registering, const QString &user, quint16 sipPort, LogTail &log,
                   bool startOnly, Figures &figures)
{
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted() || !log.waitFor(registering, 15000)) {
        std::fprintf(stderr, "%s did not register\n", qPrintable(tag));
        return false;
    }
    figures[tag + QStringLiteral(" start to REGISTER 200 (ms)")].push_back(double(timer.nsecsElapsed()) / 1e6);
    if (startOnly)
        return true;
    const qint64 pid = process.processId();

    pause(kSettleMs);
    const qint64 idleBefore = cpuNs(pid);
    pause(kIdleSeconds * 1000);
    figures[tag + QStringLiteral(" CPU idle %1 s (ms)").arg(kIdleSeconds)].push_back(double(cpuNs(pid) - idleBefore) / 1e6);
    figures[tag + QStringLiteral(" memory idle, registered (MiB)")].push_back(double(residentKiB(pid)) / 1024);

    Sipp caller(playingScenario());
    caller.setRemotePort(sipPort);
    caller.addArguments({QStringLiteral("-s"), user, QStringLiteral("-d"), QString::number(kCallSeconds * 1000)});
    if (!caller.start()) {
        std::fprintf(stderr, "SIPp did not start\n");
        return false;
    }
    pause(kAnswerWaitMs);
    const qint64 callBefore = cpuNs(pid);
    QElapsedTimer wall;
    wall.start();
    pause(kCallMeasureMs / 2);
    const qint64 callMemory = residentKiB(pid);
    pause(kCallMeasureMs / 2);
    const double callCpu = double(cpuNs(pid) - callBefore) / double(wall.nsecsElapsed()) * 100;
    if (caller.waitForFinished((kCallSeconds + 10) * 1000) != 0) {
        std::fprintf(stderr, "%s: the call failed:\n%s\n", qPrintable(tag), qPrintable(caller.errorLog().right(2000)));
        return false;
    }
    figures[tag + QStringLiteral(" memory in a call (MiB)")].push_back(double(callMemory) / 1024);
    figures[tag + QStringLiteral(" CPU in an answered call (% of one core)")].push_back(callCpu);
    return true;
}

void stop(QProcess &process, const QByteArray &quitCommand)
{
    if (quitCommand.isEmpty())
        ::kill(pid_t(process.processId()), SIGTERM);
    else
        process.write(quitCommand);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool startOnly = arguments.removeAll(QStringLiteral("--start-only")) > 0;
    QString phone = QStringLiteral(BRISAVOZ_PROGRAM);
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--program")); at >= 0 && at + 1 < arguments.size()) {
        phone = arguments.takeAt(at + 1);
        arguments.removeAt(at);
    }
    const int rounds = arguments.isEmpty() ? 3 : std::max(1, arguments.first().toInt());
    const QString linphonec = QStandardPaths::findExecutable(QStringLiteral("linphonec"));
    if (linphonec.isEmpty()) {
        std::fprintf(stderr, "linphonec is missing (Debian: linphone-cli); bench/peers installs it\n");
        return 1;
    }
    Desktop desktop;
    MessageBus sessionBus;
    if (!useOwnDesktop(desktop, sessionBus))
        return 1;
    PulseAudioServer soundServer;
    if (!useDesktopSoundServer(soundServer)) {
        std::fprintf(stderr, "PulseAudio did not start\n");
        return 1;
    }
    Kamailio server{QLatin1String(kDomain)};
    server.addUser(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    server.addUser(QStringLiteral("bob"), QStringLiteral("bob-pw"));
    if (!server.start()) {
        std::fprintf(stderr, "Kamailio did not start\n");
        return 1;
    }
    LogTail log(server);

    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        const bool oursFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            QTemporaryDir home;
            if ((turn == 0) == oursFirst) {
                const std::optional<double> painted =
                    timeToPaint(phone, freshEnvironment(desktop, home.path()));
                if (painted)
                    figures[QStringLiteral("ours start to first paint (ms)")].push_back(*painted);
            } else {
                const std::optional<double> painted =
                    timeToPaint(QStringLiteral(MINIMAL_WINDOW_PROGRAM), freshEnvironment(desktop, home.path()));
                if (painted)
                    figures[QStringLiteral("minimal Qt start to first paint (ms)")].push_back(*painted);
            }
        }
        for (int turn = 0; turn < 2; ++turn) {
            QTemporaryDir home;
            QProcess process;
            process.setProcessEnvironment(freshEnvironment(desktop, home.path()));
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            const quint16 sipPort = freeTcpUdpPort();
            bool ran = false;
            if ((turn == 0) == oursFirst) {
                const QString folder = home.filePath(QStringLiteral("phone"));
                preparePhone(folder, phone, server, sipPort);
                ran = runRegistered(QStringLiteral("ours"), process, folder + QStringLiteral("/brisavoz"),
                                    {QStringLiteral("/minimized")},
                                    "registering sip:alice@", QStringLiteral("alice"), sipPort, log, startOnly, figures);
                stop(process, {});
            } else {
                const QString rc = prepareLinphonec(home.path(), server, sipPort);
                ran = runRegistered(QStringLiteral("linphonec"), process, linphonec,
                                    {QStringLiteral("-c"), rc, QStringLiteral("-a")}, "registering sip:bob@",
                                    QStringLiteral("bob"), sipPort, log, startOnly, figures);
                stop(process, "quit\n");
            }
            if (!ran)
                return 1;
        }
    }

    std::printf("medians of %d rounds\n", rounds);
    for (const auto &[name, values] : figures)
        std::printf("  %-52s %8.1f\n", qPrintable(name), median(values));
    const auto ratio = [&](const char *what, const QString &ours, const QString &theirs) {
        const double base = median(figures[theirs]);
        std::printf("ratio %-46s %8.2f\n", what, base > 0 ? median(figures[ours]) / base : 0);
    };
    ratio("start to first paint, ours / minimal Qt", QStringLiteral("ours start to first paint (ms)"),
          QStringLiteral("minimal Qt start to first paint (ms)"));
    ratio("start to REGISTER 200, ours / linphonec", QStringLiteral("ours start to REGISTER 200 (ms)"),
          QStringLiteral("linphonec start to REGISTER 200 (ms)"));
    ratio("memory idle, ours / linphonec", QStringLiteral("ours memory idle, registered (MiB)"),
          QStringLiteral("linphonec memory idle, registered (MiB)"));
    ratio("memory in a call, ours / linphonec", QStringLiteral("ours memory in a call (MiB)"),
          QStringLiteral("linphonec memory in a call (MiB)"));
    ratio("CPU idle, ours / linphonec", QStringLiteral("ours CPU idle %1 s (ms)").arg(kIdleSeconds),
          QStringLiteral("linphonec CPU idle %1 s (ms)").arg(kIdleSeconds));
    ratio("CPU in a call, ours / linphonec", QStringLiteral("ours CPU in an answered call (% of one core)"),
          QStringLiteral("linphonec CPU in an answered call (% of one core)"));
    return 0;
}
