// What calls do besides ringing and talking, end to end against SIPp peers
// on 127.0.0.1: post-dial digits, event commands, recordings, local ringback,
// and the history row each call leaves.

#include "CallsFixture.h"

#include "engine/DtmfMethod.h"
#include "engine/SipEngine.h"
#include "support/WavPeak.h"
#include "ui/RinginDlg.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

namespace {

TEST_F(CallsFixture, PostDialDigitsGoAfterTheAnswerWithAPausePerComma)
{
    // As SIP INFO requests the digits show up in the callee's message log with their times, which
    // the pauses are measured by.
    settings.DTMFMethod = int(DtmfMethod::SipInfo);
    Sipp callee(sippScenario("uas_answer_media.xml"));
    callee.setKey(QStringLiteral("rtp_port"), QString::number(freeUdpPort()));
    ASSERT_TRUE(callee.start());
    start();

    const QString number = QStringLiteral("bob@") + callee.address();
    ASSERT_TRUE(calls->makeCall(number + QStringLiteral(",1,,2"), false));
    const auto infos = [&] {
        QList<Sipp::LoggedMessage> found;
        // Picks the digits out of everything the callee received, in the order of arrival.
        for (const Sipp::LoggedMessage &message : callee.receivedMessagesWithTimes()) {
            if (sipMethod(message.text) == "INFO")
                found << message;
        }
        return found;
    };
    // Two is the full number for ",1,,2": the empty group between the two commas adds a pause but
    // no request of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return infos().size() == 2; }, 10000)) << callee.messageLog().toStdString();
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(callee), 0) << callee.messageLog().toStdString();

    // The ACK tells when the call was answered.
    QDateTime answered;
    for (const Sipp::LoggedMessage &message : callee.receivedMessagesWithTimes()) {
        if (sipMethod(message.text) == "ACK")
            answered = message.at;
    }
    ASSERT_TRUE(answered.isValid()) << callee.messageLog().toStdString();
    const auto digits = infos();
    EXPECT_TRUE(sipBody(digits[0].text).contains("Signal=1")) << digits[0].text.toStdString();
    EXPECT_TRUE(sipBody(digits[1].text).contains("Signal=2")) << digits[1].text.toStdString();
    // The comma before the 1 asks for one second after the answer. The callee logs the ACK
    // slightly after the caller has sent it, so the measured gap may come out a little short; 50
    // ms are allowed for that.
    EXPECT_GE(answered.msecsTo(digits[0].at), 950);
    // One second after the first group, then one more for the empty group.
    EXPECT_GE(digits[0].at.msecsTo(digits[1].at), 2000);
    // The row keeps the number as it was dialled, commas and digits included.
    expectHistory(CallHistoryEntry::Outgoing, number + QStringLiteral(",1,,2"), QStringLiteral("Call Ended"));
}

// A user part a shell would split or interpret: spaces and double quotes
// travel escaped in a SIP URI, and the remote address keeps them so.
const QString kAwkwardCaller = QStringLiteral("o'hara%20%22x%22%20y;$(id)");

// Writes "<event> <number of further arguments>" and each argument on its own line.
const char kRecordScript[] = "#!/bin/sh\n"
                             "event=$1\n"
                             "shift\n"
                             "{ printf '%s %s\\n' \"$event\" \"$#\"; printf '%s\\n' \"$@\"; } >> \"$(dirname \"$0\")/events.log\"\n";

// One way an incoming call can go, with the commands it must run and the history row it must
// leave.
struct CommandCase {
    const char *name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*configure)(AppSettings &);
    // True when the test has to act as the user and answer; otherwise the settings decide what
    // happens to the call.
    bool answerFromPopup;
    QStringList events;  // in order
    int historyType;
    const char *historyInfo;
};

class EventCommands : public CallsFixture, public testing::WithParamInterface<CommandCase> {
protected:
    QTemporaryDir scripts;

