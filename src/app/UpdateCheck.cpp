/*
 * Holds the update rules as plain functions without network access or stored state: the caller
 * passes in times, status and body, and gets back a decision, an address or an offer. An answer
 * goes through newerOffer, which has parse split it and versionNumber make both versions
 * comparable. Whatever fails to parse on the way ends as no offer.
 */
#include "app/UpdateCheck.h"

#include "app/HttpRequest.h"
#include "app/Product.h"

#include <QStringList>
#include <QUrl>

namespace UpdateCheck {

bool isDue(const QString &interval, qint64 lastCheck, qint64 now)
{
    if (interval == u"never")
        return false;
    if (interval == u"always")
        return true;
    qint64 days = 7;
    if (interval == u"daily")
        days = 1;
    else if (interval == u"monthly")
        days = 30;
    else if (interval == u"quarterly")
        days = 90;
    // The comparison is strict: with "daily" and a last check at 1000, the sum is 87400, so 87401
    // is the first due second.
    return lastCheck + days * 86400 < now;
}

QString requestUrl(const QString &website, const QString &version)
{
    const QUrl site(website);
    QString host = site.host();
    // QUrl gives -1 when the address names no port; the host then stands alone.
    if (site.port() != -1)
        host += QStringLiteral(":%1").arg(site.port());
    // One arg() call fills the four places in a single pass, so percent escapes coming from
    // UrlEncode are not mistaken for place markers.
    return QStringLiteral("http%1://%2/softphone-update.txt?version=%3&client=%4&lite=1")
        .arg(site.scheme() == u"https" ? QStringLiteral("s") : QString(), host, version,
             UrlEncode(kProductName.toUtf8()));
}

std::optional<Offer> parse(int status, const QByteArray &body)
{
    if (status != 200 || !body.startsWith("http"))
        return std::nullopt;
    const qsizetype firstEnd = body.indexOf('\n');
    if (firstEnd <= 0)
        return std::nullopt;
    // The version line must end in a newline even when no notes follow; the notes are all the rest
    // and may span lines.
    const qsizetype secondEnd = body.indexOf('\n', firstEnd + 1);
    if (secondEnd < 0)
        return std::nullopt;
    Offer offer;
    offer.downloadUrl = QString::fromUtf8(body.left(firstEnd).trimmed());
    offer.version = QString::fromLatin1(body.mid(firstEnd + 1, secondEnd - firstEnd - 1).trimmed());
    offer.notes = QString::fromUtf8(body.mid(secondEnd + 1).trimmed());
    return offer;
}

std::optional<uint32_t> versionNumber(const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return std::nullopt;
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    uint32_t number = 0;
    for (const QString &part : parts) {
        // At most three characters per part keeps toUInt far from overflow; leading zeros pass, so
        // "007" counts as 7.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        const uint value = part.toUInt();
        if (value > 255)
            return std::nullopt;
        number = (number << 8) | value;
    }
    return number;
}

std::optional<Offer> newerOffer(int status, const QByteArray &body, const QString &runningVersion)
{
    const std::optional<Offer> offer = parse(status, body);
    if (!offer)
        return std::nullopt;
    const std::optional<uint32_t> newest = versionNumber(offer->version);
    const std::optional<uint32_t> running = versionNumber(runningVersion);
    if (!newest || !running || *newest <= *running)
        return std::nullopt;
    return offer;
}

}  // namespace UpdateCheck
