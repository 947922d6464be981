// The call handling as the program runs it (engine, call manager, windows on
// the offscreen platform) called from 127.0.0.1. Measures what a caller and
// the user see: INVITE to 180 Ringing at the caller, INVITE to the incoming
// call popup on screen, and the CPU the process uses for an answered G.711
// call, also by thread (main, the sound server client's, the media's, which
// carries the program's name). Run by hand:
// build/bench/call_bench [--no-echo-canceller] (the echo canceller is on by
// default, as in the program).

#include "Measure.h"
#include "PlayingScenario.h"
#include "Median.h"
#include "calls/CallManager.h"
#include "contacts/CallHistory.h"
#include "contacts/ContactLookup.h"
#include "conversation/MessagesDlg.h"
#include "engine/EngineController.h"
#include "settings/AppSettings.h"
#include "support/FreePort.h"
#include "support/Sipp.h"
#include "ui/Dialer.h"
#include "ui/MainCallWindows.h"
#include "ui/RinginDlg.h"
#include "ui/RinginPopups.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// An odd count gives medianMs() a true middle value: with 7 runs it takes index 7 / 2 = 3, the
// fourth of the sorted times.
constexpr int kRingRuns = 7;
constexpr int kIdleBeforeRingMs = 4000;  // the engine's fast pace after activity has ended
constexpr int kCallRuns = 3;
constexpr int kCallSeconds = 20;
// The per-thread window runs from 2 s to 2 + 15 = 17 s after answering. The sum has to stay below
// kCallSeconds (20 s), or the end of the call would fall into the window.
constexpr int kThreadsFromMs = 2000;
constexpr int kThreadsForMs = 15000;

qint64 nanoseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

// The calling side of one ringing call, on a thread of its own so that the
// times are the caller's: sends the INVITE, notes when the 180 arrives and
// ACKs the final response the phone gives when the call is declined.
class RingingCaller {
public:
    RingingCaller(quint16 phonePort, int run) : phonePort_(phonePort), run_(run) {}
    // A std::thread destroyed while joinable ends the program, so an early return from main()
    // waits here for run() to finish. That takes at most 10 s after the phone's last datagram, the
    // limit of the poll in run().
    ~RingingCaller()
    {
        if (thread_.joinable())
            thread_.join();
    }

    // Binds to port 0 on loopback, so the system picks a free port, which getsockname() then reads
    // back. On false no thread was started and the destructor has nothing to wait for.
    bool start()
    {
        socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
            || getsockname(socket_, reinterpret_cast<sockaddr *>(&local), &length) != 0)
            return false;
        localPort_ = ntohs(local.sin_port);
        // Started last: run() reads socket_ and localPort_ without a lock, so both must have their
        // final values before the thread exists.
        thread_ = std::thread([this] { run(); });
        return true;
    }

    bool finished() const { return finished_; }
    // Valid once finished.
    Clock::time_point sent() const { return sent_; }
    // Empty when the call ended, or the phone fell silent, without a 180; main() treats that as a
    // failed run.
    std::optional<Clock::time_point> ringing() const { return ringing_; }

private:
    QByteArray message(const QByteArray &startLine, const QByteArray &method, const QByteArray &to,
                       const QByteArray &body) const
    {
        return startLine + "\r\nVia: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(localPort_)
               + ";branch=z9hG4bK-ring-" + QByteArray::number(run_) + "\r\nMax-Forwards: 70\r\n"
               + "From: \"Bench\" <sip:bench@127.0.0.1>;tag=ring" + QByteArray::number(run_) + "\r\nTo: " + to
               + "\r\nCall-ID: ring-" + QByteArray::number(run_) + "@127.0.0.1\r\nCSeq: 1 " + method
               + "\r\nContact: <sip:bench@127.0.0.1:" + QByteArray::number(localPort_) + ">\r\n"
               + (body.isEmpty() ? QByteArray() : "Content-Type: application/sdp\r\n")
               + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    void send(const QByteArray &datagram) const
    {
        sockaddr_in phone{};
        phone.sin_family = AF_INET;
        phone.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        phone.sin_port = htons(phonePort_);
        sendto(socket_, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&phone),
               sizeof phone);
    }

    void run()
    {
        const QByteArray uri = "sip:alice@127.0.0.1:" + QByteArray::number(phonePort_);
        // Offers G.711 in both laws, the two codecs main() enables. The audio port is the SIP port
        // plus 2, say 40002 for 40000; no socket is opened there, as main() declines these calls.
        const QByteArray sdp = "v=0\r\no=bench 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                               "m=audio " + QByteArray::number(localPort_ + 2)
                               + " RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n";
        // Taken before the INVITE is put together, so both measured times include building and
        // sending it.
        sent_ = Clock::now();
        send(message("INVITE " + uri + " SIP/2.0", "INVITE", "<" + uri + ">", sdp));
        char buffer[8192];
        pollfd waiting{socket_, POLLIN, 0};
        // The 10 s limit starts anew with each datagram. Silence for that long, or a poll error,
        // ends the loop and leaves ringing_ as it stands.
        while (poll(&waiting, 1, 10000) > 0) {
            const ssize_t size = recv(socket_, buffer, sizeof buffer, 0);
            if (size <= 0)
                continue;
            const QByteArray response(buffer, size);
            const int code = sipStatusCode(response);
            // The first 180 counts; a repeated one must not move the time. Provisional responses
            // such as 100 pass without effect.
            if (code == 180 && !ringing_)
                ringing_ = Clock::now();
            if (code >= 300) {
                // To is copied from the response because it carries the tag the phone added, which
                // the INVITE did not have. Without an ACK the phone would keep repeating its final
                // response over UDP.
                send(message("ACK " + uri + " SIP/2.0", "ACK", sipHeader(response, "To"), {}));
                break;
            }
        }
        close(socket_);
        // Must stay the last step: the main thread reads sent_ and ringing_ as soon as it sees
        // this flag.
        finished_ = true;
    }

    const quint16 phonePort_;
    const int run_;
    int socket_ = -1;
    quint16 localPort_ = 0;
    std::thread thread_;
    // The one field both threads use at the same time. Its store and load also order the plain
    // fields below, which run() writes and the main thread may read once this is true.
    std::atomic<bool> finished_ = false;
    Clock::time_point sent_;
    std::optional<Clock::time_point> ringing_;
};

