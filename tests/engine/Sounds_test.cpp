// Sounds against the private PulseAudio daemon of media_tests: the streams
// on its ring and main speakers tell where a sound plays.

#include "engine/LinphoneEngine.h"

#include "engine/EngineConfig.h"
#include "engine/EventQueue.h"
#include "support/FreePort.h"
#include "engine/MediaSoundServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

// A mono 16-bit 8 kHz WAV file with a tone of `ms` milliseconds.
bool writeTone(const QString &path, int ms)
{
    // 8 kHz is 8 samples per millisecond, so 300 ms make 2400 samples, or 4800 bytes.
    const int samples = 8 * ms;
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const qint16 sample = qint16(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
        data.append(reinterpret_cast<const char *>(&sample), 2);  // little-endian here
    }
    const auto le32 = [](quint32 value) { return QByteArray(reinterpret_cast<const char *>(&value), 4); };
    const auto le16 = [](quint16 value) { return QByteArray(reinterpret_cast<const char *>(&value), 2); };
    // 36 is what follows the size field before the samples: 4 bytes for WAVE, 24 for the format
    // chunk and 8 for the data header. A tone of 300 ms thus gives 4836. The rate of 16000 bytes
    // per second is 8000 samples of 2 bytes.
    QByteArray wav = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000)
                     + le32(16000) + le16(2) + le16(16) + "data" + le32(quint32(data.size())) + data;
    QFile file(path);
    // A short write counts as a failure too, since a cut file would not match its header.
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

class SoundsTest : public testing::Test {
protected:
    QTemporaryDir home;
    QTemporaryDir folder;
    // Declared before the engine that is given it, so it is destroyed after the engine.
    EventQueue events;
    std::unique_ptr<SipEngine> engine;

    void SetUp() override
    {
        qputenv("HOME", home.path().toUtf8());
        engine = std::make_unique<LinphoneEngine>(events, folder.filePath(QStringLiteral("linphone")));
        EngineConfig config;
        config.transports = {{TransportProtocol::UDP, int(freeUdpPort()), true, TransportRequest::Role::Account}};
        ASSERT_TRUE(engine->start(config));
        SelectedDevices selected;
        const std::vector<AudioDevice> devices = engine->audioDevices();
        // Devices are selected by their index in this list, so they are found by name first.
        for (int i = 0; i < int(devices.size()); ++i) {
            if (devices[i].name == QStringLiteral("Ring Speaker"))
                selected.ring = i;
            if (devices[i].name == QStringLiteral("Main Speaker"))
                selected.playback = i;
        }
        // An index below zero means that the speaker was not in the list, and no later check on
        // sinks would make sense.
        ASSERT_GE(selected.ring, 0);
        ASSERT_GE(selected.playback, 0);
        engine->selectAudioDevices(selected, {});
    }

    // Ends the engine while its folders and the event queue still exist.
    void TearDown() override { engine.reset(); }

    static QStringList playingOn() { return sinksPlayedOn(); }

    bool waitForSinks(const QStringList &expected)
    {
        // Streams come and go a little after the call that causes them, so the sinks are polled
        // while the event loop runs.
        return QTest::qWaitFor([&] { return playingOn() == expected; }, 10000);
    }
};

TEST_F(SoundsTest, SoundPlaysOnTheChosenDeviceUntilStopped)
{
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeTone(tone, 300));

    // The second argument picks the ring device over the main one, and the last makes the sound
    // repeat.
    ASSERT_TRUE(engine->playSound(tone, true, 0.5, true));
    EXPECT_TRUE(waitForSinks({QStringLiteral("Ring")})) << playingOn().join(u',').toStdString();
    // A repeating sound outlasts its file.
    QTest::qWait(800);
    // 800 ms is more than twice the length of the 300 ms tone, so without repeating the sink would
    // be silent by now.
    EXPECT_EQ(playingOn(), QStringList{QStringLiteral("Ring")});

    // Only one sound at a time.
    ASSERT_TRUE(engine->playSound(tone, false, 0.4, true));
    // The list must hold Main alone, so this also waits for the ring stream to go.
    EXPECT_TRUE(waitForSinks({QStringLiteral("Main")})) << playingOn().join(u',').toStdString();

    engine->stopSound();
    // The engine must report the stop at once, while the stream may take a moment to leave the
    // sink.
    EXPECT_FALSE(engine->isPlayingSound());
    EXPECT_TRUE(waitForSinks({})) << playingOn().join(u',').toStdString();
}

TEST_F(SoundsTest, SoundThatPlaysOnceEndsByItself)
{
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeTone(tone, 300));
    ASSERT_TRUE(engine->playSound(tone, false, 0.4, false));
    EXPECT_TRUE(waitForSinks({QStringLiteral("Main")})) << playingOn().join(u',').toStdString();
    // The sound was seen playing above, so this wait is for its own end and not for a start that
    // never came.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->isPlayingSound(); }, 10000));
    EXPECT_TRUE(waitForSinks({})) << playingOn().join(u',').toStdString();
}

TEST_F(SoundsTest, KeyToneSoundsOnTheRingDevice)
{
    engine->playDtmfTones(QStringLiteral("5"));
    EXPECT_TRUE(waitForSinks({QStringLiteral("Ring")})) << playingOn().join(u',').toStdString();
}

// A ring device plugged in while the phone rings takes the ring sound over
// once the devices are chosen again.
TEST_F(SoundsTest, RingSoundMovesToTheRingDeviceChosenAfterARefresh)
{
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeTone(tone, 300));
    ASSERT_TRUE(engine->playSound(tone, true, 0.5, true));
    ASSERT_TRUE(waitForSinks({QStringLiteral("Ring")})) << playingOn().join(u',').toStdString();

    ASSERT_TRUE(mediaSoundServer().addNullSink(QStringLiteral("Headset"), QStringLiteral("Headset Speaker")));
    // The new sink has to be read in before audioDevices can list it.
    engine->reloadAudioDevices();
    // The indexes are looked up again because they belong to the list as it was before the reload.
    SelectedDevices selected;
    const std::vector<AudioDevice> devices = engine->audioDevices();
    for (int i = 0; i < int(devices.size()); ++i) {
        if (devices[i].name == QStringLiteral("Headset Speaker"))
            selected.ring = i;
    }
    ASSERT_GE(selected.ring, 0);
    engine->selectAudioDevices(selected, {});
    // playSound is not called again, so the running sound itself must have moved.
    EXPECT_TRUE(waitForSinks({QStringLiteral("Headset")})) << playingOn().join(u',').toStdString();
    engine->stopSound();
    // The sound server is not part of the fixture, so the extra sink would stay for the tests that
    // follow.
    EXPECT_TRUE(mediaSoundServer().removeSink(QStringLiteral("Headset")));
}

TEST_F(SoundsTest, MissingFilePlaysNothing)
{
    // The failure must show in the return value, with no sound left marked as playing even though
    // repeating was not asked for.
    EXPECT_FALSE(engine->playSound(folder.filePath(QStringLiteral("none.wav")), true, 1.0, false));
    EXPECT_FALSE(engine->isPlayingSound());
    EXPECT_EQ(playingOn(), QStringList());
}

}  // namespace
