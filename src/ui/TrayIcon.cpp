#include "ui/TrayIcon.h"

#include <QIcon>

TrayIcon::TrayIcon(QObject *parent) : QObject(parent)
{
    icon_.setIcon(QIcon(QStringLiteral(":/icons/brisavoz.svg")));
    icon_.setToolTip(QStringLiteral("Brisavoz"));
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
