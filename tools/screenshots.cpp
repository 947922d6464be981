// Pictures of the windows for the documentation: builds the main window on
// a portable folder with a call history of a few days, and saves each tab
// as a PNG. Run through scripts/screenshots.sh (under Xvfb).

#include "settings/AppSettings.h"
#include "ui/CmainDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

struct HistoryCall {
    const char *number;
    const char *name;
    int type;
    int daysAgo;
    const char *time;
    int duration;
    const char *info;
};

constexpr HistoryCall kCalls[] = {
    {"0301", "Ana Lima", 1, 3, "09:12", 312, "Normal call clearing"},
    {"+493012345678", "Bruno Weber", 0, 2, "14:40", 95, "Normal call clearing"},
    {"sip:carla@voip.example.org", "Carla Dias", 2, 1, "18:05", 0, "Request Terminated"},
    {"0305", "Davi", 0, 1, "19:30", 4205, "Normal call clearing"},
    {"0302", "Eva Santos", 1, 0, "08:47", 61, "Normal call clearing"},
    {"0307", "", 2, 0, "10:02", 0, "Busy Here"},
};

QString historyText()
{
    QString text = QStringLiteral("[Calls]\r\n");
    int slot = 0;
    for (const HistoryCall &call : kCalls) {
        const QDateTime when(QDate::currentDate().addDays(-call.daysAgo),
                             QTime::fromString(QString::fromLatin1(call.time), QStringLiteral("hh:mm")));
        text += QStringLiteral("%1=%2;%3;%4;%5;%6;%7\r\n")
                    .arg(slot++)
                    .arg(QString::fromUtf8(call.number), QString::fromUtf8(call.name))
                    .arg(call.type)
                    .arg(when.toSecsSinceEpoch())
                    .arg(call.duration)
                    .arg(QString::fromUtf8(call.info));
    }
    return text;
}

void writeSettings(const QString &path)
{
    const QString text = QStringLiteral("[Settings]\r\naccountId=1\r\nactiveTab=0\r\n") + historyText()
                         + QStringLiteral("[Account1]\r\nlabel=Office\r\ndomain=voip.example.org\r\n"
                                          "username=alice\r\n");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("\xFF\xFE", 2);
    file.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots <folder>\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir folder;
    const AppPaths paths = AppPaths::resolve(folder.filePath(QStringLiteral("brisavoz")), QString(), {});
    writeSettings(paths.settingsFile);
    AppSettings settings;
    settings.load(paths);

    CmainDlg window(settings, {});
    const auto save = [&](const char *file) {
        // Time for the window system to show the page.
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        const bool saved = window.grab().save(output.filePath(QString::fromLatin1(file)));
        if (!saved)
            std::fprintf(stderr, "cannot write %s\n", file);
        return saved;
    };
    const char *tabs[] = {"main-phone.png", "main-logs.png", "main-contacts.png"};
    for (int tab = 0; tab < CmainDlg::TabCount; ++tab) {
        window.selectTab(tab);
        if (!save(tabs[tab]))
            return 1;
    }
    // Widened, the Logs page shows every column and the sort arrow.
    window.selectTab(CmainDlg::LogsTab);
    window.resize(640, window.height());
    if (!save("main-logs-wide.png"))
        return 1;
    return 0;
}
