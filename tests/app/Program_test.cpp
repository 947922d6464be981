// The program itself, started as a user would start it, twice.

#include "app/SingleInstance.h"

#include "TestFiles.h"
#include "support/FreePort.h"
#include "support/ProgramCopy.h"
#include "support/Sipp.h"
#include "support/Desktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/socket.h>

namespace {

class ProgramTest : public testing::Test {
protected:
    QTemporaryDir home;
    QTemporaryDir runtimeDir;
    std::vector<std::unique_ptr<QProcess>> running;
    QString display;  // an X display for the programs; none: offscreen

    void TearDown() override
    {
        for (auto &process : running) {
            process->kill();
            process->waitForFinished();
        }
    }

    // A portable copy of the program in a folder of its own.
    QString installCopy(const QString &folder)
    {
        const QString path = copyProgram(QStringLiteral(BRISAVOZ_PROGRAM), home.filePath(folder));
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        env.insert(QStringLiteral("HOME"), home.path());
        // The update check at start goes through a proxy that is not there.
        env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:9"));
        env.remove(QStringLiteral("no_proxy"));
        env.remove(QStringLiteral("NO_PROXY"));
        return env;
    }

    QProcess *start(const QString &program, const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted());
        running.push_back(std::move(process));
        return running.back().get();
    }

    // Starts the first instance and waits until it takes commands.
    QProcess *startFirst(const QString &program, const QStringList &arguments = {})
    {
        QProcess *first = start(program, arguments);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
        const QString socket = SingleInstance::serverNameFor(program);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));
        return first;
    }

    // A settings file that exists already, so a start is not the first one:
    // the local account on a free port, in multi-call mode, so a call shows
    // its conversation window.
    int writePhoneSettings(const QString &folder, const QString &extra = {})
    {
        const int port = freeTcpUdpPort();
        writeBytes(home.filePath(folder + QStringLiteral("/brisavoz.ini")),
                   utf16File(QStringLiteral("[Settings]\r\nsourcePort=%1\r\nenableLocalAccount=1\r\n"
                                            "audioCodecs=PCMU/8000/1\r\nsingleMode=0\r\n")
                                 .arg(port)
                             + extra));
        return port;
    }

    // Runs a second start to its end; returns its exit code.
    int runSecond(const QString &program, const QStringList &arguments)
    {
        QProcess *second = start(program, arguments);
        EXPECT_TRUE(second->waitForFinished(10000)) << arguments.join(u' ').toStdString();
        return second->exitStatus() == QProcess::NormalExit ? second->exitCode() : -1;
    }
};

TEST_F(ProgramTest, CopiesInDifferentFoldersRunIndependently)
{
    const QString a = installCopy(QStringLiteral("a"));
    const QString b = installCopy(QStringLiteral("b"));
    QProcess *first = startFirst(a);
    QProcess *other = startFirst(b);
    EXPECT_EQ(runSecond(b, {QStringLiteral("/exit")}), 0);
    EXPECT_TRUE(other->waitForFinished(10000));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("a/brisavoz.ini"))));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("b/brisavoz.ini"))));
}

TEST_F(ProgramTest, CommandsForARunningPhoneStartNothingWhenNoneRuns)
{
    const QString program = installCopy(QStringLiteral("a"));
    for (const char *argument : {"/exit", "/answer", "/hangupall"})
        EXPECT_EQ(runSecond(program, {QString::fromLatin1(argument)}), 0);
    EXPECT_FALSE(QFile::exists(SingleInstance::serverNameFor(program)));
}

TEST_F(ProgramTest, TerminationSignalSavesTheSettings)
{
    const QString program = installCopy(QStringLiteral("a"));
    QProcess *first = startFirst(program);
    const QString settings = home.filePath(QStringLiteral("a/brisavoz.ini"));
    EXPECT_FALSE(readUtf16File(settings).contains(QStringLiteral("accountId=")));
    kill(pid_t(first->processId()), SIGTERM);
    EXPECT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(readUtf16File(settings).contains(QStringLiteral("accountId=")));
}

