/*
 * Converts a WAV recording to MP3 in a background task. Encoding first locates the format and
 * samples in the file, sets up LAME to match, then streams the samples through it in blocks into a
 * temporary output. The WAV is deleted only after that output has been committed, so a failure at
 * an earlier step leaves the recording in place. Tasks share nothing but the pool, which runs them
 * one at a time.
 */
#include "calls/Mp3Encoder.h"

#include "app/Log.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <lame/lame.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{

struct PcmFormat {
    int channels = 0;
    int sampleRate = 0;
};

struct WavData {
    PcmFormat format;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0;
};

void logFailure(const QString &wavPath, const QString &reason)
{
    Log::write(1, "mainDlg", QStringLiteral("MP3 encoding of %1 failed: %2").arg(wavPath, reason));
}

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Finds the format and the samples of a RIFF WAVE file. A recorder that was
// not closed cleanly may leave the data size at 0 or too large: the samples
// then run to the end of the file.
std::optional<WavData> readWavHeader(QFile &file, QString &reason)
{
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
        reason = QStringLiteral("not a WAV file");
        return std::nullopt;
    }
    WavData wav;
    bool haveFormat = false;
    for (;;) {
        // Each chunk starts with a four-character name and a 32-bit size. Running out of headers
        // here means that no data chunk was found.
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8) {
            reason = QStringLiteral("no samples");
            return std::nullopt;
        }
        const quint32 size = le32(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size);
            if (size < 16 || fmt.size() < 16) {
                reason = QStringLiteral("short format chunk");
                return std::nullopt;
            }
            const quint16 tag = le16(fmt.constData());
            // Tag 0xFFFE is the extensible format, which keeps the real tag in the first two bytes
            // of its subformat at offset 24; hence the 26 bytes needed before reading it.
            const bool pcm =
                tag == 1 || (tag == 0xFFFE && fmt.size() >= 26 && le16(fmt.constData() + 24) == 1);
            wav.format.channels = le16(fmt.constData() + 2);
            wav.format.sampleRate = int(le32(fmt.constData() + 4));
            const int bits = le16(fmt.constData() + 14);
            if (!pcm || bits != 16 || wav.format.channels < 1 || wav.format.channels > 2) {
                reason = QStringLiteral("not 16-bit PCM, mono or stereo");
                return std::nullopt;
            }
            haveFormat = true;
            // RIFF pads chunks of odd size with one byte that the size does not include. Without
            // this skip the next header would be read one byte off.
            file.skip(size & 1);
        } else if (chunk.startsWith("data")) {
            if (!haveFormat) {
                reason = QStringLiteral("samples before the format");
                return std::nullopt;
            }
            // Only the position is noted; the samples are read later, after LAME has accepted the
            // format.
            wav.dataOffset = file.pos();
            const qint64 available = file.size() - wav.dataOffset;
            wav.dataBytes = size == 0 || size > available ? available : size;
            return wav;
        } else if (!file.skip(size + (size & 1)) && size > 0) {
            reason = QStringLiteral("truncated chunk");
            return std::nullopt;
        }
    }
}

