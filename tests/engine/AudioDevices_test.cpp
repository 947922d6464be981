// Sound devices against a private PulseAudio daemon whose null sinks and
// sources stand in for sound cards; calls come from SIPp on 127.0.0.1.

#include "engine/EngineController.h"

#include "engine/SoundServerWatcher.h"
#include "engine/WindowMessage.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/PulseAudioServer.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// Calls, then answers every re-INVITE until the callee hangs up.
const QString kCallScenario = QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="call that takes re-INVITEs">
  <send retrans="500">
    <![CDATA[

      INVITE sip:[service]@[remote_ip]:[remote_port] SIP/2.0
      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
      Max-Forwards: 70
      From: <sip:sipp@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]
      To: <sip:[service]@[remote_ip]:[remote_port]>
      Call-ID: [call_id]
      CSeq: 1 INVITE
      Contact: <sip:sipp@[local_ip]:[local_port];transport=[transport]>
      Content-Type: application/sdp
      Content-Length: [len]

      v=0
      o=sipp 1 1 IN IP[local_ip_type] [local_ip]
      s=-
      c=IN IP[media_ip_type] [media_ip]
      t=0 0
      m=audio [media_port] RTP/AVP 0
      a=rtpmap:0 PCMU/8000
      a=sendrecv

    ]]>
  </send>
  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="200" rtd="true" rrs="true"/>
  <send>
    <![CDATA[

      ACK [next_url] SIP/2.0
      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
      [routes]
      Max-Forwards: 70
      From: <sip:sipp@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]
      [last_To:]
      Call-ID: [call_id]
      CSeq: 1 ACK
      Content-Length: 0

    ]]>
  </send>

  <label id="1"/>
  <recv request="INVITE" optional="true" next="2"/>
  <recv request="BYE" next="3"/>

  <label id="2"/>
  <send>
    <![CDATA[

      SIP/2.0 200 OK
      [last_Via:]
      [last_From:]
      [last_To:]
      [last_Call-ID:]
      [last_CSeq:]
      Contact: <sip:sipp@[local_ip]:[local_port];transport=[transport]>
      Content-Type: application/sdp
      Content-Length: [len]

      v=0
      o=sipp 1 1 IN IP[local_ip_type] [local_ip]
      s=-
      c=IN IP[media_ip_type] [media_ip]
      t=0 0
      m=audio [media_port] RTP/AVP 0
      a=rtpmap:0 PCMU/8000
      a=sendrecv

    ]]>
  </send>
  <recv request="ACK" next="1"/>

  <label id="3"/>
  <send>
    <![CDATA[

      SIP/2.0 200 OK
      [last_Via:]
      [last_From:]
      [last_To:]
      [last_Call-ID:]
      [last_CSeq:]
      Content-Length: 0

    ]]>
  </send>
</scenario>
)");

// The library and the watcher find the daemon through the environment.
class ScopedEnvironment {
public:
    // Sets the given variables for the object's lifetime and remembers what each held before.
    // Variables not named in `environment` are left as they are.
    explicit ScopedEnvironment(const QProcessEnvironment &environment)
    {
        for (const QString &name : environment.keys()) {
            const QByteArray key = name.toUtf8();
            // The old value is read before it is overwritten. No value means the variable was not
            // set, which differs from set but empty, and the destructor needs to know which of the
            // two to bring back.
            saved_.emplace_back(key, qEnvironmentVariableIsSet(key) ? std::optional(qgetenv(key)) : std::nullopt);
            qputenv(key, environment.value(name).toUtf8());
        }
    }
    // Brings back what was there when the object was made. Objects that cover the same variables
    // must therefore end in reverse order, as a local one inside a test does before the fixture's
    // own.
    ~ScopedEnvironment()
    {
        for (const auto &[key, value] : saved_) {
            if (value)
                qputenv(key, *value);
            else
                qunsetenv(key);
        }
    }

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// The library looks for the sound server once per process and never again
// (nor after the server went away), so one daemon serves all these tests;
// each test starts with the same devices.
class AudioDevicesTest : public testing::Test, protected SettingsFixture {
protected:
    // Static, so it outlives the single tests. What a test does to its devices or defaults would
    // be seen by the next one if SetUp() and TearDown() did not put the same set back.
    static inline std::unique_ptr<PulseAudioServer> pulse;
    QTemporaryDir home;
    // Optional because its values come from the daemon and are filled in during SetUp(). It is
    // destroyed with the fixture, after TearDown() has ended the controller, so the engine never
    // runs with the old environment.
    std::optional<ScopedEnvironment> environment;
    AppSettings settings;
    std::unique_ptr<EngineController> controller;
    // Stays -1 until the handler in startEngine() sees a call, which is what callIn() waits for.
    // Each test has a new fixture and so starts from -1 again.
    int callId = -1;  // of the last incoming call, answered at once

