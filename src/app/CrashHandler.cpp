#include "app/CrashHandler.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared beforehand: a signal handler
// must not allocate.
char logDir[4096];
char programPath[4096];
std::time_t startTime = 0;
std::atomic<bool> engineRunning{false};

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::time_t kMinUptimeForRestart = 10;

void writeText(int fd, const char *text)
{
    if (write(fd, text, std::strlen(text)) < 0)
        return;
}

void writeReport(int signal, std::time_t now)
{
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    char path[4200];
    std::snprintf(path, sizeof path, "%sdump%s.dmp", logDir, stamp);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[256];
    std::snprintf(line, sizeof line, "signal: %d (%s)\n", signal, sigdescr_np(signal));
    writeText(fd, line);
    std::strftime(line, sizeof line, "time: %Y-%m-%d %H:%M:%S\n", &local);
    writeText(fd, line);
    writeText(fd, "backtrace:\n");
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
    close(fd);
}

// The new instance waits until this one is gone, so that it does not find
// it still holding the single-instance socket.
void restartProgram()
{
    const pid_t parent = getpid();
    if (fork() != 0)
        return;
    // Nothing of the crashed instance goes on: not its instance socket, which
    // would take a second start's request and never answer, nor its SIP
    // and media sockets, which the new instance binds again. Only the
    // standard streams stay.
    if (close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 4096; ++fd)
            close(fd);
    for (int i = 0; i < 300 && getppid() == parent; ++i)
        usleep(10000);
    char *const argv[] = {programPath, nullptr};
    execv(programPath, argv);
    _exit(127);
}

void onFatalSignal(int signal)
{
    const std::time_t now = std::time(nullptr);
    writeReport(signal, now);
    if (engineRunning && now - startTime > kMinUptimeForRestart) {
        restartProgram();
        _exit(1);
    }
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void copyPath(char *target, std::size_t size, const QString &source)
{
    std::snprintf(target, size, "%s", source.toLocal8Bit().constData());
}

}  // namespace

void CrashHandler::install(const QString &logDirectory, const QString &program, const QDateTime &start)
{
    copyPath(logDir, sizeof logDir, logDirectory);
    copyPath(programPath, sizeof programPath, program);
    startTime = start.toSecsSinceEpoch();

    // Backtraces load their unwinder on first use; do that now, not in the handler.
    void *frame;
    backtrace(&frame, 1);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
}

void CrashHandler::setEngineRunning(bool running)
{
    engineRunning = running;
}
