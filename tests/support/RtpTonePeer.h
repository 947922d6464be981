#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <QVector>

#include <chrono>
#include <optional>

// The audio of a peer on 127.0.0.1: sends a steady G.711 mu-law tone over
// RTP to the phone and keeps what the phone sends back, to tell which tones
// the peer hears.
class RtpTonePeer : public QObject {
public:
    explicit RtpTonePeer(double frequency);

    // Where the peer receives; its SDP names this port.
    quint16 port() const { return socket_.localPort(); }
    // Starts sending to the phone's RTP port, as its SDP named it.
    void sendTo(quint16 phonePort);
    // Sends silence instead of the tone until told otherwise.
    void setSilent(bool silent);
    // When the first packet of the tone went out after the last silence.
    std::optional<std::chrono::steady_clock::time_point> toneResumed() const { return toneResumed_; }
    // Forgets what was heard so far.
    void clearHeard() { heard_.clear(); }
    // The share of the power heard since clearHeard() that lies at the
    // frequency: about 1 for that tone alone, 0.5 for it mixed with another
    // as loud, near 0 when absent or when nothing was heard.
    double heardShare(double frequency) const;

private:
    void sendPacket();
    void receive();

    double frequency_;
    QUdpSocket socket_;
    QTimer timer_;
    quint16 phonePort_ = 0;
    quint16 sequence_ = 0;
    quint32 timestamp_ = 0;
    quint64 samplesSent_ = 0;
    bool silent_ = false;
    bool resuming_ = false;
    std::optional<std::chrono::steady_clock::time_point> toneResumed_;
    QVector<qint16> heard_;
};

// The RTP port of the audio in an SDP body, 0 when none.
quint16 sdpAudioPort(const QByteArray &sdp);