    static void SetUpTestSuite()
    {
        pulse = std::make_unique<PulseAudioServer>();
        ASSERT_TRUE(pulse->start()) << pulse->log().toStdString();
    }

    static void TearDownTestSuite() { pulse.reset(); }

    void SetUp() override
    {
        // The library must leave the user's own folders alone.
        qputenv("HOME", home.path().toUtf8());
        // Must come before startEngine(): the variables have to be in place when the library looks
        // for its sound server.
        environment.emplace(pulse->clientEnvironment());
        // Added anew for each test, since tests unplug devices and move the defaults.
        ASSERT_TRUE(addDevices(*pulse)) << pulse->log().toStdString();
        settings = load();
        settings.sourcePort = freeTcpUdpPort();
    }

    void TearDown() override
    {
        // The engine goes first, so it has let go of its streams before the devices vanish.
        // Otherwise it would spend its last moments moving to other devices.
        controller.reset();
        // The results are ignored on purpose: a test that failed halfway may have left a device
        // unplugged, and then there is nothing to remove.
        for (const char *sink : {"SinkA", "SinkB", "SinkC"})
            pulse->removeSink(QLatin1String(sink));
        for (const char *source : {"MicA", "MicB"})
            pulse->removeSource(QLatin1String(source));
    }

    // Three speakers and two microphones; Sink A and Mic A are the defaults.
    static bool addDevices(PulseAudioServer &server)
    {
        // The chain stops at the first command that fails. The defaults come last because a device
        // must exist before it can be made the default.
        return server.addNullSink(QStringLiteral("SinkA"), QStringLiteral("Sink A"))
               && server.addNullSink(QStringLiteral("SinkB"), QStringLiteral("Sink B"))
               && server.addNullSink(QStringLiteral("SinkC"), QStringLiteral("Sink C"))
               && server.addNullSource(QStringLiteral("MicA"), QStringLiteral("Mic A"))
               && server.addNullSource(QStringLiteral("MicB"), QStringLiteral("Mic B"))
               && server.setDefaultSink(QStringLiteral("SinkA")) && server.setDefaultSource(QStringLiteral("MicA"));
    }

    void startEngine()
    {
        controller = std::make_unique<EngineController>(settings, [] { return qint64(0); });
        // Connected before start(), so no call can come in unseen. The id is stored before
        // answering, so it is already known to whatever the answer sets off.
        QObject::connect(controller.get(), &EngineController::engineEvent, [this](const EngineEvent &event) {
            if (event.message == UM_ON_CALL_STATE && event.callInfo->state == CallState::Incoming) {
                callId = event.callInfo->id;
                engine().answer(callId);
            }
        });
        ASSERT_TRUE(controller->start());
        const std::vector<AudioDevice> devices = engine().audioDevices();
        // Looks for one of the test's own devices in the library's list. Since the library
        // searches only once per process, an early search would make every later check fail for a
        // reason hard to see, so the test stops here with an explanation.
        ASSERT_TRUE(std::any_of(devices.begin(), devices.end(), [](const AudioDevice &device) {
            return device.name == QStringLiteral("Sink A");
        })) << "the library looked for the sound server before this test program's daemon was up";
    }

    SipEngine &engine() { return controller->engine(); }

    // All three names go into one string, so a single comparison checks them together and a
    // failure shows them all.
    std::string devicesInUse()
    {
        return QStringLiteral("capture %1, playback %2, ring %3")
            .arg(engine().currentCaptureDevice(), engine().currentPlaybackDevice(), engine().currentRingDevice())
            .toStdString();
    }

