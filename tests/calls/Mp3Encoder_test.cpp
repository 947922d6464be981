/*
 * Encodes generated WAV files and checks what is left in the folder and in the log. The
 * parameterized tests go through the worker and its finished signal, while the others call the
 * static encode and use its return value directly. A success leaves the MP3 in place of the WAV; a
 * failure leaves the WAV alone and logs one message. Log sinks hold references to test data, so a
 * sink has to be replaced or cleared before anything logs after that data is gone.
 */
#include "calls/Mp3Encoder.h"

#include "TestFiles.h"
#include "WavSamples.h"
#include "app/Log.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{

struct Format {
    int channels;
    int sampleRate;
};

void PrintTo(const Format &f, std::ostream *os)
{
    *os << f.channels << " channels at " << f.sampleRate << " Hz";
}

class Mp3EncoderTest : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only level 1 messages are collected, so output at other levels cannot fail a test that
        // expects no errors.
        Log::setSink([this](int level, const char *, const QString &text) {
            if (level == 1)
                errors.append(text);
        });
    }
    // The sink captures this fixture, so it must not outlive it.
    void TearDown() override { Log::setSink({}); }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would show up.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Encodes on the worker and waits for the outcome.
    bool encode(const QString &wav, const QString &mp3)
    {
        Mp3Encoder encoder;
        // The spy is connected before start, so a quick outcome is not missed.
        QSignalSpy finished(&encoder, &Mp3Encoder::finished);
        encoder.start(wav, mp3);
        // A worker that reports nothing within 30 seconds counts as a failed encode.
        if (!finished.wait(30000))
            return false;
        // The signal carries the target path first and the success flag second.
        EXPECT_EQ(finished.front().at(0).toString(), mp3);
        return finished.front().at(1).toBool();
    }

    QTemporaryDir dir;
    QStringList errors; // written from the worker; read after it finished
};

TEST_P(Mp3EncoderTest, WavBecomesMp3UnderTheFinalName)
{
    const Format format = GetParam();
    writeBytes(path("call.wav"), sineWav(format.channels, format.sampleRate, 2.0));

    ASSERT_TRUE(encode(path("call.wav"), path("call.mp3")));

    const QByteArray mp3 = readBytes(path("call.mp3"));
    ASSERT_GT(mp3.size(), 1000);
    // MPEG audio frame sync: eleven bits set
    EXPECT_EQ(quint8(mp3[0]), 0xFF);
    // The mask keeps the top three bits of the second byte, which with the eight of the first make
    // up the eleven sync bits.
    EXPECT_EQ(quint8(mp3[1]) & 0xE0, 0xE0);
    // neither the WAV nor a temporary file stays behind
    EXPECT_EQ(files(), QStringList{QStringLiteral("call.mp3")});
    EXPECT_TRUE(errors.isEmpty());
}

// The kernel's record of a folder: every name written to while it was watched.
class WrittenNames
{
public:
    // Non-blocking, so that reading an empty queue ends the loop in names() instead of hanging the
    // test.
    explicit WrittenNames(const QString &folder) : fd_(inotify_init1(IN_NONBLOCK))
    {
        // IN_MODIFY reports writes to files in the folder under the name they have at that moment.
        // A rename raises other events, so a file moved into place does not appear under its final
        // name.
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MODIFY);
    }
    ~WrittenNames() { close(fd_); }

    // Reading drains the queue: a second call returns only names written since the first.
    QStringList names() const
    {
        QStringList names;
        // The events are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[16384];
        for (ssize_t size; (size = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char *p = buffer; p < buffer + size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->len > 0)
                    names.append(QFile::decodeName(event->name));
                // Records vary in length: the name after the fixed part is padded, and len counts
                // that padding.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

// Written elsewhere and only then put in place: whoever opens the final name
// finds a whole MP3 or nothing.
TEST(Mp3Encoder, FinalNameNeverHoldsAPartialFile)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("call.wav"));
    writeBytes(wav, sineWav(2, 44100, 5.0));
    // The watch starts after the WAV is written and before encoding, so it covers the encoder's
    // writes.
    const WrittenNames written(dir.path());

    ASSERT_TRUE(Mp3Encoder::encode(wav, dir.filePath(QStringLiteral("call.mp3"))));

    EXPECT_FALSE(written.names().contains(QStringLiteral("call.mp3")));
    EXPECT_GT(readBytes(dir.filePath(QStringLiteral("call.mp3"))).size(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Formats, Mp3EncoderTest,
                         testing::Values(Format{1, 8000}, Format{1, 16000}, Format{2, 44100},
                                         Format{2, 48000}));

struct BrokenCase {
    const char *name;
    QByteArray bytes;
};

TEST(Mp3Encoder, BrokenWavLeavesNoMp3AndIsLogged)
{
    QTemporaryDir dir;
    QByteArray eightBit = sineWav(1, 8000, 0.5);
    // The field follows 12 bytes of RIFF and WAVE, 8 of chunk header and 14 of format fields: 12 +
    // 8 + 14 = 34. The value is little-endian, so changing the low byte turns 16 into 8.
    eightBit[34] = 8; // bits per sample
    // Cutting at 36 bytes keeps the whole format chunk and ends just before the "data" tag.
    const BrokenCase cases[] = {
        {"garbage", QByteArray("this is no wave file at all")},
        {"no samples", sineWav(1, 8000, 0.5).left(36)},
        {"8-bit", eightBit},
        {"empty", QByteArray()},
    };
    for (const BrokenCase &c : cases) {
        QStringList errors;
        // Each pass installs a sink for its own list, replacing the one whose list ended with the
        // previous pass.
        Log::setSink([&](int level, const char *, const QString &text) {
            if (level == 1)
                errors.append(text);
        });
        const QString wav = dir.filePath(QStringLiteral("broken.wav"));
        const QString mp3 = dir.filePath(QStringLiteral("broken.mp3"));
        writeBytes(wav, c.bytes);

        EXPECT_FALSE(Mp3Encoder::encode(wav, mp3)) << c.name;

        // The source must survive a failed encode, as it is then the only copy of the recording.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("broken.wav")})
            << c.name;
        ASSERT_EQ(errors.size(), 1) << c.name;
        EXPECT_TRUE(errors.front().contains(wav)) << c.name;
    }
    Log::setSink({});
}

TEST(Mp3Encoder, MissingWavIsLogged)
{
    QTemporaryDir dir;
    QStringList errors;
    // Messages of every level are collected here, so the single expected one is all that the call
    // may log.
    Log::setSink([&](int, const char *, const QString &text) { errors.append(text); });
    EXPECT_FALSE(Mp3Encoder::encode(dir.filePath(QStringLiteral("gone.wav")),
                                    dir.filePath(QStringLiteral("gone.mp3"))));
    Log::setSink({});
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
