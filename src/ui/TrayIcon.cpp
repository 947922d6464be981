/*
 * Wraps the system tray icon and turns its activations and notice clicks into this class's own
 * signals, leaving the reaction to the receivers. It also remembers which of two icons is showing,
 * so that repeated missed-call reports change nothing.
 */
#include "ui/TrayIcon.h"

#include "app/Product.h"
#include "ui/IconCache.h"

#include <QIcon>

namespace {

constexpr int kNoticeTitleLength = 63;
constexpr int kNoticeTextLength = 255;

}  // namespace

TrayIcon::TrayIcon(QObject *parent) : QObject(parent)
{
    icon_.setIcon(IconResources::trayIcon(IconResources::ApplicationIcon));
    // Kept for the whole run: the status line tells the rest.
    icon_.setToolTip(QStringLiteral("%1 %2").arg(kProductName, QStringLiteral(BRISAVOZ_VERSION)));
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as a double or middle click, are ignored.
        if (reason == QSystemTrayIcon::Trigger)
            emit toggleWindowRequested();
        else if (reason == QSystemTrayIcon::Context)
            emit menuRequested();
    });
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::noticeClicked);
}

void TrayIcon::show()
{
    // Asked at each call, so a later show() succeeds once a tray has appeared.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        icon_.show();
}

void TrayIcon::hide()
{
    icon_.hide();
}

void TrayIcon::setMissedCall(bool missed)
{
    if (missed == missedCall_)
        return;
    missedCall_ = missed;
    icon_.setIcon(IconResources::trayIcon(missed ? IconResources::MissedCallIcon
                                                          : IconResources::ApplicationIcon));
}

void TrayIcon::showNotice(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon kind)
{
    // left() returns a shorter string whole, so only longer ones are cut.
    icon_.showMessage(title.left(kNoticeTitleLength), text.left(kNoticeTextLength), kind);
}