    void setEveryCommand()
    {
        // The script writes events.log into its own folder. That folder is new for each test, so
        // the log starts out missing.
        const QString script = scripts.filePath(QStringLiteral("record.sh"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kRecordScript);
        // Closed before anything runs it: the last bytes might still be in the buffer, and Linux
        // can refuse to execute a file that is open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The path is quoted and the event name follows as the first argument. The script shifts
        // that name away and counts the rest, so a ring command with the caller added logs
        // "cmdCallRing 1" and then the caller.
        const auto command = [&](const char *event) {
            return QStringLiteral("\"%1\" %2").arg(script, QLatin1String(event));
        };
        // Every command gets the script, also those an incoming call must not run: cmdOutgoingCall
        // is in none of the expected lists and would show up as an extra event.
        settings.cmdIncomingCall = command("cmdIncomingCall");
        settings.cmdCallRing = command("cmdCallRing");
        settings.cmdOutgoingCall = command("cmdOutgoingCall");
        settings.cmdCallAnswer = command("cmdCallAnswer");
        settings.cmdCallStart = command("cmdCallStart");
        settings.cmdCallBusy = command("cmdCallBusy");
        settings.cmdCallEnd = command("cmdCallEnd");
    }

    // The events recorded, each checked to have had the caller's user part
    // as its one argument.
    QStringList recordedEvents() const
    {
        QFile file(scripts.filePath(QStringLiteral("events.log")));
        // No log means that no command has run, which is an empty list and not an error.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList events;
        // The log comes in pairs of lines, the event with its count and then the argument. A
        // caller split by a shell would give a count above 1 and extra lines, and so fail the
        // checks below.
        for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
            const QStringList head = lines[i].split(QLatin1Char(' '));
            events << head.first();
            EXPECT_EQ(head.value(1), QStringLiteral("1")) << lines[i].toStdString();
            EXPECT_EQ(lines[i + 1], kAwkwardCaller);
        }
        return events;
    }
};

TEST_P(EventCommands, RunWithTheCallersUserPartAsTheirOnlyArgument)
{
    setEveryCommand();
    // Runs after setEveryCommand(), so a case can take a single command away again, as the one
    // without a busy command does. Both must be done before start().
    GetParam().configure(settings);
    start();
    // SIPp takes -d as the length of its pauses in milliseconds, so an answered call lasts about
    // 300 ms.
    auto sipp = caller(kAwkwardCaller, QStringLiteral("X-Test: 1"), {QStringLiteral("-d"), QStringLiteral("300")});
    ASSERT_TRUE(sipp->start());
    if (GetParam().answerFromPopup) {
        // The popup appears only after the event loop has handled the call, so it is waited for
        // before it is answered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return popups->first() != nullptr; }, 5000)) << sipp->messageLog().toStdString();
        popups->first()->answer();
    }
    EXPECT_EQ(finish(*sipp), 0) << sipp->messageLog().toStdString();
    expectHistory(GetParam().historyType, kAwkwardCaller + QStringLiteral("@127.0.0.1"),
                  QString::fromLatin1(GetParam().historyInfo));
    // The lists are compared whole: a missing, extra, repeated or misplaced command fails the
    // test.
    EXPECT_EQ(recordedEvents(), GetParam().events);
}

