// Time to show a full call history (1000 slots) in the Logs page of the
// main window: reading the slots, sorting by time, and painting the list.
// Run by hand: QT_QPA_PLATFORM=offscreen build/bench/logs_bench

#include "HistoryFile.h"
#include "Median.h"
#include "contacts/CallHistory.h"
#include "settings/AppSettings.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/Calls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 50;

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("brisavoz.ini"));
    writeFullHistory(path);
    IniFile file(path);
    file.open();

    AppSettings settings;
    CallHistory history(file);
    Calls page(settings, history, QSize(320, 480));
    page.list()->sortBy(CallHistory::Time, Qt::DescendingOrder);
    page.show();

    std::vector<qint64> loads;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        history.load();
        page.list()->viewport()->repaint();
        loads.push_back(timer.nsecsElapsed());
    }
    std::printf("Logs page with %d history slots, median of %d runs\n", CallHistoryStore::kSlots, kRuns);
    std::printf("load and paint: %.2f ms\n", medianMs(loads));
    return 0;
}
