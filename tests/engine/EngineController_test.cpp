// The engine against real peers on 127.0.0.1: a Kamailio registrar and
// SIPp playing registrar, voicemail server or caller.

#include "engine/EngineController.h"

#include "app/Log.h"
#include "engine/WindowMessage.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/Kamailio.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString scenario(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/sipp/") + QString::fromLatin1(name);
}

// Each test changes settings first and then calls startEngine(), which builds the controller from
// them. SetUp() starts nothing, so controller is null until then.
class EngineControllerTest : public testing::Test, protected SettingsFixture {
protected:
    QTemporaryDir home;
    // ENGINE_TEST_LOG=1 keeps each test's folder with the library's log, for failures.
    ~EngineControllerTest() override { dir.setAutoRemove(!qEnvironmentVariableIsSet("ENGINE_TEST_LOG")); }
    AppSettings settings;
    std::unique_ptr<EngineController> controller;
    // Text and icon number of each statusChanged signal, oldest first. startEngine() does not
    // empty it, so a test that starts twice and reads it has to clear it in between.
    QList<std::pair<QString, int>> statuses;

    void SetUp() override
    {
        // The library must leave the user's own folders alone.
        qputenv("HOME", home.path().toUtf8());
        settings = load();
        settings.sourcePort = freeTcpUdpPort();
        settings.enableLog = qEnvironmentVariableIsSet("ENGINE_TEST_LOG");
    }

    void TearDown() override
    {
        // Shutting the engine down first lets the two checks see what it leaves at the end, too.
        // It also has to happen while statuses still exists: members are destroyed in reverse
        // order, so the list would go before the controller whose signal appends to it.
        controller.reset();
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local/share/linphone"))));
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".config/linphone"))));
    }

    EngineController &startEngine()
    {
        controller = std::make_unique<EngineController>(settings, [] { return qint64(0); });
        // Connected before start(), so that statuses reported while starting are recorded as well.
        QObject::connect(controller.get(), &EngineController::statusChanged,
                         [this](const QString &text, int icon) { statuses.append({text, icon}); });
        EXPECT_TRUE(controller->start());
        return *controller;
    }

    // Replaces the whole account, so anything set for an earlier case, such as the transport, is
    // back at its default. Set further account fields after this call and before startEngine().
    void useAccount(const QString &server, const QString &domain, const QString &user, const QString &password)
    {
        settings.accountId = 1;
        settings.account = Account();
        settings.account.server = server;
        settings.account.domain = domain;
        settings.account.username = user;
        settings.account.password = password;
        settings.account.credentialsStored = true;
    }

    // Kamailio knows alice with the password "secret"; the account uses `password`.
    bool startRegistrar(Kamailio &registrar, const QString &password)
    {
        registrar.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
        if (!registrar.start())
            return false;
        useAccount(registrar.address(), QStringLiteral("127.0.0.1"), QStringLiteral("alice"), password);
        return true;
    }

    bool waitForStatus(const QString &text, int ms = 5000)
    {
        // Looks at the newest status only: once Online has followed Connecting..., a wait for
        // Connecting... fails unless it is reported again. qWaitFor() turns the event loop, so the
        // engine goes on working.
        return QTest::qWaitFor([&] { return !statuses.isEmpty() && statuses.last().first == text; }, ms);
    }

    // SIPp's exit code, while the engine (on this thread) keeps working.
    static int finish(Sipp &sipp, int ms = 15000)
    {
        // -1 stands for a timeout and so fails the tests' comparison with 0. Once the process has
        // ended, the short wait below only fetches its exit code.
        if (!QTest::qWaitFor([&] { return !sipp.isRunning(); }, ms))
            return -1;
        return sipp.waitForFinished(100);
    }

    // The count includes . and .. and the descriptor opened for the listing itself, so only a
    // comparison of two counts means something.
    static int openFiles() { return int(QDir(QStringLiteral("/proc/self/fd")).count()); }
    static int threads() { return int(QDir(QStringLiteral("/proc/self/task")).count()); }
};