    // The engine learns of device changes some time after they are made, so the names are polled
    // for up to ten seconds instead of being read once.
    bool waitForDevicesInUse(const std::string &expected)
    {
        return QTest::qWaitFor([&] { return devicesInUse() == expected; }, 10000);
    }

    // Daemon names of the devices the engine's streams use.
    QStringList streamDevices(const QString &streams, const QString &devices) const
    {
        // Two lists are joined here, because a stream's line names its device only by index. With
        // the stream line "7, 2, ..." and the device line "2, SinkB, ..." (tabs in the real
        // output), index 2 leads to SinkB.
        QString streamList, deviceList;
        pulse->pactl({QStringLiteral("list"), QStringLiteral("short"), streams}, &streamList);
        pulse->pactl({QStringLiteral("list"), QStringLiteral("short"), devices}, &deviceList);
        QHash<QString, QString> names;
        for (const QString &line : deviceList.split(u'\n', Qt::SkipEmptyParts))
            names.insert(line.section(u'\t', 0, 0), line.section(u'\t', 1, 1));
        QStringList used;
        // One entry for each stream, repeats included. A stream whose device is not in the list
        // gives an empty name, which can happen when a device goes away between the two commands.
        for (const QString &line : streamList.split(u'\n', Qt::SkipEmptyParts))
            used << names.value(line.section(u'\t', 1, 1));
        return used;
    }

    // Where the sound really goes: "<sources> -> <sinks>".
    std::string audioPath() const
    {
        // With one stream each way this reads "MicA -> SinkA". Two playback streams would give
        // "SinkA,SinkB" on the right and no streams an empty side, so comparing the whole string
        // also checks that there is exactly one of each.
        return (streamDevices(QStringLiteral("source-outputs"), QStringLiteral("sources")).join(u',') + " -> "
                + streamDevices(QStringLiteral("sink-inputs"), QStringLiteral("sinks")).join(u','))
            .toStdString();
    }

    // Asks the daemon, where waitForDevicesInUse() asks the engine. A call could name the right
    // device and still play elsewhere, so the call test checks both.
    bool waitForAudioPath(const std::string &expected)
    {
        return QTest::qWaitFor([&] { return audioPath() == expected; }, 10000);
    }

    std::unique_ptr<Sipp> callIn()
    {
        // Kept on the heap so the caller can be handed to the test while SIPp runs on; the call
        // lasts as long as the test needs it.
        auto caller = std::make_unique<Sipp>(kCallScenario);
        // The engine listens on the port chosen in SetUp(), so startEngine() must have run before
        // a call is placed.
        caller->setRemotePort(quint16(settings.sourcePort));
        // SIPp puts the value of -s wherever the scenario has [service], here the user part of the
        // called address.
        caller->addArguments({QStringLiteral("-s"), QStringLiteral("alice")});
        EXPECT_TRUE(caller->start());
        // The call is not answered here: the handler from startEngine() does that while the wait
        // runs the event loop. On a timeout the caller is still returned, and the test fails
        // through this check.
        EXPECT_TRUE(QTest::qWaitFor([&] { return callId >= 0; }, 10000)) << caller->messageLog().toStdString();
        return caller;
    }