// An automatic answer skips cmdCallRing, because the call never rings. A refused call runs the
// busy command and not cmdCallEnd, and with the busy command cleared nothing else takes its place.
INSTANTIATE_TEST_SUITE_P(
    IncomingCalls, EventCommands,
    testing::Values(
        CommandCase{"RungThenAnswered", [](AppSettings &) {}, true,
                    {"cmdIncomingCall", "cmdCallRing", "cmdCallAnswer", "cmdCallStart", "cmdCallEnd"},
                    CallHistoryEntry::Incoming, "Call Ended"},
        CommandCase{"AnsweredAtOnce", [](AppSettings &s) { s.autoAnswer = QStringLiteral("all"); }, false,
                    {"cmdIncomingCall", "cmdCallAnswer", "cmdCallStart", "cmdCallEnd"}, CallHistoryEntry::Incoming,
                    "Call Ended"},
        CommandCase{"RefusedAsBusy", [](AppSettings &s) { s.DND = true; }, false, {"cmdIncomingCall", "cmdCallBusy"},
                    CallHistoryEntry::Missed, "Busy Here"},
        CommandCase{"RefusedAsBusyWithoutBusyCommand",
                    [](AppSettings &s) {
                        s.DND = true;
                        s.cmdCallBusy.clear();
                    },
                    false, {"cmdIncomingCall"}, CallHistoryEntry::Missed, "Busy Here"}),
    [](const testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

// A caller to alice that speaks (a G.711 capture) once answered and hangs
// up `ms` milliseconds later.
std::unique_ptr<Sipp> speakingCaller(const AppSettings &settings, int ms)
{
    // The scenario file holds a placeholder for the capture, so its text is read and filled in
    // here before SIPp gets it.
    QFile scenario(sippScenario("uac_play_pcap.xml"));
    EXPECT_TRUE(scenario.open(QIODevice::ReadOnly));
    auto sipp = std::make_unique<Sipp>(QString::fromUtf8(scenario.readAll())
                                           .replace(QStringLiteral("PCAP_FILE"),
                                                    QStringLiteral("/usr/share/sip-tester/g711a.pcap")));
    sipp->setRemotePort(quint16(settings.sourcePort));
    // -s is the user that is called, -d the time in milliseconds before the caller hangs up.
    sipp->addArguments({QStringLiteral("-s"), QStringLiteral("alice"), QStringLiteral("-d"), QString::number(ms)});
    return sipp;
}

// Commands that log their event and then take their time: "<event> <seconds>"
// and the caller's user part as arguments.
class SlowCommands : public CallsFixture {
protected:
    QTemporaryDir scripts;

    // Returns the command line for one event. The script is written by the first call and shared
    // by the later ones, since event and seconds are arguments: cmdCallEnd with 2 gives the quoted
    // path, then "cmdCallEnd 2". The caller is added behind them, and the script ignores it.
    QString command(const char *event, int seconds)
    {
        const QString script = scripts.filePath(QStringLiteral("slow.sh"));
        if (!QFile::exists(script)) {
            QFile file(script);
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return a string.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // The event is logged before the sleep. A test that sees it in the log therefore knows
            // that the command is still running.
            file.write("#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/events.log\"\nsleep \"$2\"\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return QStringLiteral("\"%1\" %2 %3").arg(script, QLatin1String(event)).arg(seconds);
    }

    QStringList events() const
    {
        QFile file(scripts.filePath(QStringLiteral("events.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

struct EndCommandCase {
    const char *name;
    void (*configure)(AppSettings &);
    // The one command that this way of ending a call has to run.
    const char *command;
    int historyType;
    const char *historyInfo;
};

class TabClosedDuringEndCommand : public SlowCommands, public testing::WithParamInterface<EndCommandCase> {};

// The user closes the ended call's tab while its command runs: the call's
// handling goes on without the tab, which stays closed.
TEST_P(TabClosedDuringEndCommand, CallIsStillRecordedAndTheTabStaysClosed)
{
    // Two seconds leave the test enough time to see the log entry and close the tab before the
    // command is done.
    settings.cmdCallEnd = command("cmdCallEnd", 2);
    settings.cmdCallBusy = command("cmdCallBusy", 2);
    GetParam().configure(settings);
    start();
    auto sipp = caller(QStringLiteral("bob"), QStringLiteral("X-Test: 1"), {QStringLiteral("-d"), QStringLiteral("300")});
    ASSERT_TRUE(sipp->start());
    // From here the command still sleeps, so the tab below is closed in the middle of the call's
    // end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events().contains(QLatin1String(GetParam().command)); }, 10000))
        << sipp->messageLog().toStdString();
    ASSERT_EQ(messages->tabCount(), 1);
    EXPECT_TRUE(messages->closeTab(0, false));

    EXPECT_EQ(finish(*sipp), 0) << sipp->messageLog().toStdString();
    expectHistory(GetParam().historyType, QStringLiteral("bob@127.0.0.1"), QString::fromLatin1(GetParam().historyInfo));
    // Checked after the history row, so a tab brought back by the rest of the handling would be
    // noticed.
    EXPECT_EQ(messages->tabCount(), 0);
    // Exactly one event: closing the tab must neither run the command again nor set off the other
    // one.
    EXPECT_EQ(events(), QStringList{QLatin1String(GetParam().command)});
}

// The two cases end a call on different paths, one after a conversation and one by refusing it,
// and each path waits for its own command.
INSTANTIATE_TEST_SUITE_P(
    EndedCalls, TabClosedDuringEndCommand,
    testing::Values(EndCommandCase{"AnsweredThenHungUp", [](AppSettings &s) { s.autoAnswer = QStringLiteral("all"); },
                                   "cmdCallEnd", CallHistoryEntry::Incoming, "Call Ended"},
                    EndCommandCase{"RefusedAsBusy", [](AppSettings &s) { s.DND = true; }, "cmdCallBusy",
                                   CallHistoryEntry::Missed, "Busy Here"}),
    [](const testing::TestParamInfo<EndCommandCase> &info) { return std::string(info.param.name); });

struct GiveUpCase {
    const char *name;
    int incomingSeconds;  // how long each command takes
    int ringSeconds;
    // In SIP, 200 answers the CANCEL and 487 then ends the cancelled INVITE, so both appear
    // although nobody took the call.
    QList<int> responses;  // what the caller receives
    QStringList events;
};

class CallerGivesUpDuringCommand : public SlowCommands, public testing::WithParamInterface<GiveUpCase> {};

// The caller hangs up while an incoming call's command runs: what the call
// still had to do is not done for a call that is gone, and nothing rings on.
TEST_P(CallerGivesUpDuringCommand, NothingRingsForTheGoneCall)
{
    // With 0 seconds the script returns at once, so each case has only one command that is slow
    // enough to be running when the CANCEL arrives.
    settings.cmdIncomingCall = command("cmdIncomingCall", GetParam().incomingSeconds);
    settings.cmdCallRing = command("cmdCallRing", GetParam().ringSeconds);
    settings.localDTMF = true;
    start();
    // Made by hand, because this scenario cancels its own INVITE while the phone has not answered.
    Sipp sipp(sippScenario("uac_cancel.xml"));
    sipp.setRemotePort(quint16(settings.sourcePort));
    sipp.setKey(QStringLiteral("caller"), QStringLiteral("bob"));
    sipp.addArguments({QStringLiteral("-s"), QStringLiteral("alice")});
    ASSERT_TRUE(sipp.start());
    EXPECT_EQ(finish(sipp), 0) << sipp.messageLog().toStdString();

    // The row's info is written once the call's end was handled, after the commands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyRows() == 1 && !history->text(0, CallHistory::Info).isEmpty(); },
                                10000));
    EXPECT_EQ(history->rows().front().entry.type, CallHistoryEntry::Missed);
    // The whole list is compared, so a 180 sent after the caller has gone would fail here.
    EXPECT_EQ(responses(sipp), GetParam().responses);
    EXPECT_EQ(events(), GetParam().events);
    EXPECT_TRUE(popups->isEmpty());
    EXPECT_FALSE(engine->engine().isPlayingSound());
    QTest::qWait(300);  // nothing comes up late either
    EXPECT_TRUE(popups->isEmpty());
    EXPECT_FALSE(engine->engine().isPlayingSound());
}

// In the first case the CANCEL comes before the phone rings, so 180 and cmdCallRing must both be
// missing. In the second, ringing has begun: 180 is out and the ring command has started, but no
// popup or sound may follow.
INSTANTIATE_TEST_SUITE_P(
    IncomingCalls, CallerGivesUpDuringCommand,
    testing::Values(GiveUpCase{"DuringIncomingCommand", 2, 0, {100, 200, 487}, {"cmdIncomingCall"}},
                    GiveUpCase{"DuringRingCommand", 0, 2, {100, 180, 200, 487}, {"cmdIncomingCall", "cmdCallRing"}}),
    [](const testing::TestParamInfo<GiveUpCase> &info) { return std::string(info.param.name); });

// The length of a constant-bitrate MP3 (layer III) file by the bit rate of
// its first frame, which comes right at the start or after an ID3 tag; 0
// when no frame is found there.
double mp3Seconds(const QByteArray &data)
{
    qsizetype at = 0;
    // An ID3v2 tag has a 10-byte header whose last four bytes hold the size, 7 bits in each. The
    // bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the first frame is at 267.
    if (data.startsWith("ID3") && data.size() >= 10)
        at = 10 + ((data[6] & 0x7f) << 21 | (data[7] & 0x7f) << 14 | (data[8] & 0x7f) << 7 | (data[9] & 0x7f));
    // The three header bytes read here must lie inside the data. The mask keeps the top three sync
    // bits and the two layer bits, and 0xe2 is sync with layer III.
    if (at + 3 >= data.size() || quint8(data[at]) != 0xff || (quint8(data[at + 1]) & 0xe6) != 0xe2)
        return 0;
    // Bit rates in kbit/s by the 4-bit index of the frame header. Index 0 is a free rate and 15 is
    // not allowed; both are 0 here and lead to a length of 0.
    static const int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    // Both version bits set mean MPEG-1. The lower-rate versions share the second table.
    const bool isMpeg1 = (quint8(data[at + 1]) & 0x18) == 0x18;
    // Through a pointer: GCC 12 with -fsanitize=undefined miscompiles
    // indexing a conditional expression of two arrays.
    const int *kbpsTable = isMpeg1 ? mpeg1 : mpeg2;
    // The index is the upper half of the third byte: 0x90 gives 9, which is 128 kbit/s in MPEG-1.
    const int kbps = kbpsTable[quint8(data[at + 2]) >> 4];
    // Bytes to bits, divided by bits per second: 16000 bytes at 128 kbit/s are one second. The tag
    // is left out, as it is not sound.
    return kbps ? double(data.size() - at) * 8 / (kbps * 1000) : 0;
}

class Recording : public CallsFixture, public testing::WithParamInterface<const char *> {};

TEST_P(Recording, AnsweredCallLeavesOneFileWithThePeersAudio)
{
    QTemporaryDir folder;
    const QString format = QString::fromLatin1(GetParam());
    const QString suffix = format == QStringLiteral("wav") ? QStringLiteral("wav") : QStringLiteral("mp3");
    settings.autoRecording = true;
    settings.recordingFormat = format;
    settings.recordingPath = folder.path();
    settings.autoAnswer = QStringLiteral("all");
    start();

    // The caller speaks for 2.5 seconds, well above the one second that the MP3 check asks for.
    std::unique_ptr<Sipp> sipp = speakingCaller(settings, 2500);
    ASSERT_TRUE(sipp->start());
    EXPECT_EQ(finish(*sipp), 0) << sipp->messageLog().toStdString();

    const QDir dir(folder.path());
    // The MP3 is made from the finished WAV, which then goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir.entryList(QDir::Files) == dir.entryList({QStringLiteral("*.") + suffix}); },
                                15000))
        << dir.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    // The wait only tells that no file of another kind is left; that there is exactly one
    // recording is checked here.
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The name is made of day, time, the caller, the direction and the called user. The pattern is
    // anchored at both ends, so a leftover double suffix would not pass.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}-sipp-incoming-alice\\.") + suffix + QLatin1Char('$'))
                    .match(files.first())
                    .hasMatch())
        << files.first().toStdString();
    const QString path = dir.filePath(files.first());
    if (suffix == QStringLiteral("wav")) {
        // 16-bit samples reach 32767. A peak above 1000 means that the peer's voice was recorded,
        // while silence would stay near 0.
        EXPECT_GT(peakOfWav(path), 1000);
    } else {
        QFile mp3(path);
        ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
        const QByteArray data = mp3.readAll();
        EXPECT_GE(mp3Seconds(data), 1.0);  // the call's audio, not a header alone
    }
    expectHistory(CallHistoryEntry::Incoming, QStringLiteral("sipp@") + sipp->address(), QStringLiteral("Call Ended"));
}

INSTANTIATE_TEST_SUITE_P(Formats, Recording, testing::Values("wav", ""),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(*info.param ? "Wav" : "Mp3");
                         });

// Seconds of sound in a finished 16-bit PCM WAV file; 0 when unreadable.
double wavSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray data = file.readAll();
    // Other chunks may come before the sound, so its start is searched for and not taken to be at
    // a fixed place.
    const qsizetype start = data.indexOf("data");
    // 44 bytes is the size of the plain PCM header, so anything shorter cannot hold sound, and the
    // read at offset 28 below stays inside the data.
    if (!data.startsWith("RIFF") || data.size() < 44 || start < 0)
        return 0;
    // Offset 28 is the byte rate when the format chunk comes first, as in a plain PCM file.
    const quint32 bytesPerSecond = qFromLittleEndian<quint32>(data.constData() + 28);
    // The 8 bytes are the name and size of the data chunk. At 16000 bytes per second, 24000 bytes
    // of sound give 1.5 seconds. The sound is taken to run to the end of the file.
    return bytesPerSecond ? double(data.size() - start - 8) / bytesPerSecond : 0;
}

// The answer's commands take their time: the recording has started with the
// call all the same.
TEST_F(SlowCommands, AutomaticRecordingStartsBeforeTheAnswerCommands)
{
    QTemporaryDir folder;
    settings.autoRecording = true;
    settings.recordingFormat = QStringLiteral("wav");
    settings.recordingPath = folder.path();
    settings.autoAnswer = QStringLiteral("all");
    // The command takes 3 seconds and the call only 2. A recording that waited for the command
    // would begin after the caller had hung up and could not reach the 1.5 seconds asked for
    // below.
    settings.cmdCallAnswer = command("cmdCallAnswer", 3);
    start();
    std::unique_ptr<Sipp> sipp = speakingCaller(settings, 2000);
    ASSERT_TRUE(sipp->start());
    EXPECT_EQ(finish(*sipp), 0) << sipp->messageLog().toStdString();

    const QDir dir(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir.entryList(QDir::Files).size() == 1; }, 15000))
        << dir.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(wavSeconds(dir.filePath(dir.entryList(QDir::Files).first())), 1.5);
    EXPECT_EQ(events(), QStringList{QStringLiteral("cmdCallAnswer")});
}

