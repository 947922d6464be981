// Time to fill the Logs list from a full call history: 1000 slots, the ring
// wrapped in the middle, sorted by time as the main window starts it.
// Run by hand: build/bench/history_bench

#include "HistoryFile.h"
#include "Median.h"
#include "contacts/CallHistory.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 50;

}  // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("brisavoz.ini"));
    writeFullHistory(path);

    IniFile reread(path);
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
