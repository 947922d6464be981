// The program as a user meets it: the real build on a desktop of its own
// (Xvfb with a window manager), driven by keyboard and mouse, calling and
// called by SIPp. What counts is what the user and the peer see: windows,
// their places, the messages on the wire, the process coming and going.

#include "TestFiles.h"
#include "support/Desktop.h"
#include "support/FreePort.h"
#include "support/ProgramCopy.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <tuple>
#include <sys/prctl.h>

namespace {

const QString kMainWindow = QStringLiteral("^Brisavoz$");
const QString kPopup = QStringLiteral("^Incoming Call$");
constexpr int kExitMs = 8000;

bool hasMessage(const QList<QByteArray> &messages, const QByteArray &method, int count = 1)
{
    return std::count_if(messages.begin(), messages.end(),
                         [&](const QByteArray &message) { return sipMethod(message) == method; })
           >= count;
}

// Dark pixels: text and outlines drawn on the light default style.
int darkPixels(const QImage &image, const QRect &area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 96;
    return dark;
}

class UserJourney : public testing::Test {
protected:
    QTemporaryDir home;
    Desktop desktop;
    std::vector<std::unique_ptr<QProcess>> running;
    QString program;
    quint16 sipPort = 0;

    void SetUp() override
    {
        ASSERT_TRUE(desktop.start());
        program = copyProgram(QStringLiteral(BRISAVOZ_PROGRAM), home.filePath(QStringLiteral("phone")));
        ASSERT_FALSE(program.isEmpty());
        sipPort = freeTcpUdpPort();
    }

    void TearDown() override
    {
        for (auto &process : running) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(kExitMs)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("phone/brisavoz.ini")); }

    // A phone with only its local account, on its own SIP port.
    void writeSettings(const QString &extra = {})
    {
        writeBytes(settingsPath(), utf16File(QStringLiteral("[Settings]\r\nsourcePort=%1\r\nenableLocalAccount=1\r\n"
                                                            "audioCodecs=PCMU/8000/1\r\n")
                                                 .arg(sipPort)
                                             + extra));
    }

    QProcess *start(const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = desktop.environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("BRISAVOZ_LANG"), QStringLiteral("en_US"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted());
        running.push_back(std::move(process));
        return running.back().get();
    }

    // Starts the phone and waits for its main window to have the keyboard.
    QString startPhone(QProcess *&process)
    {
        process = start();
        const QString window = desktop.waitForWindow(process->processId(), kMainWindow);
        EXPECT_FALSE(window.isEmpty()) << "no main window";
        if (!window.isEmpty()) {
            EXPECT_TRUE(desktop.activate(window));
        }
        return window;
    }

    // A second start hands its argument to the running phone and exits.
    void relay(const QString &argument)
    {
        QProcess *second = start({argument});
        EXPECT_TRUE(second->waitForFinished(10000)) << argument.toStdString();
    }

    bool ended(QProcess *process, int ms = kExitMs) { return process->waitForFinished(ms); }
};

// Type an address, call, hang up with the keyboard; afterwards Enter calls again.
TEST_F(UserJourney, CallsFromTheDialerHangsUpAndIsReadyToCallAgain)
{
    writeSettings();
    Sipp peer(QStringLiteral(TEST_DATA_DIR "/sipp/uas_answer.xml"));
    peer.setCalls(2);
    ASSERT_TRUE(peer.start());
    QProcess *phone = nullptr;
    const QString main = startPhone(phone);
    ASSERT_FALSE(main.isEmpty());

    // The number box has the keyboard: letters and ":" reach it.
    ASSERT_TRUE(desktop.type(QStringLiteral("sip:bob@") + peer.address()));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasMessage(peer.receivedMessages(), "ACK"); }, 15000))
        << peer.messageLog().toStdString();

    ASSERT_TRUE(desktop.activate(main));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));  // ends the call in single call mode
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasMessage(peer.receivedMessages(), "BYE"); }, 15000))
        << peer.messageLog().toStdString();

    // Idle again: Enter places the number in the box once more.
    ASSERT_TRUE(desktop.activate(main));
    ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));  // the number box, emptied
    ASSERT_TRUE(desktop.type(QStringLiteral("sip:bob@") + peer.address()));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasMessage(peer.receivedMessages(), "ACK", 2); }, 15000))
        << peer.messageLog().toStdString();
    ASSERT_TRUE(desktop.key(QStringLiteral("F4")));
    EXPECT_EQ(peer.waitForFinished(15000), 0) << peer.messageLog().toStdString();
}

