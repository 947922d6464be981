/*
 * Translates the settings into the plain values an engine start needs. fromSettings gathers them,
 * with helpers that split the server lists, derive the bridge's clock rate and channel count from
 * the codec order, and plan the transports. Nothing here touches the engine, and
 * fillDefaultAudioCodecs is the one function that changes the settings.
 */
#include "engine/EngineConfig.h"

#include "app/Product.h"
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kDefaultAudioCodecs = QStringLiteral("PCMA/8000/1 PCMU/8000/1");
const int kMaxStunServers = 8;
const int kMaxNameServers = 4;
const int kLocalAccountSipPort = 5060;
const int kLocalAccountTlsPort = 5061;

// Server lists may be separated by ";" or ",".
QStringList serverList(const QString &text, int maxCount)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    QStringList servers;
    for (const QString &piece : text.split(separators)) {
        const QString server = piece.trimmed();
        // Empty pieces are skipped before counting, so "a;;b," gives a and b and uses up two
        // places.
        if (server.isEmpty())
            continue;
        if (servers.size() == maxCount)
            break;
        servers.append(server);
    }
    return servers;
}

bool isOpus(const QString &codecName)
{
    return codecName.compare(QLatin1String("opus"), Qt::CaseInsensitive) == 0;
}

// Opus runs at 48000 on the wire but is asked for at 24000, so one opus
// codec does not force the whole bridge to 48 kHz.
int clockRateFor(const QStringList &codecs)
{
    // 8000 is the floor: an id without a readable rate counts as 0 and cannot lower it.
    // "PCMA/8000/1 opus/48000/2" gives 24000.
    int clockRate = 8000;
    for (const QString &id : codecs) {
        const QStringList parts = id.split(QLatin1Char('/'));
        const int rate = isOpus(parts[0]) ? 24000 : parts.value(1).toInt();
        clockRate = std::max(clockRate, rate);
    }
    return clockRate;
}

// Stereo only without echo cancelling, which works on one channel.
int channelCountFor(const QStringList &codecs, bool echoCancelling)
{
    if (echoCancelling)
        return 1;
    for (const QString &id : codecs) {
        const QStringList parts = id.split(QLatin1Char('/'));
        // Opus is passed over because its id says 2 channels whatever the audio is, while
        // "L16/16000/2" does ask for stereo.
        if (!isOpus(parts[0]) && parts.value(2) == QLatin1String("2"))
            return 2;
    }
    return 1;
}

}  // namespace

EngineConfig EngineConfig::fromSettings(const AppSettings &settings, const QString &version)
{
    EngineConfig config;
    config.userAgent =
        settings.userAgent.isEmpty() ? kProductName + u'/' + version : settings.userAgent;
    config.stunServers = stunServersOf(settings);
    // Without SRV lookups the name server list stays empty, whatever the settings hold.
    if (settings.dnsSrv)
        config.nameServers = serverList(settings.dnsSrvNs, kMaxNameServers);
    config.dnsSrv = settings.dnsSrv;
    // The default is only substituted here, since the settings are const; an empty order would
    // give every codec priority 0.
    config.codecOrder = codecIds(settings.audioCodecs.isEmpty() ? kDefaultAudioCodecs : settings.audioCodecs);
    config.clockRate = clockRateFor(config.codecOrder);
    config.channelCount = channelCountFor(config.codecOrder, settings.EC);
    config.VAD = settings.VAD;
    config.echoCancellerTailMs = settings.EC ? 200 : 0;
    if (settings.enableLog)
        config.logFile = settings.paths.logFile;
    config.rport = settings.rport;
    config.contactRewrite = settings.accountId != 0 ? settings.account.allowRewrite : settings.localAccount.allowRewrite;
    config.transports = transportPlan(settings.sourcePort, settings.enableLocalAccount);
    config.dtmfMethod = dtmfMethodOf(settings.DTMFMethod);
    return config;
}

bool fillDefaultAudioCodecs(AppSettings &settings)
{
    if (!settings.audioCodecs.isEmpty())
        return false;
    settings.audioCodecs = kDefaultAudioCodecs;
    return true;
}

QStringList codecIds(const QString &audioCodecs)
{
    // Skipping empty parts keeps doubled spaces from producing empty ids.
    return audioCodecs.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList stunServersOf(const AppSettings &settings)
{
    return settings.enableSTUN ? serverList(settings.STUN, kMaxStunServers) : QStringList();
}

// Source port 5080 with the local account gives UDP 5080, UDP 5060, TCP 5060 and TLS 5061. Source
// port 0 without it gives UDP, TCP and TLS, each on any port.
std::vector<TransportRequest> transportPlan(int sourcePort, bool localAccountEnabled)
{
    using Role = TransportRequest::Role;
    // No fallback, because on another port this transport would not serve its purpose.
    const TransportRequest localUdp{TransportProtocol::UDP, kLocalAccountSipPort, false,
                                    Role::LocalAccountUdp5060};

    std::vector<TransportRequest> plan;
    if (sourcePort > 0) {
        plan.push_back({TransportProtocol::UDP, sourcePort, true, Role::Account});
        // When the source port is itself 5060, the account transport already asks for it, and a
        // second request would compete for the same port.
        if (localAccountEnabled && sourcePort != kLocalAccountSipPort)
            plan.push_back(localUdp);
    } else {
        // Asked for ahead of the any-port request, so that one cannot take 5060 first.
        if (localAccountEnabled)
            plan.push_back(localUdp);
        plan.push_back({TransportProtocol::UDP, 0, false, Role::Account});
    }
    const int tcpPort = localAccountEnabled ? kLocalAccountSipPort : 0;
    const int tlsPort = localAccountEnabled ? kLocalAccountTlsPort : 0;
    // Falling back makes sense only for a fixed port; 0 already means any.
    plan.push_back({TransportProtocol::TCP, tcpPort, tcpPort != 0, Role::Account});
    plan.push_back({TransportProtocol::TLS, tlsPort, tlsPort != 0, Role::Account});
    return plan;
}
