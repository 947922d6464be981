/*
 * Keeps one icon per resource path, so different numbers that lead to the same picture share it.
 */
#include "ui/IconCache.h"

#include "ui/IconResources.h"

#include <QHash>

namespace {

QIcon sharedIcon(const QString &path)
{
    static QHash<QString, QIcon> made;
    auto found = made.find(path);
    // An unknown number's empty path is stored too, as a null icon.
    if (found == made.end())
        found = made.insert(path, path.isEmpty() ? QIcon() : QIcon(path));
    return *found;
}

}  // namespace

QIcon IconResources::icon(int number)
{
    return sharedIcon(path(number));
}

QIcon IconResources::trayIcon(int number)
{
    return sharedIcon(trayPath(number));
}
