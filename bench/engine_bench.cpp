// The engine against a Kamailio registrar on 127.0.0.1: time from the engine
// start to "Online" (digest registration), and the CPU time the process uses
// while it sits registered and idle, and how fast the idle engine answers a
// request. Run by hand: build/bench/engine_bench

#include "Measure.h"
#include "Median.h"
#include "engine/EngineController.h"
#include "settings/AppSettings.h"
#include "support/Kamailio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// medianMs() takes index 10 / 2 = 5 here, the upper of the two middle values.
constexpr int kRuns = 10;
constexpr int kIdleSeconds = 30;
constexpr int kIdleAnswerRuns = 5;

}  // namespace

// The parts build on each other: the last of the timed registrations stays up, and the idle CPU,
// the memory and the OPTIONS answers are measured on it. If a registration fails, nothing is
// printed but the error.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    PulseAudioServer soundServer;
    if (!useOwnHomeAndSoundServer(dir, soundServer))
        return 1;

    Kamailio registrar;
    // The name and password must equal those in the account settings below, or the digest
    // registration fails.
    registrar.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    if (!registrar.start()) {
        std::fprintf(stderr, "Kamailio did not start\n");
        return 1;
    }

    AppSettings settings;
    settings.load(AppPaths::resolve(dir.filePath(QStringLiteral("brisavoz")), QString(), {}));
    settings.accountId = 1;
    // The address and domain come from the running registrar, so this has to follow its start().
    settings.account.server = registrar.address();
    settings.account.domain = registrar.domain();
    settings.account.username = QStringLiteral("alice");
    settings.account.password = QStringLiteral("secret");
    settings.account.credentialsStored = true;

    EngineController controller(settings, [] { return qint64(0); });
    QEventLoop loop;
    bool online = false;
    // `online` follows the latest status text, so a later status other than "Online" clears it
    // again. Other texts do not end the loop, so a failed registration waits out the full 10 s.
    QObject::connect(&controller, &EngineController::statusChanged, [&](const QString &text) {
        online = text == QLatin1String("Online");
        if (online)
            loop.quit();
    });

    std::vector<qint64> registrations;
    for (int run = 0; run < kRuns; ++run) {
        // Ends the previous run's registration, outside the timed part. The flag is cleared after
        // it, so that an "Online" from the run before cannot pass for this one's.
        controller.stop();
        online = false;
        QElapsedTimer timer;
        timer.start();
        if (!controller.start()) {
            std::fprintf(stderr, "the engine did not start\n");
            return 1;
        }
        controller.registerActiveAccount();
        // Returns as soon as the status handler sees "Online", or after 10 s; the flag tells the
        // two apart.
        runFor(loop, 10000);
        if (!online) {
            std::fprintf(stderr, "no registration:\n%s\n", qPrintable(registrar.log()));
            return 1;
        }
        registrations.push_back(timer.nsecsElapsed());
    }

    // Registered by the last run; the fast pace after it ends first.
    runFor(loop, 5000);
    // Read after the pause above, so the work of registering is not counted as idle.
    const double cpuBefore = cpuMs();
    runFor(loop, kIdleSeconds * 1000);
    // Milliseconds of CPU over the whole idle time: 30 ms in 30 s would be 0.1 % of one core.
    const double idleCpu = cpuMs() - cpuBefore;
    const double residentMiB = double(residentKiB()) / 1024;

    // An idle phone must still answer at once: OPTIONS to its UDP port, each
    // sent after the fast pace that follows any activity has ended.
    QUdpSocket peer;
    // Port 0 lets the system choose. The socket is bound before the request is written because the
    // Via header names its port, where the answer is sent.
    peer.bind(QHostAddress::LocalHost, 0);
    // An answer ends the wait in the same loop that serves the pauses, so a datagram arriving
    // during a pause would cut that short.
    QObject::connect(&peer, &QUdpSocket::readyRead, &loop, &QEventLoop::quit);
    std::vector<qint64> answers;
    for (int run = 0; run < kIdleAnswerRuns; ++run) {
        runFor(loop, 4000);
        // The run number goes into the branch, the From tag and the Call-ID, for instance
        // "bench-2". With the same values again the engine could take the request for a repetition
        // of the previous one.
        const QByteArray options = QStringLiteral("OPTIONS sip:127.0.0.1:%1 SIP/2.0\r\n"
                                                  "Via: SIP/2.0/UDP 127.0.0.1:%2;branch=z9hG4bK-bench-%3\r\n"
                                                  "Max-Forwards: 70\r\nFrom: <sip:bench@127.0.0.1>;tag=b%3\r\n"
                                                  "To: <sip:127.0.0.1>\r\nCall-ID: bench-%3@127.0.0.1\r\n"
                                                  "CSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n")
                                       .arg(controller.engine().transports().udp)
                                       .arg(peer.localPort())
                                       .arg(run)
                                       .toLatin1();
        QElapsedTimer answer;
        // Started once the text is ready, so that only sending and waiting are timed.
        answer.start();
        peer.writeDatagram(options, QHostAddress::LocalHost, quint16(controller.engine().transports().udp));
        // A request that gets no answer is not an error here: it enters the list as about 3000 ms.
        runFor(loop, 3000);
        answers.push_back(answer.nsecsElapsed());
        // Qt does not signal readyRead again while a datagram is left unread, so without emptying
        // the socket the next answer would not end its wait.
        while (peer.hasPendingDatagrams())
            peer.receiveDatagram();
    }

    std::printf("engine start to \"Online\" (digest registration with Kamailio), median of %d runs: %.1f ms\n", kRuns,
                medianMs(registrations));
    std::printf("CPU time while registered and idle for %d s: %.1f ms\n", kIdleSeconds, idleCpu);
    std::printf("resident memory while registered and idle: %.1f MiB\n", residentMiB);
    std::printf("idle engine answering an OPTIONS, median of %d runs: %.1f ms\n", kIdleAnswerRuns,
                medianMs(answers));
    return 0;
}
