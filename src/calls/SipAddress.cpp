/*
 * Cuts the text of a SIP address into its parts, and tests whether a text reads as a phone number
 * or a plain IPv4 address. The parser takes one part after another off a shrinking remainder, so
 * each step relies on the cuts made before it. Nothing is kept between calls.
 */
#include "calls/SipAddress.h"

#include <QRegularExpression>
#include <QStringList>

SipAddress ParseSipAddress(const QString &text)
{
    SipAddress address;
    QString rest = text;

    // Cut first, so that an "@" or ";" behind the comma cannot be taken for a separator of the
    // address itself.
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        address.tail = rest.mid(comma);
        rest.truncate(comma);
    }
    if (rest.endsWith(QLatin1Char('>')))
        rest.chop(1);

    const QLatin1StringView scheme("sip:");
    const qsizetype schemeAt = rest.indexOf(scheme);
    // At 0 nothing stands before the scheme and the name stays empty. For `"Bob" <sip:200@pbx>`
    // the text before it is stripped to Bob.
    if (schemeAt > 0) {
        static const QRegularExpression decoration(QStringLiteral(R"(^[ "<]+|[ "<]+$)"));
        address.name = rest.left(schemeAt).remove(decoration);
        if (address.name.compare(QLatin1StringView("unknown"), Qt::CaseInsensitive) == 0)
            address.name.clear();
    }
    if (schemeAt >= 0)
        rest.remove(0, schemeAt + scheme.size());

    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        address.user = rest.left(at);
        rest.remove(0, at + 1);
    }

    qsizetype separator = rest.indexOf(QLatin1Char(';'));
    if (separator < 0)
        separator = rest.indexOf(QLatin1Char('?'));
    // left(-1) gives the whole text, so without a separator all that remains is the host.
    address.host = rest.left(separator);
    if (separator >= 0)
        address.parameters = rest.mid(separator);
    return address;
}

QString HostWithoutPort(const QString &host)
{
    return host.section(QLatin1Char(':'), 0, 0);
}

bool IsPhoneNumber(const QString &text)
{
    if (text.startsWith(QLatin1Char('+')))
        return true;
    const QLatin1StringView allowed("0123456789*#.-() ");
    for (const QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

bool IsIPv4Address(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    QStringList canonical;
    for (const QString &part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        if (!ok || value > 255)
            return false;
        // "010" is read as 10 and printed as "10", which the comparison below tells from the
        // input.
        canonical << QString::number(value);
    }
    // Printing the parsed parts back must give the same text, so padded,
    // signed or spaced parts are refused.
    return canonical.join(QLatin1Char('.')) == text && text != QLatin1StringView("0.0.0.0") &&
           text != QLatin1StringView("255.255.255.255");
}
