/*
 * Translates icon numbers into SVG resource paths through one fixed table, built on first use and
 * unchanged afterwards. A number missing from the table gives an empty string, not an error. Tray
 * lookups use the same table except for the application icon, which has a picture of its own
 * there.
 */
#include "ui/IconResources.h"

#include <QHash>

namespace {

const QHash<int, QString> &files()
{
    // Several numbers may name one file, as 207, 208 and 209 do, but each number may stand here
    // only once: in a QHash a repeated key keeps just the last entry.
    static const QHash<int, QString> table{
        {127, QStringLiteral("brisavoz")},
        {211, QStringLiteral("tray-missed")},
        {162, QStringLiteral("exit")},
        {165, QStringLiteral("logo")},
        {160, QStringLiteral("status-neutral")},
        {174, QStringLiteral("status-online")},
        {184, QStringLiteral("status-online-tls")},
        {152, QStringLiteral("status-away")},
        {154, QStringLiteral("status-dnd")},
        {173, QStringLiteral("status-error")},
        {157, QStringLiteral("call-outgoing")},
        {155, QStringLiteral("call-incoming")},
        {156, QStringLiteral("call-missed")},
        {150, QStringLiteral("call-connected")},
        {185, QStringLiteral("call-secure")},
        {187, QStringLiteral("call-conference")},
        {186, QStringLiteral("call-conference-secure")},
        {190, QStringLiteral("call-conference-hold")},
        {191, QStringLiteral("call-hold")},
        {192, QStringLiteral("call-remote-hold")},
        {193, QStringLiteral("call-conference-remote-hold")},
        {163, QStringLiteral("hold")},
        {213, QStringLiteral("hold-active")},
        {196, QStringLiteral("transfer")},
        {168, QStringLiteral("microphone")},
        {171, QStringLiteral("microphone-muted")},
        {169, QStringLiteral("speaker")},
        {172, QStringLiteral("speaker-muted")},
        {207, QStringLiteral("voicemail")},
        {208, QStringLiteral("voicemail")},
        {209, QStringLiteral("voicemail")},
        {204, QStringLiteral("voicemail-new")},
        {205, QStringLiteral("voicemail-new")},
        {206, QStringLiteral("voicemail-new")},
        {197, QStringLiteral("tab-phone")},
        {198, QStringLiteral("tab-logs")},
        {199, QStringLiteral("tab-contacts")},
        {201, QStringLiteral("menu")},
        {158, QStringLiteral("tab-close")},
        {159, QStringLiteral("tab-close-inactive")},
        {180, QStringLiteral("sort-up")},
        {179, QStringLiteral("sort-down")},
    };
    return table;
}

QString resourcePath(const QString &file)
{
    // The table holds bare names; folder and extension are added here, so "exit" becomes
    // ":/icons/exit.svg".
    return QStringLiteral(":/icons/%1.svg").arg(file);
}

}  // namespace

QString IconResources::path(int number)
{
    const auto found = files().constFind(number);
    // Comparing the iterator with cend() is valid because files() returns a reference to the same
    // static table both times; returning a copy would break it.
    return found == files().cend() ? QString() : resourcePath(*found);
}

QString IconResources::trayPath(int number)
{
    // The tray picture is chosen before the table is consulted, so its file needs no entry there.
    // Number 211, for example, takes the ordinary way to ":/icons/tray-missed.svg".
    return number == ApplicationIcon ? resourcePath(QStringLiteral("tray")) : path(number);
}