// Notes when the first incoming-call popup is shown.
class PopupWatch : public QObject {
public:
    // main() resets this before each call, so "first" means the first popup since the reset.
    std::optional<Clock::time_point> shown;

protected:
    // Installed on the application, so it sees the events of all its objects in the main thread;
    // the cheap type test comes before the cast. A filter runs before the widget gets the event,
    // so the time is that of the Show event, not of the finished painting.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !shown && qobject_cast<RinginDlg *>(watched))
            shown = Clock::now();
        // False lets the event go on to the popup; true would swallow it.
        return false;
    }
};

// Keeps the event loop (and with it the engine) running until `done`; looks
// seldom, so that the looking costs no CPU worth noting.
template <typename Done>
bool waitUntil(Done done, int ms)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // A change is noticed up to about 20 ms late. The ring and popup times do not suffer, as they
    // are noted where they happen, not here.
    look.start(20);
    // Asked once before waiting, so a condition that already holds costs no tick of the timer.
    if (!done())
        runFor(loop, ms);
    // runFor() does not tell a deadline from an early end, so the condition is asked again. `done`
    // must therefore give the same answer when called repeatedly.
    return done();
}

}  // namespace

// Two measurements share one running engine and one popup watch: first the declined calls for the
// ring times, then the answered SIPp calls for the CPU. A failed step returns 1 before any figure
// is printed.
int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which chooses the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PulseAudioServer soundServer;
    // Comes before the settings and the engine, so that both find the changed HOME and sound
    // server environment.
    if (!useOwnHomeAndSoundServer(dir, soundServer))
        return 1;

    AppSettings settings;
    settings.load(AppPaths::resolve(dir.filePath(QStringLiteral("brisavoz")), QString(), {}));
    // Set after load(), so that loaded values cannot replace these. Both kinds of caller send
    // straight to this port; no account is registered.
    settings.sourcePort = freeTcpUdpPort();
    settings.audioCodecs = QStringLiteral("PCMU/8000/1 PCMA/8000/1");
    settings.enableLocalAccount = true;
    settings.EC = !app.arguments().contains(QStringLiteral("--no-echo-canceller"));

    // The same parts, wired the same way, as the main window builds them.
    NoContacts contacts;
    QWidget mainWindow;
    EngineController engine(settings, [] { return qint64(0); });
    CallHistory history(settings.file());
    history.load();
    CallManager calls(settings, engine, history, contacts, false, QStringLiteral(BRISAVOZ_SOUNDS_DIR "/"));
    MessagesDlg messages(settings, calls, contacts, false);
    Dialer dialer(settings, calls);
    RinginPopups popups(settings, calls, contacts, mainWindow);
    MainCallWindows windows(&messages, &dialer, &popups, &mainWindow);
    // The windows need the call manager to be built, so it learns of them afterwards. This comes
    // before engine.start(), so no call can arrive while it has no windows.
    calls.setWindows(&windows);
    QObject::connect(&popups, &RinginPopups::declined, &calls, &CallManager::rememberHandledCall);
    if (!engine.start()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    PopupWatch popupWatch;
    app.installEventFilter(&popupWatch);
    QEventLoop idle;

    std::vector<qint64> rings;
    std::vector<qint64> popupTimes;
    for (int run = 0; run < kRingRuns; ++run) {
        runFor(idle, kIdleBeforeRingMs);
        // Without the reset the previous run's popup would end the wait at once, and its time
        // would lie before this run's INVITE.
        popupWatch.shown.reset();
        RingingCaller caller(quint16(settings.sourcePort), run);
        if (!caller.start() || !waitUntil([&] { return popupWatch.shown.has_value(); }, 10000)) {
            std::fprintf(stderr, "no incoming-call popup for the INVITE of run %d\n", run);
            return 1;
        }
        // Declining makes the phone send the final response that ends the caller's thread. The
        // wait above guarantees that a popup has been shown.
        popups.first()->decline();
        // 15 s is longer than the caller's own 10 s of patience, so with a silent phone the caller
        // gives up first and the missing 180 is reported.
        if (!waitUntil([&] { return caller.finished(); }, 15000) || !caller.ringing()) {
            std::fprintf(stderr, "no 180 Ringing\n");
            return 1;
        }
        rings.push_back(nanoseconds(*caller.ringing() - caller.sent()));
        // The popup time is noted in the main thread and the sending time in the caller's; they
        // can be subtracted because both come from the same steady clock.
        popupTimes.push_back(nanoseconds(*popupWatch.shown - caller.sent()));
    }

    std::vector<double> cpuShares;
    std::map<QString, std::vector<double>> threadShares;
    for (int run = 0; run < kCallRuns; ++run) {
        runFor(idle, kIdleBeforeRingMs);
        Sipp caller(playingScenario());
        caller.setRemotePort(quint16(settings.sourcePort));
        // SIPp takes the called user from -s and the length of the call from -d in milliseconds,
        // here 20 * 1000 = 20000.
        caller.addArguments({QStringLiteral("-s"), QStringLiteral("alice"), QStringLiteral("-d"),
                             QString::number(kCallSeconds * 1000)});
        popupWatch.shown.reset();
        if (!caller.start() || !waitUntil([&] { return popupWatch.shown.has_value(); }, 10000)) {
            std::fprintf(stderr, "no incoming-call popup for SIPp:\n%s\n", qPrintable(caller.messageLog()));
            return 1;
        }
        QElapsedTimer wall;
        wall.start();
        // Read before answer(), so the cost of setting up the call counts in the process total,
        // unlike in the per-thread figures.
        const double cpuBefore = cpuMs();
        popups.first()->answer();
        // The threads of the running call, from its third second on.
        runFor(idle, kThreadsFromMs);
        const auto threadsBefore = threadCpuMs();
        QElapsedTimer threadWall;
        threadWall.start();
        runFor(idle, kThreadsForMs);
        const auto threadsAfter = threadCpuMs();
        // Keyed by name, so threads of the same name are added up. A thread that used 100 ms
        // before and 400 ms after a window of 15000 ms adds 300 / 15000 * 100 = 2 %. Threads
        // missing from either sample are left out.
        std::map<QString, double> shares;
        for (const auto &[thread, after] : threadsAfter) {
            const auto before = threadsBefore.find(thread);
            if (before != threadsBefore.end())
                shares[after.first] += (after.second - before->second.second) / double(threadWall.elapsed()) * 100;
        }
        for (const auto &[name, share] : shares)
            threadShares[name].push_back(share);
        // Waits with the event loop running, since the phone has to handle the end of the call; a
        // blocking wait for SIPp would stop it. SIPp's exit code is 0 when its calls succeeded.
        if (!waitUntil([&] { return !caller.isRunning(); }, (kCallSeconds + 15) * 1000)
            || caller.waitForFinished(100) != 0) {
            std::fprintf(stderr, "the call failed:\n%s\n", qPrintable(caller.errorLog()));
            return 1;
        }
        // CPU time over wall time: 600 ms in 20000 ms is 3 %. Several busy threads together can
        // exceed 100 %.
        cpuShares.push_back((cpuMs() - cpuBefore) / double(wall.elapsed()) * 100);
    }
    // Percentages are sorted and indexed here because medianMs() takes whole nanoseconds and
    // divides them by 1e6.
    std::sort(cpuShares.begin(), cpuShares.end());

    std::printf("INVITE to 180 Ringing at the caller, median of %d calls: %.1f ms\n", kRingRuns, medianMs(rings));
    std::printf("INVITE to incoming-call popup shown, median of %d calls: %.1f ms\n", kRingRuns,
                medianMs(popupTimes));
    std::printf("CPU of an answered G.711 call over %d s (echo canceller %s), median of %d calls: %.2f %% of one "
                "core\n",
                kCallSeconds, settings.EC ? "on" : "off", kCallRuns, cpuShares[cpuShares.size() / 2]);
    std::printf("  by thread, median of %d calls:", kCallRuns);
    // A name enters the map together with its first value, so no list is empty and the middle
    // index is valid.
    for (auto &[name, values] : threadShares) {
        std::sort(values.begin(), values.end());
        std::printf(" %s %.2f %%;", qPrintable(name), values[values.size() / 2]);
    }
    std::printf("\n");
    return 0;
}