    // SIPp's exit code once the engine has hung up.
    int hangUp(Sipp &caller)
    {
        // The engine's BYE takes the scenario to its last label, where SIPp confirms it and exits.
        // A caller still running after ten seconds gives -1, which cannot be mistaken for success.
        engine().hangUp(callId);
        return QTest::qWaitFor([&] { return !caller.isRunning(); }, 10000) ? caller.waitForFinished(100) : -1;
    }
};

TEST_F(AudioDevicesTest, DevicesAreChosenByName)
{
    settings.audioInputDevice = QStringLiteral("Mic B");
    settings.audioOutputDevice = QStringLiteral("Sink B");
    settings.audioRingDevice = QStringLiteral("Sink C");
    startEngine();
    // Read at once, without waiting: devices chosen by name must be in use as soon as the engine
    // has started.
    EXPECT_EQ(devicesInUse(), "capture Mic B, playback Sink B, ring Sink C");
}

TEST_F(AudioDevicesTest, NoNameMeansTheServersDefaultDevice)
{
    // Moved away from Sink A and Mic A before the start, so the names found below can only come
    // from the server's defaults and not from the first device in a list.
    ASSERT_TRUE(pulse->setDefaultSink(QStringLiteral("SinkB")));
    ASSERT_TRUE(pulse->setDefaultSource(QStringLiteral("MicB")));
    startEngine();
    EXPECT_TRUE(waitForDevicesInUse("capture Mic B, playback Sink B, ring Sink B")) << devicesInUse();

    // The same must hold while the engine runs: playback and ring follow the new default, and the
    // microphone, whose default did not change, stays.
    ASSERT_TRUE(pulse->setDefaultSink(QStringLiteral("SinkC")));
    EXPECT_TRUE(waitForDevicesInUse("capture Mic B, playback Sink C, ring Sink C")) << devicesInUse();
}

TEST_F(AudioDevicesTest, CallLeavesAnUnpluggedDeviceAndComesBackToIt)
{
    // The ring device is Sink B as well, so unplugging one sink and one source takes away all
    // three devices at once.
    settings.audioInputDevice = QStringLiteral("Mic B");
    settings.audioOutputDevice = QStringLiteral("Sink B");
    settings.audioRingDevice = QStringLiteral("Sink B");
    startEngine();
    std::unique_ptr<Sipp> caller = callIn();
    // The sound must really run over the chosen devices before they are unplugged, or the moves
    // checked below would prove nothing.
    ASSERT_TRUE(waitForAudioPath("MicB -> SinkB")) << audioPath();

    ASSERT_TRUE(pulse->removeSink(QStringLiteral("SinkB")));
    ASSERT_TRUE(pulse->removeSource(QStringLiteral("MicB")));
    // Sink A and Mic A are the defaults set by addDevices(), so this is a fall back to the
    // server's defaults.
    EXPECT_TRUE(waitForDevicesInUse("capture Mic A, playback Sink A, ring Sink A")) << devicesInUse();
    EXPECT_TRUE(waitForAudioPath("MicA -> SinkA")) << audioPath();
    // The fall back must not replace the chosen name, which still says where to return.
    EXPECT_EQ(settings.audioOutputDevice, QStringLiteral("Sink B"));

    // To the daemon these are new devices with new indexes. Only the names are the same, so the
    // engine can recognise them by nothing else.
    ASSERT_TRUE(pulse->addNullSink(QStringLiteral("SinkB"), QStringLiteral("Sink B")));
    ASSERT_TRUE(pulse->addNullSource(QStringLiteral("MicB"), QStringLiteral("Mic B")));
    EXPECT_TRUE(waitForDevicesInUse("capture Mic B, playback Sink B, ring Sink B")) << devicesInUse();
    EXPECT_TRUE(waitForAudioPath("MicB -> SinkB")) << audioPath();

    // The device changes may have sent the caller re-INVITEs, which its scenario answers in a
    // loop. An exit code of 0 means the dialogue held through all of them.
    EXPECT_EQ(hangUp(*caller), 0) << caller->messageLog().toStdString();
}

TEST_F(AudioDevicesTest, WatcherFollowsAServerThatComesAndGoes)
{
    // A daemon of its own, because this test stops it. Stopping the shared one would leave the
    // library without sound for the rest of the process.
    PulseAudioServer server;
    // Covers the fixture's variables until the end of the test. It has to be in place before the
    // watcher is made, and the server is not running yet, so the watcher starts with nothing to
    // connect to.
    const ScopedEnvironment serverEnvironment(server.clientEnvironment());
    SoundServerWatcher watcher;

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(addDevices(server));
    const SoundServerDefaults defaults{QStringLiteral("Sink A"), QStringLiteral("Mic A")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.defaults() == defaults; }, 10000));

    // Without a server there are no defaults to report, so the watcher must return to the empty
    // value instead of keeping the last names.
    server.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.defaults() == SoundServerDefaults(); }, 10000));

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(addDevices(server));
    // The default is now another sink than before the stop. Had it been Sink A again, names
    // remembered from the first run would pass as well.
    ASSERT_TRUE(server.setDefaultSink(QStringLiteral("SinkC")));
    const SoundServerDefaults changed{QStringLiteral("Sink C"), QStringLiteral("Mic A")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.defaults() == changed; }, 10000));
}

}  // namespace
