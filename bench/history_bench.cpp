// Time to fill the Logs list from a full call history: 1000 slots, the ring
// wrapped in the middle, sorted by time as the main window starts it.
// Run by hand: build/bench/history_bench

#include "Median.h"
#include "contacts/CallHistory.h"
#include "settings/IniFile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 50;
constexpr int kLastKey = 499;

}  // namespace

int main()
{
    QTemporaryDir dir;
    IniFile file(dir.filePath(QStringLiteral("brisavoz.ini")));
    file.open();
    const qint64 newest = 1765636800;
    for (int slot = 0; slot < CallHistoryStore::kSlots; ++slot) {
        // Slots after the last one written hold the oldest calls.
        const int age = (kLastKey - slot + CallHistoryStore::kSlots) % CallHistoryStore::kSlots;
        file.write(QStringLiteral("Calls"), QString::number(slot),
                   QStringLiteral("+4930123456%1;Caller Name %1;%2;%3;125;Normal call clearing")
                       .arg(slot)
                       .arg(slot % 3)
                       .arg(newest - age * 3600));
    }
    file.write(QStringLiteral("Settings"), QStringLiteral("callsLastKey"), QString::number(kLastKey));
    file.save();

    IniFile reread(file.path());
    reread.open();
    CallHistory history(reread);
    history.sort(CallHistory::Time, Qt::DescendingOrder);

    std::vector<qint64> loads;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        history.load();
        loads.push_back(timer.nsecsElapsed());
    }
    std::printf("call history of %d slots, median of %d runs\n", CallHistoryStore::kSlots, kRuns);
    std::printf("load: %.2f ms\n", medianMs(loads));
    return 0;
}
