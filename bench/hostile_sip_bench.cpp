// The registered program under the hostile-peer barrage of the program
// tests, measured: how late its main thread answers while the datagrams
// arrive and the rung calls end (a no-op request through its single-instance
// socket every 10 ms, round trip), and its memory and descriptors before and
// after each of two barrages: the first also pays for what the first calls
// set up once (sound devices, codecs, the conversation window), the second
// shows whether anything grows with the traffic itself.
// Run by hand: build/bench/hostile_sip_bench

#include "support/FreePort.h"
#include "support/HostileSip.h"
#include "support/RegisteredPhone.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    RegisteredPhone phone(QStringLiteral(BRISAVOZ_PROGRAM));
    if (!phone.start()) {
        std::fprintf(stderr, "the phone did not register\n");
        return 1;
    }
    QTest::qWait(3000);  // let start-up settle
    const qint64 rssBefore = phone.residentKiB();
    const int filesBefore = phone.openFiles();

    std::atomic<bool> measuring{true};
    std::vector<qint64> latencies;
    int unanswered = 0;
    std::thread pinger([&] {
        while (measuring) {
            if (const std::optional<qint64> us = phone.ping())
                latencies.push_back(*us);
            else
                ++unanswered;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    const HostileSip::Peer peer{phone.sipPort(), freeUdpPort(), QStringLiteral("alice")};
    int sent = 0;
    std::vector<std::pair<qint64, int>> afterRounds;
    for (int round = 0; round < 2; ++round) {
        sent += HostileSip::barrage(peer);
        // Calls that rang without a CANCEL end when the stack gives up on
        // them, after about 32 s; then the engine turns idle and hands freed
        // memory back.
        QTest::qWait(70000);
        afterRounds.emplace_back(phone.residentKiB(), phone.openFiles());
    }
    measuring = false;
    pinger.join();

    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double share) { return latencies.empty() ? 0 : latencies[size_t(share * double(latencies.size() - 1))]; };
    std::printf("datagrams sent: %d in two barrages of 500 malformed, 100 out of dialog, 50 INVITE + 50 CANCEL, "
                "200 REGISTER responses, 200 random\n", sent);
    std::printf("phone running: %s, registrations: %d\n", phone.isRunning() ? "yes" : "no", phone.registrations());
    std::printf("main thread round trips: %zu, unanswered %d, median %.1f ms, 99%% %.1f ms, max %.1f ms\n",
                latencies.size(), unanswered, double(at(0.5)) / 1e3, double(at(0.99)) / 1e3, double(at(1.0)) / 1e3);
    std::printf("RSS: %lld KiB before, %lld KiB after the first barrage, %lld KiB after the second\n", rssBefore,
                afterRounds[0].first, afterRounds[1].first);
    std::printf("descriptors: %d before, %d after the first barrage, %d after the second\n", filesBefore,
                afterRounds[0].second, afterRounds[1].second);
    return phone.isRunning() ? 0 : 1;
}
