#include "ui/TrayIcon.h"

#include "app/Product.h"
#include "ui/IconResources.h"

#include <QIcon>

TrayIcon::TrayIcon(QObject *parent) : QObject(parent)
{
    icon_.setIcon(QIcon(IconResources::trayPath(IconResources::ApplicationIcon)));
    // Kept for the whole run: the status line tells the rest.
    icon_.setToolTip(QStringLiteral("%1 %2").arg(kProductName, QStringLiteral(BRISAVOZ_VERSION)));
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit toggleWindowRequested();
        else if (reason == QSystemTrayIcon::Context)
            emit menuRequested();
    });
}

void TrayIcon::show()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        icon_.show();
}

void TrayIcon::hide()
{
    icon_.hide();
}