// The history's Message command opens the party's tab, drawn, and raises it.
TEST_F(UserJourney, MessagesAPartyFromTheCallHistory)
{
    const qint64 yesterday = QDateTime::currentSecsSinceEpoch() - 86400;
    writeSettings(QStringLiteral("defaultAction=message\r\ncallsLastKey=0\r\n[Calls]\r\n0=bob@127.0.0.1;Bob;0;%1;65;\r\n")
                      .arg(yesterday));
    QProcess *phone = nullptr;
    const QString main = startPhone(phone);
    ASSERT_FALSE(main.isEmpty());

    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+Tab")));  // the Logs tab
    ASSERT_TRUE(desktop.key(QStringLiteral("Down Return")));
    const QString conversation = desktop.waitForWindow(phone->processId(), QStringLiteral("^bob@127\\.0\\.0\\.1$"));
    ASSERT_FALSE(conversation.isEmpty());

    // The tab shows its caption: dark text on the strip at the top.
    QTest::qWait(500);
    const QImage shot = desktop.capture(conversation);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(darkPixels(shot, QRect(0, 0, shot.width() / 2, 30)), 20);

    // Message again from the main window: the conversation comes to the front.
    ASSERT_TRUE(desktop.activate(main));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QString::fromLatin1(desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}))
                       .trimmed()
                   == conversation;
        },
        5000));
}

// Windows dragged to the top of the screen reopen where they were left.
TEST_F(UserJourney, WindowsReopenWhereTheyWereLeft)
{
    writeSettings(QStringLiteral("defaultAction=message\r\ncallsLastKey=0\r\n[Calls]\r\n0=bob@127.0.0.1;Bob;0;1;0;\r\n"));
    QProcess *phone = nullptr;
    QString main = startPhone(phone);
    ASSERT_FALSE(main.isEmpty());
    // A first start opens inside the screen, frame and all.
    const QRect firstPlace = desktop.clientGeometry(main);
    const QMargins frame = desktop.frameExtents(main);
    EXPECT_GE(firstPlace.top() - frame.top(), 0);
    EXPECT_LE(firstPlace.bottom() + frame.bottom(), desktop.screenSize().height() - 1);
    EXPECT_LE(firstPlace.right() + frame.right(), desktop.screenSize().width() - 1);

    ASSERT_TRUE(desktop.dragTitleBar(main, QPoint(700, 0)));
    QTest::qWait(500);
    const QRect mainPlace = desktop.clientGeometry(main);
    EXPECT_EQ(mainPlace.top(), frame.top());  // the title bar at the top of the screen
    relay(QStringLiteral("/exit"));
    ASSERT_TRUE(ended(phone));
    main = startPhone(phone);
    ASSERT_FALSE(main.isEmpty());
    EXPECT_EQ(desktop.clientGeometry(main), mainPlace);

    // The conversation window too.
    const QString pattern = QStringLiteral("^bob@127\\.0\\.0\\.1$");
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+Tab")));
    ASSERT_TRUE(desktop.key(QStringLiteral("Down Return")));
    QString conversation = desktop.waitForWindow(phone->processId(), pattern);
    ASSERT_FALSE(conversation.isEmpty());
    ASSERT_TRUE(desktop.dragTitleBar(conversation, QPoint(40, 0)));
    QTest::qWait(500);
    const QRect conversationPlace = desktop.clientGeometry(conversation);
    relay(QStringLiteral("/exit"));
    ASSERT_TRUE(ended(phone));
    main = startPhone(phone);
    ASSERT_FALSE(main.isEmpty());
    // The Logs tab, the last one used, comes up again.
    ASSERT_TRUE(desktop.key(QStringLiteral("Down Return")));
    conversation = desktop.waitForWindow(phone->processId(), pattern);
    ASSERT_FALSE(conversation.isEmpty());
    EXPECT_EQ(desktop.clientGeometry(conversation), conversationPlace);
}

