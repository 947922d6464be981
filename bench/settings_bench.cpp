// Time to load and to save a settings file that has grown: 1000 call-history
// entries and 20 accounts. Run by hand: build/bench/settings_bench

#include "Median.h"
#include "settings/AccountStore.h"
#include "settings/AppSettings.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times loading and saving apart, on a file that a first block fills in a temporary folder before
// its own settings object goes out of scope. Each run then loads that file into a fresh
// AppSettings, changes one value and saves, so a later run reads what the one before it left.
constexpr int kRuns = 50;

}  // namespace

int main()
{
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::resolve(dir.filePath(QStringLiteral("brisavoz")), QString(), {});

    {
        AppSettings settings;
        settings.load(paths);
        AccountStore accounts(settings.file(), settings.passwordProtection());
        for (int n = 1; n <= 20; ++n) {
            Account account;
            account.label = QStringLiteral("Account %1").arg(n);
            account.domain = QStringLiteral("pbx%1.example.com").arg(n);
            account.username = QStringLiteral("user%1").arg(n);
            account.password = QStringLiteral("password-%1").arg(n);
            account.credentialsStored = true;
            accounts.save(n, account);
        }
        // Every %1 takes the slot number: slot 7 gets the number +49301234567 and the name "Caller
        // Name 7", under key 7.
        for (int slot = 0; slot < 1000; ++slot)
            settings.file().write(QStringLiteral("Calls"), QString::number(slot),
                                  QStringLiteral("+4930123456%1;Caller Name %1;1;1765636800;125;sip:+4930123456%1@pbx.example.com")
                                      .arg(slot));
        settings.accountId = 1;
        settings.save();
    }

    std::vector<qint64> loads, saves;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        AppSettings settings;
        settings.load(paths);
        loads.push_back(timer.nsecsElapsed());

        // The run number differs each time: run 7 sets 7 where run 6 had set 6.
        settings.volumeRing = run;  // a real change, so the file is written
        // Restarted here so that storing the load time and changing the volume stay out of the
        // save time.
        timer.restart();
        settings.save();
        saves.push_back(timer.nsecsElapsed());
    }
    std::printf("settings file with 1000 history entries and 20 accounts, median of %d runs\n", kRuns);
    // A median keeps a few slow runs, such as a first one with cold caches, from shifting the
    // result.
    std::printf("load: %.2f ms\nsave: %.2f ms\n", medianMs(loads), medianMs(saves));
    return 0;
}