TEST_F(EngineControllerTest, RestartingLeavesNoThreadPortOrFileBehind)
{
    startEngine();
    // One start and stop come before the counts are taken: files and threads the library opens
    // once and keeps are then part of the baseline.
    controller->stop();
    const int filesBefore = openFiles();
    const int threadsBefore = threads();
    // With 20 rounds, one file left open per round would show as 20 above the baseline.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(controller->start());
        EXPECT_TRUE(controller->isStarted());
        // The engine falls back to another port when its own is taken, so getting the same port
        // again shows that the previous stop() released it.
        EXPECT_EQ(controller->engine().transports().udp, settings.sourcePort);
        controller->stop();
        EXPECT_FALSE(controller->engine().isRunning());
    }
    EXPECT_LE(openFiles(), filesBefore);
    EXPECT_LE(threads(), threadsBefore);
    QUdpSocket socket;
    EXPECT_TRUE(socket.bind(QHostAddress::LocalHost, quint16(settings.sourcePort)));
    // The library's own files stay in the log folder.
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_TRUE(file.startsWith(dir.filePath(QStringLiteral("linphone/"))) || file.endsWith(u".ini"))
            << file.toStdString();
    }
}

TEST_F(EngineControllerTest, TakenPortFallsBackToAnyPort)
{
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress::Any, quint16(settings.sourcePort)));
    startEngine();
    EXPECT_GT(controller->engine().transports().udp, 0);
    EXPECT_NE(controller->engine().transports().udp, settings.sourcePort);
}

TEST_F(EngineControllerTest, RegistersWithDigestAuthentication)
{
    Kamailio registrar;
    ASSERT_TRUE(startRegistrar(registrar, QStringLiteral("secret")));
    startEngine();
    QSignalSpy title(controller.get(), &EngineController::windowTitleChanged);
    QSignalSpy registered(controller.get(), &EngineController::registered);
    // The text has to come back as the argument of the registered signal, checked at the end of
    // the test.
    controller->setPendingDialText(QStringLiteral("200"));
    controller->registerActiveAccount();
    // No event loop has run since registerActiveAccount(), so this status must have been reported
    // by the time it returned. value(0) yields an empty pair if the list is empty.
    EXPECT_EQ(statuses.value(0).first, QStringLiteral("Connecting..."));
    ASSERT_TRUE(waitForStatus(QStringLiteral("Online"))) << registrar.log().toStdString();
    EXPECT_EQ(statuses.last().second, 174);
    EXPECT_EQ(title.value(0).value(0).toString(), QStringLiteral("Brisavoz - alice"));
    ASSERT_EQ(registered.count(), 1);
    EXPECT_EQ(registered.first().first().toString(), QStringLiteral("200"));
}

TEST_F(EngineControllerTest, WrongPasswordAsksForTheAccount)
{
    Kamailio registrar;
    ASSERT_TRUE(startRegistrar(registrar, QStringLiteral("wrong")));
    startEngine();
    QSignalSpy openAccount(controller.get(), &EngineController::openAccountRequested);
    controller->registerActiveAccount();
    ASSERT_TRUE(waitForStatus(QStringLiteral("Incorrect Password"), 10000)) << registrar.log().toStdString();
    EXPECT_EQ(statuses.last().second, 173);
    ASSERT_FALSE(openAccount.isEmpty());
    EXPECT_TRUE(openAccount.last().first().toBool());
}

TEST_F(EngineControllerTest, AccountWithoutServerIsIdle)
{
    useAccount(QString(), QStringLiteral("example.test"), QStringLiteral("alice"), QString());
    startEngine();
    controller->registerActiveAccount();
    controller->refreshStatus();
    EXPECT_EQ(statuses.last().first, QStringLiteral("Idle"));
}

TEST_F(EngineControllerTest, ResponseCodeWithoutStandardTextIsShownAsNumber)
{
    Sipp registrar(scenario("uas_registrar_code.xml"));
    // The value is a whole status line. 499 has no standard text, and the status must then show
    // the number, not the phrase Something Odd that came with it.
    registrar.setKey(QStringLiteral("status"), QStringLiteral("SIP/2.0 499 Something Odd"));
    ASSERT_TRUE(registrar.start());

    useAccount(registrar.address(), QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("pw"));
    startEngine();
    controller->registerActiveAccount();
    EXPECT_TRUE(waitForStatus(QStringLiteral("Response Code: 499"), 10000));
}