struct LameDeleter {
    void operator()(lame_global_flags *flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameDeleter>;

Lame openLame(const PcmFormat &format)
{
    // The smart pointer owns the encoder from here on, so the early returns below also close it.
    Lame lame(lame_init());
    if (!lame)
        return nullptr;
    lame_set_in_samplerate(lame.get(), format.sampleRate);
    lame_set_num_channels(lame.get(), format.channels);
    lame_set_mode(lame.get(), format.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(lame.get(), 5);
    if (lame_init_params(lame.get()) < 0)
        return nullptr;
    return lame;
}

bool encodeSamples(QFile &wavFile, const WavData &wav, lame_global_flags *lame, QSaveFile &mp3)
{
    constexpr int kFramesPerBlock = 8192;
    const int frameBytes = 2 * wav.format.channels;
    std::vector<short> samples(size_t(kFramesPerBlock) * wav.format.channels);
    // LAME's documented worst case for one call, 1.25 times the frames plus 7200 bytes: 10240 +
    // 7200 = 17440 here. Raising the block size must enlarge this buffer too.
    std::vector<unsigned char> out(size_t(kFramesPerBlock) * 5 / 4 + 7200);
    // Leaves out an incomplete last frame: with 4-byte stereo frames, 10 bytes of data become 8.
    qint64 left = wav.dataBytes - wav.dataBytes % frameBytes;
    while (left > 0) {
        const qint64 want = std::min<qint64>(left, qint64(kFramesPerBlock) * frameBytes);
        const QByteArray block = wavFile.read(want);
        if (block.size() != want)
            return false;
        left -= want;
        const int frames = int(want / frameBytes);
        // WAV samples are little-endian, so they are converted one by one to the machine's own
        // order.
        for (int i = 0; i < frames * wav.format.channels; ++i)
            samples[size_t(i)] = qFromLittleEndian<qint16>(block.constData() + 2 * i);
        const int written =
            wav.format.channels == 1
                ? lame_encode_buffer(lame, samples.data(), nullptr, frames, out.data(), int(out.size()))
                : lame_encode_buffer_interleaved(lame, samples.data(), frames, out.data(), int(out.size()));
        // A negative count is an error from LAME. Zero is normal, as the encoder may hold samples
        // back until it can fill an MP3 frame.
        if (written < 0 || mp3.write(reinterpret_cast<const char *>(out.data()), written) != written)
            return false;
    }
    // Writes out what LAME still holds; without it the end of the recording would be missing.
    const int flushed = lame_encode_flush(lame, out.data(), int(out.size()));
    return flushed >= 0 && mp3.write(reinterpret_cast<const char *>(out.data()), flushed) == flushed;
}

} // namespace

Mp3Encoder::Mp3Encoder(QObject *parent) : QObject(parent)
{
    // One thread makes encodings run one after another, in the order they were started.
    pool_.setMaxThreadCount(1);
}

Mp3Encoder::~Mp3Encoder()
{
    // The queued tasks use this object to emit their signal, so it must outlive them.
    pool_.waitForDone();
}

void Mp3Encoder::start(const QString &wavPath, const QString &mp3Path)
{
    // The paths are captured by value because the task may run after the caller's strings are
    // gone.
    pool_.start([this, wavPath, mp3Path] { emit finished(mp3Path, encode(wavPath, mp3Path)); });
}

bool Mp3Encoder::encode(const QString &wavPath, const QString &mp3Path)
{
    QFile wavFile(wavPath);
    if (!wavFile.open(QIODevice::ReadOnly)) {
        logFailure(wavPath, wavFile.errorString());
        return false;
    }
    QString reason;
    const std::optional<WavData> wav = readWavHeader(wavFile, reason);
    if (!wav) {
        logFailure(wavPath, reason);
        return false;
    }
    const Lame lame = openLame(wav->format);
    if (!lame) {
        logFailure(wavPath, QStringLiteral("sample rate %1 not supported").arg(wav->format.sampleRate));
        return false;
    }
    // Discards its temporary file unless committed.
    QSaveFile mp3(mp3Path);
    if (!mp3.open(QIODevice::WriteOnly)) {
        logFailure(wavPath, mp3.errorString());
        return false;
    }
    if (!wavFile.seek(wav->dataOffset) || !encodeSamples(wavFile, *wav, lame.get(), mp3)) {
        logFailure(wavPath, QStringLiteral("cannot read samples or write %1").arg(mp3Path));
        return false;
    }
    // The MP3 gets its final name here. This must come before the WAV is removed, or a failed
    // commit would lose the recording.
    if (!mp3.commit()) {
        logFailure(wavPath, mp3.errorString());
        return false;
    }
    // Closed first because Windows does not delete a file that is still open here.
    wavFile.close();
    QFile::remove(wavPath);
    Log::write(3, "mainDlg", QStringLiteral("Recording saved as %1").arg(mp3Path));
    return true;
}
