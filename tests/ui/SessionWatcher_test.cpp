// Sleep, wake-up and the session coming back, as logind announces them on a
// private message bus started by the test; the registrar (SIPp) sees the
// account leave and come back.

#include "ui/SessionWatcher.h"

#include "app/Log.h"
#include "engine/EngineController.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/MessageBus.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>


namespace {

// GetSession answers with this path and both session signals are sent from it. The two have to
// agree, because a listener subscribed to the path it was given hears nothing sent from another
// one.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_1");

// logind as the watcher sees it: the manager, and one session.
class Logind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Claims logind's well-known name on the private bus and exports this object's slots there.
    // The class info above supplies the interface name under which GetSession can be called.
    explicit Logind(QDBusConnection bus) : bus_(std::move(bus))
    {
        bus_.registerService(QStringLiteral("org.freedesktop.login1"));
        bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
    }

    // Built by hand as a bus message, so no Qt signal is declared. Its one argument is true before
    // sleep and false after waking.
    void prepareForSleep(bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        bus_.send(signal << sleeping);
    }
    void unlockSession()
    {
        bus_.send(QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                                             QStringLiteral("Unlock")));
    }
    void activateSession()
    {
        // PropertiesChanged carries three arguments: the interface, the changed values and the
        // names of invalidated ones. The empty list has to be sent too, or the signature would not
        // match.
        QDBusMessage signal = QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.login1.Session")
               << QVariantMap{{QStringLiteral("Active"), true}} << QStringList();
        bus_.send(signal);
    }

public slots:
    // Whatever session id is asked for, the answer is the same single session.
    QDBusObjectPath GetSession(const QString &) { return QDBusObjectPath(kSessionPath); }

private:
    QDBusConnection bus_;
};

class SessionWatcherTest : public testing::Test, protected SettingsFixture {
protected:
    QTemporaryDir home;
    AppSettings settings;
    // Declared before logind, whose initialiser already connects through it.
    MessageBus bus;
    Logind logind{bus.connect(QStringLiteral("logind"))};
    std::unique_ptr<EngineController> engine;
    QStringList log;

    void SetUp() override
    {
        ASSERT_TRUE(bus.isUp());
        // The library must leave the user's own folders alone.
        qputenv("HOME", home.path().toUtf8());
        settings = load();
        settings.sourcePort = freeTcpUdpPort();
    }
    // The sink captures the fixture and writes to log, and log is destroyed before engine.
    // Removing the sink here keeps late engine messages from reaching a dead list.
    void TearDown() override { Log::setSink(nullptr); }

    void startEngine()
    {
        engine = std::make_unique<EngineController>(settings, [] { return qint64(0); });
        ASSERT_TRUE(engine->start());
        // Installed after the start, so the start's own messages are not collected. Entries read
        // "sender: text" without the level, and the tests look for whole entries, not parts of
        // them.
        Log::setSink([this](int, const char *sender, const QString &text) { log << sender + QStringLiteral(": ") + text; });
    }

    // The watcher listens once logind has answered it: announce again until it shows.
    template <typename Announce, typename Shows>
    static bool announceUntil(Announce announce, Shows shows)
    {
        // Up to 20 rounds of 250 ms, about five seconds in all. The announcement may arrive
        // several times, so a test must not count on a single reaction.
        for (int attempt = 0; attempt < 20; ++attempt) {
            announce();
            if (QTest::qWaitFor(shows, 250))
                return true;
        }
        return false;
    }
};

// Expires of the last REGISTER the registrar got.
QByteArray lastRegisterExpires(const Sipp &registrar)
{
    QByteArray expires;
    // A later REGISTER overwrites an earlier one; without any, the result stays empty.
    for (const QByteArray &message : registrar.receivedMessages()) {
        if (sipMethod(message) == "REGISTER")
            expires = sipHeader(message, "Expires");
    }
    return expires;
}

TEST_F(SessionWatcherTest, SleepUnregistersAndWakingUpRegistersAgain)
{
    Sipp registrar(QStringLiteral(TEST_DATA_DIR "/sipp/uas_register_publish.xml"));
    registrar.setCalls(1000);
    ASSERT_TRUE(registrar.start());
    // The account has to be filled in before startEngine, which hands the settings to the engine.
    settings.accountId = 1;
    settings.account.server = registrar.address();
    settings.account.domain = QStringLiteral("127.0.0.1");
    settings.account.username = QStringLiteral("alice");
    startEngine();
    engine->registerActiveAccount();
    // Asks for the active account's id on each call instead of keeping it, so the check still
    // holds if registering again yields another id.
    const auto online = [&] { return engine->engine().accountInfo(engine->activeAccountId()).registered; };
    ASSERT_TRUE(QTest::qWaitFor(online, 5000));

    SessionWatcher watcher(*engine, bus.connect(QStringLiteral("watcher")));
    // Expires 0 is how SIP removes a registration, so the proof comes from what the registrar
    // received, not from the engine's own state.
    EXPECT_TRUE(announceUntil([&] { logind.prepareForSleep(true); },
                              [&] { return lastRegisterExpires(registrar) == "0"; }))
        << registrar.messageLog().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("mainDlg: System suspend, unregister account")));

    EXPECT_TRUE(announceUntil([&] { logind.prepareForSleep(false); }, online));
    // The last REGISTER now asks for the configured lifetime again instead of 0.
    EXPECT_EQ(lastRegisterExpires(registrar), QByteArray::number(settings.account.registerRefresh));
    EXPECT_TRUE(log.contains(QStringLiteral("mainDlg: System resume, register account")));
}

TEST_F(SessionWatcherTest, SessionComingBackRefreshesTheDevices)
{
    startEngine();
    SessionWatcher watcher(*engine, bus.connect(QStringLiteral("watcher")));
    const QString scheduled = QStringLiteral("mainDlg: WM_WTSSESSION_CHANGE received, schedule refresh devices");
    EXPECT_TRUE(announceUntil([&] { logind.unlockSession(); }, [&] { return log.contains(scheduled); }));
    // The refresh runs in two steps: the signal only schedules it, and the execution is logged
    // later, so it gets its own wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("mainDlg: Execute refresh devices")); }, 3000));

    // Without this the entry left by the unlock would satisfy the next check at once.
    log.clear();
    EXPECT_TRUE(announceUntil([&] { logind.activateSession(); }, [&] { return log.contains(scheduled); }));
}

TEST_F(SessionWatcherTest, StoppedEngineIgnoresTheSession)
{
    startEngine();
    SessionWatcher watcher(*engine, bus.connect(QStringLiteral("watcher")));
    const QString scheduled = QStringLiteral("mainDlg: WM_WTSSESSION_CHANGE received, schedule refresh devices");
    // Proves that the watcher is listening before the engine stops; otherwise the silence checked
    // below would mean nothing.
    ASSERT_TRUE(announceUntil([&] { logind.unlockSession(); }, [&] { return log.contains(scheduled); }));

    engine->stop();
    // Cleared after the stop, so that messages from stopping do not count.
    log.clear();
    logind.unlockSession();
    logind.prepareForSleep(false);
    // Nothing can be waited for when nothing should happen, so the event loop runs for a fixed
    // time to let both signals arrive.
    QTest::qWait(300);
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
}

}  // namespace

#include "SessionWatcher_test.moc"