// What went wrong before any response: the name or the connection.
TEST_F(EngineControllerTest, RegistrationWithoutAnyResponseTellsWhy)
{
    struct Case {
        QString server;
        QString transport;
        QString status;
    };
    // Names under .invalid are reserved and never resolve. The second case needs tcp: a connect to
    // a port without a listener is refused, while UDP has no connection to refuse.
    const Case cases[] = {
        {QStringLiteral("no-such-host.invalid"), QStringLiteral("udp"), QStringLiteral("Unable to resolve")},
        {QStringLiteral("127.0.0.1:%1").arg(freeTcpUdpPort()), QStringLiteral("tcp"),
         QStringLiteral("Connection refused")},
    };
    for (const Case &test : cases) {
        useAccount(test.server, QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("pw"));
        // Has to follow useAccount(), which resets the transport.
        settings.account.transport = test.transport;
        startEngine();
        controller->registerActiveAccount();
        EXPECT_TRUE(waitForStatus(test.status, 40000))
            << test.server.toStdString() << ": " << (statuses.isEmpty() ? "" : statuses.last().first.toStdString());
        // The order matters: statuses reported during shutdown are cleared too, so the next case
        // cannot match an old one.
        controller.reset();
        statuses.clear();
    }
}

TEST_F(EngineControllerTest, AccountTheStackCannotTakeShowsWhy)
{
    // The space keeps the address from being a valid URI. The signal has to come before
    // registerActiveAccount() returns, since its count is checked without turning the event loop.
    useAccount(QStringLiteral("bad host"), QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("pw"));
    startEngine();
    QSignalSpy failed(controller.get(), &EngineController::addAccountFailed);
    controller->registerActiveAccount();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("Invalid URI"));
}

// The knocks reach the firewall before the first REGISTER reaches the
// server, also when the knock host is a name to resolve first.
TEST_F(EngineControllerTest, KnocksPrecedeTheFirstRegister)
{
    Sipp registrar(scenario("uas_registrar_code.xml"));
    registrar.setKey(QStringLiteral("status"), QStringLiteral("SIP/2.0 200 OK"));
    ASSERT_TRUE(registrar.start());
    // The firewall's kernel notes when the knock arrives.
    const int firewall = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose a free one; getsockname() then writes it into address, from
    // which the knock port is taken.
    ASSERT_EQ(bind(firewall, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(firewall, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int on = 1;
    // Set before the engine starts, so that the knock is stamped on arrival.
    ASSERT_EQ(setsockopt(firewall, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on), 0);
    useAccount(registrar.address(), QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("pw"));
    settings.portKnockerHost = QStringLiteral("localhost");
    settings.portKnockerPorts = QString::number(ntohs(address.sin_port));
    startEngine();
    controller->registerActiveAccount();
    // By the time SIPp has ended, a knock sent ahead of the REGISTER is already queued, so the
    // read below need not wait.
    EXPECT_EQ(finish(registrar), 0) << registrar.messageLog().toStdString();
    char knock[16];
    char control[CMSG_SPACE(sizeof(timeval))];
    iovec data{knock, sizeof knock};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    QDateTime knocked;
    // Without a datagram recvmsg() returns -1, knocked stays invalid and the assertion below
    // fails.
    if (recvmsg(firewall, &message, MSG_DONTWAIT) > 0) {
        for (cmsghdr *item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMP) {
                timeval at;
                // Copied because CMSG_DATA() is not guaranteed to be aligned for a timeval.
                memcpy(&at, CMSG_DATA(item), sizeof at);
                // Microseconds are cut to whole milliseconds: 12 s and 345678 us become 12345.
                knocked = QDateTime::fromMSecsSinceEpoch(qint64(at.tv_sec) * 1000 + at.tv_usec / 1000);
            }
        }
    }
    close(firewall);
    const QList<Sipp::LoggedMessage> received = registrar.receivedMessagesWithTimes();
    ASSERT_FALSE(received.isEmpty());
    ASSERT_TRUE(knocked.isValid());
    // Equal times pass, as both may fall in the same millisecond.
    EXPECT_LE(knocked, received.first().at)
        << knocked.toString(Qt::ISODateWithMs).toStdString() << " "
        << received.first().at.toString(Qt::ISODateWithMs).toStdString();
}

TEST_F(EngineControllerTest, MessageWaitingNotifyReachesTheWindow)
{
    Sipp voicemail(scenario("uas_mwi_notify.xml"));
    ASSERT_TRUE(voicemail.start());

    // The server is empty and the domain holds the peer's address, so the domain is all the engine
    // has to find the voicemail server by.
    useAccount(QString(), voicemail.address(), QStringLiteral("alice"), QString());
    settings.account.voicemailNumber = QStringLiteral("*97");
    startEngine();
    QSignalSpy waiting(controller.get(), &EngineController::messageWaitingChanged);
    controller->registerActiveAccount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting.isEmpty(); }, 10000)) << voicemail.messageLog().toStdString();
    EXPECT_TRUE(waiting.first().first().toBool());
}

