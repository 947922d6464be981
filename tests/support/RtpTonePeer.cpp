/*
 * Plays one end of an RTP audio stream on loopback and measures how much of a tone comes back. A
 * timer started by sendTo() sends the packets, while arriving ones are decoded into one growing
 * buffer that heardShare() analyses on demand. Both directions run from the event loop, so nothing
 * moves while the caller blocks without processing events.
 */
#include "support/RtpTonePeer.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace {

constexpr int kRate = 8000;
constexpr int kPacketSamples = 160;  // 20 ms
constexpr int kPcmuPayload = 0;
constexpr double kAmplitude = 8000;

// G.711 mu-law, as the standard's reference code does it.
quint8 encodeMuLaw(qint16 sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (sign)
        value = -value;
    // Clipping first keeps the biased value within 15 bits: 32635 + 132 = 32767.
    value = std::min(value, kClip) + kBias;
    int exponent = 7;
    // Finds the highest set bit; the bias ensures there is one at bit 7 or above. Sample 1000
    // becomes 1132, giving exponent 3, mantissa 1 and byte 0xCE.
    for (int mask = 0x4000; !(value & mask) && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (value >> (exponent + 3)) & 0x0F;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

// Undoes the inversion, scaling and bias, with the rounding loss left in: 0xCE comes back as 988,
// not 1000.
qint16 decodeMuLaw(quint8 byte)
{
    byte = ~byte;
    const int exponent = (byte >> 4) & 0x07;
    const int magnitude = (((byte & 0x0F) << 3) + 0x84) << exponent;
    return qint16((byte & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

}  // namespace

RtpTonePeer::RtpTonePeer(double frequency) : frequency_(frequency)
{
    // The system picks the port here, so port() can go into an SDP before sendTo() is called.
    socket_.bind(QHostAddress::LocalHost, 0);
    connect(&socket_, &QUdpSocket::readyRead, this, &RtpTonePeer::receive);
    timer_.setInterval(1000 * kPacketSamples / kRate);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RtpTonePeer::sendPacket);
}

void RtpTonePeer::sendTo(quint16 phonePort)
{
    phonePort_ = phonePort;
    timer_.start();
}

void RtpTonePeer::setSilent(bool silent)
{
    // Only a change from silence to tone arms the mark, and the old time is cleared until a packet
    // has gone out.
    if (silent_ && !silent) {
        resuming_ = true;
        toneResumed_.reset();
    }
    silent_ = silent;
}

void RtpTonePeer::sendPacket()
{
    QByteArray packet(12 + kPacketSamples, Qt::Uninitialized);
    packet[0] = char(0x80);  // version 2
    packet[1] = char(kPcmuPayload);
    packet[2] = char(sequence_ >> 8);
    packet[3] = char(sequence_ & 0xFF);
    for (int byte = 0; byte < 4; ++byte) {
        // Both fields go out highest byte first; 440 Hz gives the source bytes 00 00 01 B8.
        packet[4 + byte] = char(timestamp_ >> (24 - 8 * byte));
        packet[8 + byte] = char(quint32(frequency_) >> (24 - 8 * byte));  // the tone names the source
    }
    for (int index = 0; index < kPacketSamples; ++index) {
        // Counting from the first sample ever sent keeps the wave continuous across packets: at
        // 440 Hz one packet holds 8.8 cycles, so restarting each at phase 0 would add jumps.
        const double phase = 2 * std::numbers::pi * frequency_ * double(samplesSent_ + quint64(index)) / kRate;
        packet[12 + index] = char(encodeMuLaw(silent_ ? 0 : qint16(kAmplitude * std::sin(phase))));
    }
    ++sequence_;
    timestamp_ += kPacketSamples;
    samplesSent_ += kPacketSamples;
    socket_.writeDatagram(packet, QHostAddress::LocalHost, phonePort_);
    if (resuming_) {
        resuming_ = false;
        toneResumed_ = std::chrono::steady_clock::now();
    }
}

void RtpTonePeer::receive()
{
    // Reads until empty, because readyRead is not repeated for datagrams left waiting.
    while (socket_.hasPendingDatagrams()) {
        const QByteArray packet = socket_.receiveDatagram().data();
        // PCMU of RTP version 2; CSRC entries and a header extension are skipped.
        if (packet.size() < 12 || (quint8(packet[0]) >> 6) != 2 || (quint8(packet[1]) & 0x7F) != kPcmuPayload)
            continue;
        int offset = 12 + 4 * (quint8(packet[0]) & 0x0F);
        if (quint8(packet[0]) & 0x10) {
            if (packet.size() < offset + 4)
                continue;
            // The extension length counts 32-bit words after its 4-byte header: two CSRC entries
            // and a one-word extension put the audio at 12 + 8 + 8 = 28.
            offset += 4 + 4 * ((quint8(packet[offset + 2]) << 8) | quint8(packet[offset + 3]));
        }
        for (int index = offset; index < packet.size(); ++index)
            heard_.append(decodeMuLaw(quint8(packet[index])));
    }
}

// Goertzel's single-frequency power against the signal's whole power.
double RtpTonePeer::heardShare(double frequency) const
{
    if (heard_.isEmpty())
        return 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / kRate);
    double previous = 0, beforePrevious = 0, energy = 0;
    for (const qint16 sample : heard_) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        energy += double(sample) * sample;
    }
    // Pure silence has no energy and would divide by zero below.
    if (energy <= 0)
        return 0;
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A sine of amplitude A over N samples has power A²N²/4 and energy A²N/2, so this scaling
    // brings a lone tone to 1.
    return power / (energy * double(heard_.size()) / 2);
}

quint16 sdpAudioPort(const QByteArray &sdp)
{
    // Takes the first audio line: "m=audio 40000 RTP/AVP 0" gives 40000.
    static const QRegularExpression audio(QStringLiteral("m=audio (\\d+) "));
    const QRegularExpressionMatch match = audio.match(QString::fromLatin1(sdp));
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}
