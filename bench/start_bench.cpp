// Time from starting the program to the first paint of its main window,
// in a fresh portable folder: once without history, once with a full one,
// on an Xvfb desktop of the bench's own with a window manager and a session
// bus (the offscreen platform hides waits that only X11 brings). The
// program prints "painted" and ends when BRISAVOZ_EXIT_AT_FIRST_PAINT is
// set. Run by hand: build/bench/start_bench

#include "HistoryFile.h"
#include "Measure.h"
#include "Median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 11;

// A portable install: the program beside its settings file.
struct PortableFolder {
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("brisavoz"));

    PortableFolder() { QFile::link(QStringLiteral(BRISAVOZ_PROGRAM), program); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("brisavoz.ini")); }
};

// Milliseconds to "painted"; negative when the program did not paint.
double timeToFirstPaint(const Desktop &desktop, const PortableFolder &folder)
{
    QProcess program;
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("BRISAVOZ_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.dir.path());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.dir.path());
    program.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    program.start(folder.program, {});
    while (program.waitForReadyRead(10000)) {
        if (program.readAllStandardOutput().contains("painted")) {
            const qint64 elapsed = timer.nsecsElapsed();
            program.waitForFinished(10000);
            return double(elapsed);
        }
    }
    program.kill();
    program.waitForFinished();
    return -1;
}

void measure(const char *what, const Desktop &desktop, const PortableFolder &folder)
{
    std::vector<qint64> times;
    for (int run = 0; run < kRuns; ++run) {
        const double time = timeToFirstPaint(desktop, folder);
        if (time < 0) {
            std::printf("%s: the program did not paint\n", what);
            return;
        }
        times.push_back(qint64(time));
    }
    std::printf("%s: %.1f ms (median of %d starts)\n", what, medianMs(times), kRuns);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Desktop desktop;
    MessageBus sessionBus;
    if (!useOwnDesktop(desktop, sessionBus))
        return 1;
    PortableFolder empty;
    measure("start to first paint, no history", desktop, empty);
    PortableFolder full;
    writeFullHistory(full.settingsPath());
    measure("start to first paint, 1000 history slots", desktop, full);
    return 0;
}