TEST_F(EngineControllerTest, ConfirmedCallEndsAfterTheMaximumDuration)
{
    settings.autoHangUpTime = 2;
    startEngine();
    QList<int> endedCalls;
    QObject::connect(controller.get(), &EngineController::engineEvent, [&](const EngineEvent &event) {
        if (event.message != UM_ON_CALL_STATE)
            return;
        if (event.callInfo->state == CallState::Incoming)
            controller->engine().answer(event.callInfo->id);
        if (event.callInfo->state == CallState::Disconnected)
            endedCalls << event.callInfo->id;
    });

    Sipp caller(scenario("uac_call_until_bye.xml"));
    caller.setRemotePort(quint16(settings.sourcePort));
    caller.addArguments({QStringLiteral("-s"), QStringLiteral("alice")});
    ASSERT_TRUE(caller.start());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(finish(caller), 0) << caller.messageLog().toStdString();
    // The clock started before finish() let the engine answer, so a limit of 2 seconds should not
    // come out shorter; the missing 100 ms are tolerance.
    EXPECT_GE(clock.elapsed(), 1900);
    QByteArray bye;
    for (const QByteArray &message : caller.receivedMessages()) {
        if (sipMethod(message) == "BYE")
            bye = message;
    }
    EXPECT_TRUE(sipHeader(bye, "Reason").contains("Call duration exceeded")) << bye.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return endedCalls.size() == 1; }, 2000));
}

TEST_F(EngineControllerTest, CallEndingEarlierCancelsItsTimer)
{
    // The limit is far longer than the call: -d makes SIPp pause for 500 ms, so the call ends with
    // the timer still pending.
    settings.autoHangUpTime = 3;
    startEngine();
    std::shared_ptr<CallData> record;
    QObject::connect(controller.get(), &EngineController::engineEvent, [&](const EngineEvent &event) {
        if (event.message != UM_ON_CALL_STATE)
            return;
        if (event.callInfo->state == CallState::Incoming)
            controller->engine().answer(event.callInfo->id);
        record = event.callData;
    });

    Sipp caller(scenario("uac_call.xml"));
    caller.setRemotePort(quint16(settings.sourcePort));
    caller.addArguments({QStringLiteral("-s"), QStringLiteral("alice"), QStringLiteral("-d"), QStringLiteral("500")});
    ASSERT_TRUE(caller.start());
    EXPECT_EQ(finish(caller), 0) << caller.messageLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return record && controller->engine().calls().isEmpty(); }, 3000));
    std::lock_guard lock(record->lock);
    // -1 is the value without a timer; the limit of 3 seconds must no longer be scheduled.
    EXPECT_EQ(record->hangupTimer, -1);
}

