#pragma once

#include "support/Desktop.h"
#include "support/MessageBus.h"
#include "support/PulseAudioServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>

// The CPU time (user and system) this process has used, in milliseconds.
inline double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The CPU time each thread of this process has used so far, in
// milliseconds, by thread id, with the thread's name ("main" for the main
// thread; unnamed threads carry the program's name).
inline std::map<int, std::pair<QString, double>> threadCpuMs()
{
    std::map<int, std::pair<QString, double>> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        QFile time(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (name.open(QIODevice::ReadOnly) && time.open(QIODevice::ReadOnly))
            threads[task.toInt()] = {task.toInt() == getpid() ? QStringLiteral("main")
                                                              : QString::fromUtf8(name.readAll().trimmed()),
                                     time.readAll().split(' ').value(0).toDouble() / 1e6};
    }
    return threads;
}

// What a process (0: this one) holds in memory now, from /proc.
inline qint64 residentKiB(qint64 pid = 0)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Runs `loop` for at most `ms`; something else may end it sooner.
inline void runFor(QEventLoop &loop, int ms)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(ms);
    loop.exec();
}

// A desktop has a sound server; without one the library keeps looking for
// it. Starts one with a null speaker and microphone and points this process
// at it; false when it did not start.
inline bool useDesktopSoundServer(PulseAudioServer &server)
{
    if (!server.start() || !server.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers"))
        || !server.addNullSource(QStringLiteral("microphone"), QStringLiteral("Microphone")))
        return false;
    const QProcessEnvironment environment = server.clientEnvironment();
    for (const QString &name : environment.keys())
        qputenv(name.toLocal8Bit(), environment.value(name).toLocal8Bit());
    return true;
}

// A bench's usual start: the library must leave the user's own folders and
// sound devices alone, so HOME moves to the bench's folder and a private
// sound server stands in. False, with a message, when it did not start.
inline bool useOwnHomeAndSoundServer(const QTemporaryDir &home, PulseAudioServer &server)
{
    qputenv("HOME", home.path().toUtf8());
    if (useDesktopSoundServer(server))
        return true;
    std::fprintf(stderr, "PulseAudio did not start\n");
    return false;
}

// An Xvfb desktop of the bench's own, with a window manager and a session
// bus (without one the phone would try to start it), for the programs it
// starts. False, with a message, when it did not come up.
inline bool useOwnDesktop(Desktop &desktop, const MessageBus &sessionBus)
{
    if (!desktop.start() || !sessionBus.isUp()) {
        std::fprintf(stderr, "Xvfb, openbox or dbus-daemon did not start\n");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.address().toUtf8());
    return true;
}