struct RingbackCase {
    const char *name;
    const char *scenario;
    const char *earlyState;  // the state text while the callee has not answered
    // Whether the phone itself must play a tone before the answer.
    bool ringback;
};

class Ringback : public CallsFixture, public testing::WithParamInterface<RingbackCase> {};

TEST_P(Ringback, PlaysOnlyWhileTheCalleeRingsWithoutEarlyMedia)
{
    Sipp callee(sippScenario(GetParam().scenario));
    ASSERT_TRUE(callee.start());
    start();
    const QString number = QStringLiteral("bob@") + callee.address();
    ASSERT_TRUE(calls->makeCall(number, false));
    // The newest state text, or an empty string as long as none has arrived.
    const auto lastStatus = [&] { return statuses.isEmpty() ? QString() : statuses.last().first; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastStatus() == QLatin1String(GetParam().earlyState); }, 5000))
        << lastStatus().toStdString();
    // Must be checked before the callee answers, so it follows right after the early state was
    // seen. A callee that sends early media is heard itself, and a local tone would sound over it.
    EXPECT_EQ(engine->engine().isPlayingSound(), GetParam().ringback);

    // Only the beginning is compared, so the text may go on behind "Connected".
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastStatus().startsWith(QStringLiteral("Connected")); }, 5000));
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(callee), 0) << callee.messageLog().toStdString();
    expectHistory(CallHistoryEntry::Outgoing, number, QStringLiteral("Call Ended"));
}

// The state texts are the usual SIP phrases for 180 and 183. The first callee only signals that it
// rings, the second already sends a media description before it answers.
INSTANTIATE_TEST_SUITE_P(
    OutgoingCalls, Ringback,
    testing::Values(RingbackCase{"RingingWithoutSdp", "uas_ring_then_answer.xml", "Ringing", true},
                    RingbackCase{"EarlyMedia", "uas_early_media_then_answer.xml", "Session Progress", false}),
    [](const testing::TestParamInfo<RingbackCase> &info) { return std::string(info.param.name); });

}  // namespace