TEST_F(EngineControllerTest, PlacesACallFromTheLocalAccountAndHangsUp)
{
    for (const bool hideCallerId : {false, true}) {
        Sipp callee(scenario("uas_answer.xml"));
        ASSERT_TRUE(callee.start());
        settings.enableLocalAccount = true;
        settings.audioCodecs = QStringLiteral("PCMU/8000/1 PCMA/8000/1");
        startEngine();
        QList<CallState> states;
        QObject::connect(controller.get(), &EngineController::engineEvent, [&](const EngineEvent &event) {
            if (event.message == UM_ON_CALL_STATE)
                states << event.callInfo->state;
        });

        auto record = std::make_shared<CallData>();
        int status = 0;
        const QByteArray uri = "<sip:bob@" + callee.address().toUtf8() + ">";
        // The engine keeps the record handed in here under the new call id: the next check
        // compares pointers, not contents, and callId is read back from it later.
        const int callId = controller->engine().makeCall(controller->localAccountId(), uri, hideCallerId, record, &status);
        ASSERT_GE(callId, 0) << status;
        EXPECT_EQ(controller->engine().callData(callId), record);
        ASSERT_TRUE(QTest::qWaitFor([&] { return states.contains(CallState::Confirmed); }, 5000));
        EXPECT_TRUE(controller->engine().hangUp(callId));
        EXPECT_EQ(finish(callee), 0) << callee.messageLog().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return states.contains(CallState::Disconnected); }, 3000));
        {
            std::lock_guard lock(record->lock);
            EXPECT_EQ(record->callId, callId);
        }

        const QByteArray invite = callee.receivedMessages().value(0);
        EXPECT_EQ(sipMethod(invite), "INVITE");
        // Only the configured codecs are offered, in their order.
        EXPECT_TRUE(sipBody(invite).contains("m=audio ")) << invite.toStdString();
        // Without an audio line indexOf() gives -1 and mid() returns the whole body, which then
        // fails the startsWith() check.
        const QByteArray media = sipBody(invite).mid(sipBody(invite).indexOf("m=audio "));
        // PCMU and PCMA have the fixed payload types 0 and 8, so the configured order gives 0 8.
        // The blank after the 8 requires at least one more payload type in the line.
        EXPECT_TRUE(media.startsWith("m=audio ") && media.contains(" RTP/AVP 0 8 ")) << media.toStdString();
        EXPECT_FALSE(media.contains("opus") || media.contains("speex")) << media.toStdString();
        if (hideCallerId) {
            EXPECT_EQ(sipHeader(invite, "Privacy"), "id");
            EXPECT_TRUE(sipHeader(invite, "From").contains("\"Anonymous\" <sip:anonymous@anonymous.invalid>"))
                << invite.toStdString();
        } else {
            EXPECT_TRUE(sipHeader(invite, "Privacy").isEmpty());
            EXPECT_TRUE(sipHeader(invite, "From").contains("sip:user@")) << invite.toStdString();
        }
        // Frees the source port for the next round, and ends the connection before states, which
        // its lambda holds by reference, goes out of scope.
        controller.reset();
    }
}

TEST_F(EngineControllerTest, LogFileHoldsTheStackAndOurOwnLines)
{
    settings.enableLog = true;
    startEngine();
    Log::write(3, "mainDlg", QStringLiteral("marker line"));
    controller->stop();
    QFile log(settings.paths.logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << settings.paths.logFile.toStdString();
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("mainDlg: marker line"));
    EXPECT_TRUE(text.contains("Set audio codecs"));
    EXPECT_TRUE(text.contains("liblinphone"));
    // The mask keeps the read bits of group and others; an empty result means that neither may
    // read the log.
    EXPECT_EQ(QFileInfo(settings.paths.logFile).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(EngineControllerTest, CallFromAnUnknownAccountFails)
{
    startEngine();
    int status = 0;
    // No account was added under the id 7. The call has to fail at once, with -1 as its id and the
    // reason in status.
    EXPECT_EQ(controller->engine().makeCall(7, "<sip:bob@127.0.0.1>", false, nullptr, &status), -1);
    EXPECT_EQ(status, 171107);
}

}  // namespace
