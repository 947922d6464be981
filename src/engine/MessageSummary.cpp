/*
 * Tells from the type and body of a notification whether messages wait, taking the first matching
 * line as the answer.
 */
#include "engine/MessageSummary.h"

#include <QList>

std::optional<bool> messagesWaiting(const QString &contentType, const QByteArray &body)
{
    // Parameters are cut off first, so "application/simple-message-summary; charset=utf-8" still
    // matches.
    const QString mediaType = contentType.section(QLatin1Char(';'), 0, 0).trimmed();
    if (mediaType.compare(QLatin1String("application/simple-message-summary"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (const QByteArray &line : body.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        if (line.left(colon).trimmed().compare("Messages-Waiting", Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed().compare("yes", Qt::CaseInsensitive) == 0;
    }
    return false;
}
