/*
 * Trims and strictly parses the address, then opens it only if the scheme is http, https or
 * mailto.
 */
#include "ui/OpenUrl.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenUrl(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto"))
        return false;
    return QDesktopServices::openUrl(url);
}
