// How long a sound takes from the network to the speaker in an answered
// call: a caller on 127.0.0.1 sends G.711 RTP, silent with 300 ms bursts of
// a 1 kHz tone, into a call the engine answered (echo canceller on, as in the
// program); the phone plays to a PulseAudio null sink whose monitor `parec`
// records. Each burst's latency is from the moment its first packet went out
// to the moment its first loud sample reached the sink, as the recording's
// timing puts it (within the 5 ms capture fragment, a constant offset). Also
// prints what the sound server itself holds of the phone's playback and
// capture streams, the part its buffer sizes decide.
// Run by hand: build/bench/latency_bench [--no-echo-canceller]

#include "Measure.h"
#include "Median.h"
#include "engine/EngineController.h"
#include "engine/SipEngine.h"
#include "engine/WindowMessage.h"
#include "settings/AppSettings.h"
#include "support/FreePort.h"
#include "support/RtpTonePeer.h"
#include "support/Sipp.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 8000;
constexpr int kBursts = 15;
constexpr int kToneMs = 300;
constexpr int kSilenceMs = 1200;
constexpr int kSettleMs = 2000;  // the call's first seconds: the jitter buffer settles
constexpr int kLoud = 2000;       // the tone peaks near 8000; the silence is 0

// The sink's monitor, recorded by parec on a thread of its own: keeps when
// each loud sample arrived.
class SinkRecorder {
public:
    bool start(const QString &sink)
    {
        const QByteArray command = "exec env -u PULSE_LATENCY_MSEC parec --raw --device=" + sink.toUtf8()
                                   + ".monitor --format=s16le --rate=8000 --channels=1 --latency-msec=5";
        pipe_ = popen(command.constData(), "r");
        if (!pipe_)
            return false;
        // Each read returns what parec just wrote, so that its time is the samples' time.
        setvbuf(pipe_, nullptr, _IONBF, 0);
        thread_ = std::thread([this] { run(); });
        return true;
    }

    ~SinkRecorder()
    {
        stop_ = true;
        if (pipe_)
            pclose(pipe_);
        if (thread_.joinable())
            thread_.join();
    }

    // The first loud sample heard after `since`.
    std::optional<Clock::time_point> firstLoudAfter(Clock::time_point since) const
    {
        std::lock_guard lock(mutex_);
        for (const Clock::time_point &loud : loud_) {
            if (loud > since)
                return loud;
        }
        return std::nullopt;
    }

private:
    void run()
    {
        qint16 samples[40];  // 5 ms
        bool wasLoud = false;
        while (!stop_) {
            const size_t read = fread(samples, sizeof samples[0], std::size(samples), pipe_);
            const Clock::time_point now = Clock::now();
            if (read == 0)
                return;
            for (size_t index = 0; index < read; ++index) {
                const bool loud = std::abs(samples[index]) > kLoud;
                if (loud && !wasLoud) {
                    // The samples after this one came in the same read.
                    const auto later = std::chrono::microseconds((read - 1 - index) * 1000000 / kRate);
                    std::lock_guard lock(mutex_);
                    loud_.push_back(now - later);
                }
                wasLoud = loud;
            }
        }
    }

    FILE *pipe_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_ = false;

    mutable std::mutex mutex_;
    std::vector<Clock::time_point> loud_;
};

// The calling side's signalling: one INVITE offering PCMU, the ACK of its
// 200 OK, the BYE at the end.
class Caller : public QObject {
public:
    Caller(quint16 phonePort, quint16 rtpPort) : phonePort_(phonePort), rtpPort_(rtpPort)
    {
        socket_.bind(QHostAddress::LocalHost, 0);
        connect(&socket_, &QUdpSocket::readyRead, this, &Caller::receive);
    }

    void invite()
    {
        const QByteArray sdp = "v=0\r\no=bench 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                               "m=audio " + QByteArray::number(rtpPort_) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        send("INVITE", "z9hG4bK-latency-invite", 1, "<" + uri() + ">", sdp);
    }

    void bye() { send("BYE", "z9hG4bK-latency-bye", 2, to_, {}); }

    // The phone's RTP port once it answered, 0 before.
    quint16 phoneRtpPort() const { return phoneRtpPort_; }

private:
    QByteArray uri() const { return "sip:alice@127.0.0.1:" + QByteArray::number(phonePort_); }

    void send(const QByteArray &method, const QByteArray &branch, int sequence, const QByteArray &to,
              const QByteArray &body)
    {
        const QByteArray message =
            method + " " + uri() + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(socket_.localPort())
            + ";branch=" + branch + "\r\nMax-Forwards: 70\r\nFrom: <sip:bench@127.0.0.1>;tag=latency\r\nTo: " + to
            + "\r\nCall-ID: latency@127.0.0.1\r\nCSeq: " + QByteArray::number(sequence) + " " + method
            + "\r\nContact: <sip:bench@127.0.0.1:" + QByteArray::number(socket_.localPort()) + ">\r\n"
            + (body.isEmpty() ? QByteArray() : "Content-Type: application/sdp\r\n")
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket_.writeDatagram(message, QHostAddress::LocalHost, phonePort_);
    }

