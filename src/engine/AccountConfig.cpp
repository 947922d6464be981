/*
 * Turns a stored account, the settings and the list of open transports into the values an engine
 * needs to add the account. Both factory functions start from commonConfig, which also settles the
 * transport, and then add the account's address. Only the active account gets a registrar, while
 * the local one gets a lower priority. Nothing is kept between calls.
 */
#include "engine/AccountConfig.h"

#include "app/Product.h"
#include "calls/CallTarget.h"
#include "engine/EngineConfig.h"

namespace {

const int kMaxProxies = 8;

// UDP yields no parameter, as it is what a SIP address without one ordinarily means.
QString transportParameter(TransportKind kind)
{
    switch (kind) {
    case TransportKind::TCP:
        return QStringLiteral(";transport=tcp");
    case TransportKind::TLS:
        return QStringLiteral(";transport=tls");
    case TransportKind::UDP:
        break;
    }
    return {};
}

// Any other text, the empty one included, means Disabled.
SrtpMode srtpMode(const QString &setting)
{
    if (setting == QLatin1String("optional"))
        return SrtpMode::Optional;
    if (setting == QLatin1String("mandatory"))
        return SrtpMode::Mandatory;
    return SrtpMode::Disabled;
}

// The closing space is part of the result, so callers can put the address straight after it;
// without a name nothing is added.
QString displayNamePart(const Account &account)
{
    if (account.displayName.isEmpty())
        return {};
    return QLatin1Char('"') + account.displayName + QStringLiteral("\" ");
}

// The account's own address, built as the address of any number on it.
QString ownAddress(const Account &account, TransportKind kind)
{
    const CallTargetContext context{account, 1, int(kind)};
    return BuildSipUri(context, account.username, false, account.domain, false);
}

// Settings and the transports decide everything but the id and the registrar.
AccountConfig commonConfig(const Account &account, const AppSettings &settings,
                           const OpenTransports &transports)
{
    AccountConfig config;
    config.keepAliveSeconds = account.keepAlive;
    config.registrationPeriodSeconds = account.registerRefresh;
    // The range is a width, not an upper port: 4000 to 4010 gives port 4000 and range 10. A
    // maximum not above the minimum leaves the range 0, and a minimum of 0 leaves both fields 0.
    if (settings.rtpPortMin > 0) {
        config.rtpPort = settings.rtpPortMin;
        if (settings.rtpPortMax > settings.rtpPortMin)
            config.rtpPortRange = settings.rtpPortMax - settings.rtpPortMin;
    }
    config.sessionTimersOff = account.disableSessionTimer;
    config.SRTP = srtpMode(account.SRTP);
    // A fixed public address would fight the one STUN finds.
    if (stunServersOf(settings).isEmpty())
        config.publicAddress = account.publicAddr;
    config.ICE = account.ICE;
    config.allowRewrite = account.allowRewrite;
    config.publish = account.publish;
    config.messageWaiting = !account.voicemailNumber.isEmpty();

    // A transport counts only if it is open. An account set to tcp while tcp is closed keeps the
    // default kind, UDP, without being bound to the account transport.
    if (account.transport == QLatin1String("udp") && transports.udp)
        config.bindToAccountUdpTransport = true;
    else if (account.transport == QLatin1String("tcp") && transports.tcp)
        config.transportKind = TransportKind::TCP;
    else if (account.transport == QLatin1String("tls") && transports.tls)
        config.transportKind = TransportKind::TLS;

    // The realm * lets the credential answer a challenge from any realm.
    config.credential = {QStringLiteral("*"), QStringLiteral("Digest"),
                         account.authID.isEmpty() ? account.username : account.authID, account.password};

    // Needs the transport chosen above. With TCP, the proxy field "p1 p2" becomes
    // sip:p1;transport=tcp and sip:p2;transport=tcp; repeated spaces add no empty entries.
    const QString parameter = transportParameter(config.transportKind);
    for (const QString &proxy : account.proxy.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (config.proxies.size() == kMaxProxies)
            break;
        config.proxies.append(QStringLiteral("sip:") + proxy + parameter);
    }
    return config;
}

}  // namespace

AccountConfig AccountConfig::forActiveAccount(const Account &account, const AppSettings &settings,
                                              const OpenTransports &transports)
{
    AccountConfig config = commonConfig(account, settings, transports);
    config.accountId = displayNamePart(account) + ownAddress(account, config.transportKind);
    if (!account.server.isEmpty())
        config.registrarUri =
            QStringLiteral("sip:") + account.server + transportParameter(config.transportKind);
    return config;
}

AccountConfig AccountConfig::forLocalAccount(const Account &account, const AppSettings &settings,
                                             const OpenTransports &transports, const QString &localAddress)
{
    AccountConfig config = commonConfig(account, settings, transports);
    const QString host = account.domain.isEmpty() ? localAddress : account.domain;
    // Without a username the address is the host alone, with no @ sign.
    const QString address = account.username.isEmpty()
                                ? QStringLiteral("<sip:%1>").arg(host)
                                : QStringLiteral("<sip:%1@%2>").arg(account.username, host);
    config.accountId = displayNamePart(account) + address;
    // Below the 0 that the active account keeps.
    config.priority = -1;
    return config;
}

// The first name that isn't empty wins; if all three are, the title ends after the dash.
QString windowTitle(const Account &account)
{
    QString name = account.label;
    if (name.isEmpty())
        name = account.displayName;
    if (name.isEmpty())
        name = account.username;
    return kProductName + QStringLiteral(" - ") + name;
}
