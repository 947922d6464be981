// The last input as the monitor reports it: from the program's own events,
// and from a desktop's idle monitor played by this test over a private D-Bus
// connection (the offscreen platform has no X11).

#include "ui/IdleMonitor.h"

#include <gtest/gtest.h>

#include <QDBusServer>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

namespace {

// The desktop's side: how long its user has been idle, and how often it was asked.
struct DesktopInput {
    explicit DesktopInput(qint64 idleMs) : idleBeforeMs(idleMs) { sinceInput.start(); }
    qint64 idleMs() const { return idleBeforeMs + sinceInput.elapsed(); }
    void userActs()
    {
        sinceInput.start();
        idleBeforeMs = 0;
    }

    QElapsedTimer sinceInput;
    qint64 idleBeforeMs;
    int asked = 0;
};

class MutterIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    explicit MutterIdleMonitor(DesktopInput &input) : input_(input) {}
public slots:
    quint64 GetIdletime()
    {
        ++input_.asked;
        return quint64(input_.idleMs());
    }

private:
    DesktopInput &input_;
};

class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaver(DesktopInput &input) : input_(input) {}
public slots:
    uint GetSessionIdleTime()
    {
        ++input_.asked;
        return uint(input_.idleMs() / 1000);
    }

private:
    DesktopInput &input_;
};

// A desktop session that serves `service` at `path` on private connections.
class Desktop {
public:
    Desktop(QObject &service, const QString &path) : server_(QStringLiteral("unix:tmpdir=") + QDir::tempPath())
    {
        server_.setAnonymousAuthenticationAllowed(true);
        QObject::connect(&server_, &QDBusServer::newConnection, [&service, path](QDBusConnection connection) {
            connection.registerObject(path, &service, QDBusConnection::ExportAllSlots);
        });
    }
    QDBusConnection connect(const QString &name) const { return QDBusConnection::connectToPeer(server_.address(), name); }

private:
    QDBusServer server_;
};

TEST(IdleMonitorTest, OwnInputMovesItWhenTheDesktopCannotTell)
{
    QWidget window;
    window.show();
    IdleMonitor monitor(nullptr, QDBusConnection(QStringLiteral("no bus")));
    const qint64 start = monitor.lastInputTime();
    QTest::qWait(50);
    EXPECT_EQ(monitor.lastInputTime(), start);

    QTest::keyClick(&window, Qt::Key_A);
    const qint64 typed = monitor.lastInputTime();
    EXPECT_GT(typed, start);
    QTest::qWait(50);
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_GT(monitor.lastInputTime(), typed);
}

TEST(IdleMonitorTest, FollowsTheDesktopsIdleMonitor)
{
    DesktopInput input(60000);
    MutterIdleMonitor mutter(input);
    Desktop desktop(mutter, QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"));
    IdleMonitor monitor(nullptr, desktop.connect(QStringLiteral("mutter")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.asked == 1; }, 2000));
    const qint64 start = monitor.lastInputTime();

    // Input elsewhere on the desktop, seen at the next look (every 5 s).
    QTest::qWait(1000);
    input.userActs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.lastInputTime() != start; }, 7000));
    const qint64 lastInput = monitor.lastInputTime();
    EXPECT_GT(lastInput, start);

    // The desktop idles on: the time stays where it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.asked == 3; }, 7000));
    QTest::qWait(200);
    EXPECT_EQ(monitor.lastInputTime(), lastInput);
}

TEST(IdleMonitorTest, AsksTheScreenSaverWithoutMutter)
{
    DesktopInput input(0);
    ScreenSaver screenSaver(input);
    Desktop desktop(screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"));
    IdleMonitor monitor(nullptr, desktop.connect(QStringLiteral("screensaver")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return input.asked == 1; }, 2000));
}

}  // namespace

#include "IdleMonitor_test.moc"
