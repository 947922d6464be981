#pragma once

#include "support/PulseAudioServer.h"

#include <QEventLoop>
#include <QProcessEnvironment>
#include <QTimer>

#include <sys/resource.h>

// The CPU time (user and system) this process has used, in milliseconds.
inline double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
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