// What a second start's argument does to the running phone.
enum class Effect { BroughtForward, Ignored, Placed, Answered, HungUp, DigitsSent };

struct RelayCase {
    const char *name;
    const char *argument;  // %1: the address of the peer that answers calls
    Effect effect;
};

void PrintTo(const RelayCase &c, std::ostream *os)
{
    *os << c.name;
}

bool anyMessage(const QList<QByteArray> &messages, const std::function<bool(const QByteArray &)> &test)
{
    return std::any_of(messages.begin(), messages.end(), test);
}

// The running phone starts out of sight on a desktop of its own, so that a
// window brought forward shows; calls go to SIPp peers.
class RelayTest : public ProgramTest, public testing::WithParamInterface<RelayCase> {
protected:
    Desktop desktop;

    bool mainWindowShown(const QProcess &phone) const
    {
        return !desktop.windows(phone.processId(), QStringLiteral("^Brisavoz$")).isEmpty();
    }
};

TEST_P(RelayTest, EachArgumentHasItsEffect)
{
    const RelayCase &c = GetParam();
    ASSERT_TRUE(desktop.start());
    display = desktop.display();
    const QString program = installCopy(QStringLiteral("a"));
    const int port = writePhoneSettings(QStringLiteral("a"), QStringLiteral("DTMFMethod=3\r\n"));
    QProcess *first = startFirst(program, {QStringLiteral("/minimized")});

    // The peer this argument needs, and the call it acts on.
    std::unique_ptr<Sipp> peer;
    if (c.effect == Effect::Answered) {
        peer = std::make_unique<Sipp>(QStringLiteral(TEST_DATA_DIR "/sipp/uac_call_until_bye.xml"));
        peer->setRemotePort(quint16(port));
        ASSERT_TRUE(peer->start());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return anyMessage(peer->receivedMessages(), [](auto &m) { return sipStatusCode(m) == 180; }); },
            10000));
    } else if (c.effect == Effect::Placed || c.effect == Effect::HungUp || c.effect == Effect::DigitsSent) {
        // The media scenario answers the INFO requests that carry the digits.
        peer = std::make_unique<Sipp>(c.effect == Effect::DigitsSent
                                          ? QStringLiteral(TEST_DATA_DIR "/sipp/uas_answer_media.xml")
                                          : QStringLiteral(TEST_DATA_DIR "/sipp/uas_answer.xml"));
        if (c.effect == Effect::DigitsSent)
            peer->setKey(QStringLiteral("rtp_port"), QString::number(freeUdpPort()));
        ASSERT_TRUE(peer->start());
        if (c.effect != Effect::Placed) {
            EXPECT_EQ(runSecond(program, {QStringLiteral("sip:bob@") + peer->address()}), 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return peer->receivedMessages().size() >= 2; }, 10000));  // INVITE, ACK
        }
    }
    if (c.effect == Effect::BroughtForward || c.effect == Effect::Ignored) {
        ASSERT_FALSE(mainWindowShown(*first));
    }

    QString argument = QString::fromUtf8(c.argument);
    if (argument.contains(QStringLiteral("%1")))
        argument = argument.arg(peer->address());
    EXPECT_EQ(runSecond(program, argument.isEmpty() ? QStringList{} : QStringList{argument}), 0);

    const auto received = [&](const std::function<bool(const QByteArray &)> &test) {
        return QTest::qWaitFor([&] { return anyMessage(peer->receivedMessages(), test); }, 10000);
    };
    switch (c.effect) {
    case Effect::BroughtForward:
        EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindowShown(*first); }, 10000));
        break;
    case Effect::Ignored:
        // A command that changes nothing here: once it is through, whatever
        // the argument asked of the running phone has been done.
        EXPECT_EQ(runSecond(program, {QStringLiteral("/hangupall")}), 0);
        EXPECT_FALSE(mainWindowShown(*first));
        break;
    case Effect::Placed:
        EXPECT_TRUE(received([](const QByteArray &m) { return m.startsWith("INVITE sip:bob@127.0.0.1"); }));
        break;
    case Effect::Answered:
        EXPECT_TRUE(received([](const QByteArray &m) { return sipStatusCode(m) == 200; }));
        break;
    case Effect::HungUp:
        EXPECT_TRUE(received([](const QByteArray &m) { return m.startsWith("BYE "); }));
        break;
    case Effect::DigitsSent:
        for (const QByteArray &digit : {QByteArray("Signal=1"), QByteArray("Signal=2")})
            EXPECT_TRUE(received([&](const QByteArray &m) { return m.startsWith("INFO ") && m.contains(digit); }))
                << digit.constData();
        break;
    }

    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(runSecond(program, {QStringLiteral("/exit")}), 0);
    EXPECT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(readUtf16File(home.filePath(QStringLiteral("a/brisavoz.ini"))).contains(QStringLiteral("accountId=")));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RelayTest,
    testing::Values(RelayCase{"Nothing", "", Effect::BroughtForward},
                    RelayCase{"Minimized", "/minimized", Effect::Ignored},
                    RelayCase{"Hidden", "/hidden", Effect::Ignored},
                    RelayCase{"Address", "\"SIP:bob@%1\"", Effect::Placed},
                    RelayCase{"Answer", "/answer", Effect::Answered},
                    RelayCase{"HangUpAll", "/hangupall", Effect::HungUp},
                    RelayCase{"Dtmf", "/dtmf:12", Effect::DigitsSent}),
    [](const testing::TestParamInfo<RelayCase> &info) { return std::string(info.param.name); });