// F2 in the popup of a ringing call answers it.
TEST_F(UserJourney, AnswersFromTheIncomingCallPopupWithF2)
{
    writeSettings();
    QProcess *phone = nullptr;
    const QString main = startPhone(phone);
    ASSERT_FALSE(main.isEmpty());

    Sipp caller(QStringLiteral(TEST_DATA_DIR "/sipp/uac_call_until_bye.xml"));
    caller.setRemotePort(sipPort);
    ASSERT_TRUE(caller.start());
    const QString popup = desktop.waitForWindow(phone->processId(), kPopup);
    ASSERT_FALSE(popup.isEmpty());
    ASSERT_TRUE(desktop.activate(popup));
    ASSERT_TRUE(desktop.key(QStringLiteral("F2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasMessage(caller.sentMessages(), "ACK"); }, 15000))
        << caller.messageLog().toStdString();
    EXPECT_TRUE(desktop.waitForNoWindow(phone->processId(), kPopup));

    ASSERT_TRUE(desktop.activate(main));
    ASSERT_TRUE(desktop.key(QStringLiteral("F4")));
    EXPECT_EQ(caller.waitForFinished(15000), 0) << caller.messageLog().toStdString();
}

// The Contacts tab's menu adds a contact through the contact dialog; it is
// stored, and the dialog comes back for the next one.
TEST_F(UserJourney, AddsAContactFromTheContactsTab)
{
    writeSettings();
    QProcess *phone = nullptr;
    const QString main = startPhone(phone);
    ASSERT_FALSE(main.isEmpty());
    const QString contactsFile = home.filePath(QStringLiteral("phone/Contacts.xml"));
    const auto stored = [&](const char *entry) {
        QFile file(contactsFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(entry);
    };

    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+shift+Tab")));  // the Contacts tab
    for (const auto &[name, number, entry] :
         {std::tuple{"Dora Reis", "0612", "name=\"Dora Reis\" number=\"0612\""},
          std::tuple{"Ed", "sip:ed@127.0.0.1", "name=\"Ed\" number=\"sip:ed@127.0.0.1\""}}) {
        ASSERT_TRUE(desktop.activate(main));
        ASSERT_TRUE(desktop.key(QStringLiteral("Menu")));
        ASSERT_TRUE(desktop.key(QStringLiteral("Down Return")));  // Add: the first command without a selection
        const QString dialog = desktop.waitForWindow(phone->processId(), QStringLiteral("^Contact$"));
        ASSERT_FALSE(dialog.isEmpty());
        ASSERT_TRUE(desktop.activate(dialog));
        ASSERT_TRUE(desktop.type(QString::fromUtf8(name)));  // the name box has the keyboard
        ASSERT_TRUE(desktop.key(QStringLiteral("Tab")));
        ASSERT_TRUE(desktop.type(QString::fromUtf8(number)));
        ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
        EXPECT_TRUE(desktop.waitForNoWindow(phone->processId(), QStringLiteral("^Contact$")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored(entry); }, 5000)) << entry;
    }
}

// Exit from the conversation window ends the program; the next start comes up.
TEST_F(UserJourney, ExitsWithTheConversationWindowOpen)
{
    writeSettings(QStringLiteral("singleMode=0\r\n"));
    Sipp peer(QStringLiteral(TEST_DATA_DIR "/sipp/uas_answer.xml"));
    ASSERT_TRUE(peer.start());
    QProcess *phone = nullptr;
    const QString main = startPhone(phone);
    ASSERT_FALSE(main.isEmpty());

    ASSERT_TRUE(desktop.type(QStringLiteral("sip:bob@") + peer.address()));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    const QString conversation = desktop.waitForWindow(phone->processId(), QStringLiteral("^sip:bob@"));
    ASSERT_FALSE(conversation.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasMessage(peer.receivedMessages(), "ACK"); }, 15000))
        << peer.messageLog().toStdString();
    ASSERT_TRUE(desktop.activate(conversation));
    ASSERT_TRUE(desktop.key(QStringLiteral("F4")));
    EXPECT_EQ(peer.waitForFinished(15000), 0) << peer.messageLog().toStdString();

    ASSERT_TRUE(desktop.activate(conversation));
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+q")));
    EXPECT_TRUE(ended(phone)) << "the program is still running";

    QProcess *next = start();
    EXPECT_FALSE(desktop.waitForWindow(next->processId(), kMainWindow).isEmpty());
}

}  // namespace
