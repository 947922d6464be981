/*
 * Builds small WAV files in memory for the encoder tests, with each header field appended in
 * little-endian order.
 */
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cmath>

// The type of the argument sets the field width, so callers cast explicitly: quint16(1) adds the
// bytes 01 00.
template <typename T> void appendLittleEndian(QByteArray &bytes, T value)
{
    char buffer[sizeof(T)];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, sizeof(T));
}

// A 16-bit PCM WAV file holding a 440 Hz sine on every channel.
inline QByteArray sineWav(int channels, int sampleRate, double seconds)
{
    QByteArray data;
    const int frames = int(sampleRate * seconds);
    for (int i = 0; i < frames; ++i) {
        const auto sample = qint16(12000 * std::sin(2 * M_PI * 440 * i / sampleRate));
        for (int c = 0; c < channels; ++c)
            appendLittleEndian(data, sample);
    }
    QByteArray wav("RIFF");
    // This size leaves out the first 8 bytes of the file: the header has 44, so 36 plus the
    // samples remain.
    appendLittleEndian(wav, quint32(36 + data.size()));
    wav.append("WAVEfmt ");
    appendLittleEndian(wav, quint32(16));
    appendLittleEndian(wav, quint16(1));
    appendLittleEndian(wav, quint16(channels));
    appendLittleEndian(wav, quint32(sampleRate));
    appendLittleEndian(wav, quint32(sampleRate * channels * 2));
    appendLittleEndian(wav, quint16(channels * 2));
    appendLittleEndian(wav, quint16(16));
    wav.append("data");
    appendLittleEndian(wav, quint32(data.size()));
    return wav + data;
}