// The settings file edited by hand while the phone runs: its saves, the
// deferred one after a volume change and the one at the end, keep the edits.
TEST_F(ProgramTest, HandEditsSurviveTheSavesOfTheRunningPhone)
{
    const QString program = installCopy(QStringLiteral("a"));
    writePhoneSettings(QStringLiteral("a"));
    QProcess *first = startFirst(program);
    const QString settings = home.filePath(QStringLiteral("a/brisavoz.ini"));
    QString text = readUtf16File(settings);
    ASSERT_TRUE(text.contains(QStringLiteral("audioCodecs=PCMU/8000/1\r\n")));
    text.replace(QStringLiteral("audioCodecs=PCMU/8000/1"), QStringLiteral("audioCodecs=PCMA/8000/1"));
    writeBytes(settings, utf16File(text + QStringLiteral("[Account1]\r\nlabel=Added by hand\r\n")));
    const auto editsKept = [&] {
        const QString saved = readUtf16File(settings);
        return saved.contains(QStringLiteral("audioCodecs=PCMA/8000/1\r\n"))
               && saved.contains(QStringLiteral("[Account1]\r\nlabel=Added by hand\r\n"));
    };

    EXPECT_EQ(runSecond(program, {QStringLiteral("rivo:speakdown")}), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return readUtf16File(settings).contains(QStringLiteral("volumeOutput=95\r\n")); }, 15000));
    EXPECT_TRUE(editsKept());

    EXPECT_EQ(runSecond(program, {QStringLiteral("/exit")}), 0);
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_TRUE(editsKept());
}

// A relayed argument with line breaks: the address before the first one is
// called, and nothing of the rest reaches the settings file.
TEST_F(ProgramTest, RelayedLineBreaksPlantNothingInTheSettings)
{
    const QString program = installCopy(QStringLiteral("a"));
    writePhoneSettings(QStringLiteral("a"));
    QProcess *first = startFirst(program);
    Sipp callee(QStringLiteral(TEST_DATA_DIR "/sipp/uas_answer.xml"));
    ASSERT_TRUE(callee.start());
    EXPECT_EQ(runSecond(program, {QStringLiteral("sip:bob@") + callee.address()
                                  + QStringLiteral(",1\n[Account1]\nlabel=Planted\naccountId=1")}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !callee.receivedMessages().isEmpty(); }, 10000));
    const QByteArray requestLine = callee.receivedMessages().front().split('\r').front();
    EXPECT_TRUE(requestLine.startsWith("INVITE sip:bob@" + callee.address().toUtf8())) << requestLine.toStdString();
    EXPECT_FALSE(requestLine.contains(',')) << requestLine.toStdString();

    EXPECT_EQ(runSecond(program, {QStringLiteral("/exit")}), 0);
    ASSERT_TRUE(first->waitForFinished(10000));
    const QString text = readUtf16File(home.filePath(QStringLiteral("a/brisavoz.ini")));
    EXPECT_FALSE(text.contains(QStringLiteral("Planted"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("[Account1]")));
    EXPECT_TRUE(text.contains(QStringLiteral("accountId=0\r\n")));
}