    void receive()
    {
        while (socket_.hasPendingDatagrams()) {
            const QByteArray response = socket_.receiveDatagram().data();
            if (sipStatusCode(response) != 200 || !sipHeader(response, "CSeq").endsWith("INVITE"))
                continue;
            to_ = sipHeader(response, "To");
            phoneRtpPort_ = sdpAudioPort(response);
            const QByteArray ack = "ACK " + uri() + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:"
                                   + QByteArray::number(socket_.localPort())
                                   + ";branch=z9hG4bK-latency-ack\r\nMax-Forwards: 70\r\n"
                                     "From: <sip:bench@127.0.0.1>;tag=latency\r\nTo: "
                                   + to_ + "\r\nCall-ID: latency@127.0.0.1\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n";
            socket_.writeDatagram(ack, QHostAddress::LocalHost, phonePort_);
        }
    }

    const quint16 phonePort_;
    const quint16 rtpPort_;
    QUdpSocket socket_;
    QByteArray to_;
    quint16 phoneRtpPort_ = 0;
};

// What the sound server itself holds of the phone's stream of that kind
// ("sink-inputs", "source-outputs"): its buffer and the device's latency.
double streamLatencyMs(const PulseAudioServer &server, const QString &kind)
{
    QString text;
    if (!server.pactl({QStringLiteral("list"), kind}, &text))
        return 0;
    static const QRegularExpression latency(QStringLiteral("(?:Buffer|Sink|Source) Latency: (\\d+) usec"));
    for (const QString &stream : text.split(QRegularExpression(QStringLiteral("\n(?=\\S)")))) {
        if (!stream.contains(QLatin1String("application.process.binary = \"latency_bench\"")))
            continue;
        double total = 0;
        for (const QRegularExpressionMatch &match : latency.globalMatch(stream))
            total += match.captured(1).toDouble() / 1000;
        return total;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    PulseAudioServer soundServer;
    if (!useOwnHomeAndSoundServer(dir, soundServer))
        return 1;
    SinkRecorder recorder;
    if (!recorder.start(QStringLiteral("speakers"))) {
        std::fprintf(stderr, "parec did not start\n");
        return 1;
    }

    AppSettings settings;
    settings.load(AppPaths::resolve(dir.filePath(QStringLiteral("brisavoz")), QString(), {}));
    settings.sourcePort = freeTcpUdpPort();
    settings.audioCodecs = QStringLiteral("PCMU/8000/1");
    settings.enableLocalAccount = true;
    settings.EC = !app.arguments().contains(QStringLiteral("--no-echo-canceller"));
    EngineController engine(settings, [] { return qint64(0); });
    QObject::connect(&engine, &EngineController::engineEvent, [&engine](const EngineEvent &event) {
        if (event.message == UM_ON_INCOMING_CALL && event.callInfo)
            engine.engine().answer(event.callInfo->id);
    });
    if (!engine.start()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    QEventLoop loop;
    runFor(loop, 1000);

    RtpTonePeer audio(1000);
    audio.setSilent(true);
    Caller caller(quint16(settings.sourcePort), audio.port());
    caller.invite();
    for (int waited = 0; !caller.phoneRtpPort() && waited < 100; ++waited)
        runFor(loop, 100);
    if (!caller.phoneRtpPort()) {
        std::fprintf(stderr, "the phone did not answer\n");
        return 1;
    }
    audio.sendTo(caller.phoneRtpPort());
    runFor(loop, kSettleMs);

    std::vector<qint64> latencies;
    std::vector<qint64> playbackHeld;
    std::vector<qint64> captureHeld;
    for (int burst = 0; burst < kBursts; ++burst) {
        audio.setSilent(false);
        runFor(loop, kToneMs);
        audio.setSilent(true);
        runFor(loop, kSilenceMs);
        const std::optional<Clock::time_point> sent = audio.toneResumed();
        const std::optional<Clock::time_point> heard = sent ? recorder.firstLoudAfter(*sent) : std::nullopt;
        if (!heard) {
            std::fprintf(stderr, "burst %d was not heard at the speaker\n", burst);
            return 1;
        }
        latencies.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(*heard - *sent).count());
        playbackHeld.push_back(qint64(streamLatencyMs(soundServer, QStringLiteral("sink-inputs")) * 1e6));
        captureHeld.push_back(qint64(streamLatencyMs(soundServer, QStringLiteral("source-outputs")) * 1e6));
    }
    caller.bye();
    runFor(loop, 500);

    std::sort(latencies.begin(), latencies.end());
    std::printf("RTP in to the speaker (echo canceller %s), %d bursts: median %.1f ms, lowest %.1f ms, highest %.1f "
                "ms\n",
                settings.EC ? "on" : "off", kBursts, medianMs(latencies), double(latencies.front()) / 1e6,
                double(latencies.back()) / 1e6);
    std::printf("held by the sound server, medians: playback %.1f ms, capture %.1f ms\n", medianMs(playbackHeld),
                medianMs(captureHeld));
    return 0;
}
