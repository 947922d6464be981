/*
 * Decides which engine account carries a call and writes the address as a SIP URI in angle
 * brackets. The callers' path runs from the dialled text through the split of post-dial digits,
 * the choice of account, the number clean-up and the dial plan to the URI builder. Everything
 * depends on the context passed in, which must describe the moment of the call, since nothing is
 * remembered here.
 */
#include "calls/CallTarget.h"

#include "calls/DialPlan.h"
#include "calls/SipAddress.h"
#include "settings/Account.h"

#include <QRegularExpression>

namespace
{

QString TransportParameter(int transport)
{
    switch (transport) {
    case 1:
        return QStringLiteral(";transport=tcp");
    case 2:
        return QStringLiteral(";transport=tls");
    default:
        return {};
    }
}

bool IsLocalHost(const QString &host)
{
    // The port is dropped before the comparison, so an IPv4 host counts as local with or without
    // one.
    const QString name = HostWithoutPort(host);
    return name.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0 || IsIPv4Address(name);
}

// Cleaned of separators and given the dialing prefix; numbers shorter than
// four characters are extensions and get no prefix.
QString DialableNumber(const QString &number, const QString &dialingPrefix)
{
    if (!IsPhoneNumber(number))
        return number;
    static const QRegularExpression separators(QStringLiteral(R"([.\-() ])"));
    QString cleaned = QString(number).remove(separators);
    // The length is taken after the separators are gone, so "12-3" counts as three characters and
    // stays an extension.
    if (dialingPrefix.isEmpty() || cleaned.size() < 4)
        return cleaned;
    // The prefix takes the place of a leading plus: with prefix "00", "+49 30-123" becomes
    // "004930123". Without a prefix the plus is kept.
    if (cleaned.startsWith(QLatin1Char('+')))
        cleaned.remove(0, 1);
    return dialingPrefix + cleaned;
}

} // namespace

QString BuildSipUri(const CallTargetContext &context, const QString &text, bool viaLocal,
                    const QString &domain, bool withoutTransport)
{
    QString uri = text;
    if (!uri.toLower().contains(QLatin1StringView("sip:")))
        uri.prepend(QLatin1StringView("sip:"));
    if (!viaLocal && context.accountId != 0 && !uri.contains(QLatin1Char('@')))
        uri += QLatin1Char('@') + (domain.isEmpty() ? context.account.domain : domain);

    // The transport is the active account's; it says nothing about the local
    // account unless that is the active one.
    const QString transport = !withoutTransport && (!viaLocal || context.accountId == 0)
                                  ? TransportParameter(context.transport)
                                  : QString();
    // Text that already closes with a bracket gets the parameter inside it, as in
    // "<sip:100@host;transport=tcp>"; after the bracket it would no longer belong to the URI.
    if (uri.endsWith(QLatin1Char('>'))) {
        uri.chop(1);
        return uri + transport + QLatin1Char('>');
    }
    return QLatin1Char('<') + uri + transport + QLatin1Char('>');
}

PreparedTarget PrepareCallTarget(const CallTargetContext &context, const QString &text)
{
    if (!context.stackRunning)
        return {};
    const bool haveActive = context.activeEngineAccount >= 0;
    const bool haveLocal = context.localEngineAccount >= 0;
    if (!haveActive && !haveLocal)
        return {};

    // With only one account available that one is used whatever the host. With both, a host equal
    // to the account's domain stays on the active account even when it is an IPv4 address.
    bool viaLocal = !haveActive;
    if (haveActive && haveLocal) {
        const QString host = ParseSipAddress(text).host;
        viaLocal = host != context.account.domain && IsLocalHost(host);
    }
    return {true, viaLocal ? context.localEngineAccount : context.activeEngineAccount, viaLocal,
            BuildSipUri(context, text, viaLocal, {}, viaLocal).toUtf8()};
}

QString DialStringToUri(const CallTargetContext &context, const QString &dialString, QString *tail)
{
    QString number = dialString;
    QString postDial;
    const qsizetype comma = number.indexOf(QLatin1Char(','));
    // Only a comma with text on both sides splits: "100,55" gives "100" and the tail ",55", while
    // "100," stays whole.
    if (comma > 0 && comma < number.size() - 1) {
        postDial = number.mid(comma);
        number.truncate(comma);
    }
    if (tail)
        *tail = postDial;

    // Only the choice of account is used here. When no account can be chosen, the text still goes
    // through the server path below and yields a URI.
    const PreparedTarget target = PrepareCallTarget(context, number);
    if (target.ok && target.viaLocal)
        return BuildSipUri(context, number, true, {}, true);

    // The prefix goes on before the dial plan runs, so the plan's rules have to match the prefixed
    // number.
    number = DialableNumber(number, context.account.dialingPrefix);
    return BuildSipUri(context, ApplyDialPlan(context.account.dialPlan, number), false, {}, true);
}