// The process that listens on a running phone's socket, 0 when none does.
pid_t listeningPhone(const QString &program)
{
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::serverNameFor(program));
    if (!socket.waitForConnected(1000))
        return 0;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return 0;
    return credentials.pid;
}

// Ended: no such process, or one that only waits to be reaped.
bool processGone(pid_t pid)
{
    if (kill(pid, 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

// A crash of a phone that has run for more than ten seconds with its engine
// up: the report lands beside the portable program and the phone comes back.
// The phone that comes back is no child of the test: should it outlive the
// test, it is ended by its process id, or it would hold ctest's output.
TEST_F(ProgramTest, CrashOfARunningPhoneWritesAReportAndStartsItAgain)
{
    const QString program = installCopy(QStringLiteral("a"));
    writePhoneSettings(QStringLiteral("a"));
    QProcess *first = startFirst(program);
    const pid_t crashed = pid_t(first->processId());
    QTest::qWait(11000);
    kill(crashed, SIGSEGV);
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);  // ended quietly, not by the signal

    const QStringList reports = QDir(home.filePath(QStringLiteral("a"))).entryList({QStringLiteral("dump*.dmp")});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(readBytes(home.filePath(QStringLiteral("a/")) + reports.first()).startsWith("signal: 11 "));
    pid_t restarted = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            restarted = listeningPhone(program);
            return restarted != 0 && restarted != crashed;
        },
        20000));
    if (restarted == 0 || restarted == crashed)
        return;
    EXPECT_EQ(runSecond(program, {QStringLiteral("/exit")}), 0);
    const bool ended = QTest::qWaitFor([&] { return processGone(restarted); }, 20000);
    EXPECT_TRUE(ended) << "the restarted phone did not take /exit";
    if (!ended)
        kill(restarted, SIGKILL);
}

// How the running phone is told to end.
enum class EndRequest { ExitCommand, TerminationSignal };

class ProgramEndTest : public ProgramTest, public testing::WithParamInterface<EndRequest> {};

// A call runs with its conversation window open: the phone still ends, and
// the next start is a running phone again, not a relay to a dead one.
TEST_P(ProgramEndTest, EndsDuringACallAndStartsAgain)
{
    const QString program = installCopy(QStringLiteral("a"));
    writePhoneSettings(QStringLiteral("a"));
    QProcess *first = startFirst(program);
    Sipp callee(QStringLiteral(TEST_DATA_DIR "/sipp/uas_answer.xml"));
    ASSERT_TRUE(callee.start());
    EXPECT_EQ(runSecond(program, {QStringLiteral("sip:bob@") + callee.address()}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return callee.receivedMessages().size() >= 2; }, 10000));  // INVITE, ACK

    if (GetParam() == EndRequest::ExitCommand)
        EXPECT_EQ(runSecond(program, {QStringLiteral("/exit")}), 0);
    else
        kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(5000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(callee.waitForFinished(10000), 0) << callee.messageLog().toStdString();  // the call got its BYE

    QProcess *again = startFirst(program);
    EXPECT_EQ(again->state(), QProcess::Running);
    EXPECT_EQ(runSecond(program, {QStringLiteral("/exit")}), 0);
    EXPECT_TRUE(again->waitForFinished(5000));
}

INSTANTIATE_TEST_SUITE_P(Requests, ProgramEndTest,
                         testing::Values(EndRequest::ExitCommand, EndRequest::TerminationSignal),
                         [](const testing::TestParamInfo<EndRequest> &info) {
                             return info.param == EndRequest::ExitCommand ? std::string("ExitCommand")
                                                                          : std::string("TerminationSignal");
                         });

}  // namespace
