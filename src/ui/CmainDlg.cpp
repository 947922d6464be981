#include "ui/CmainDlg.h"

#include "app/LanguagePack.h"
#include "app/Log.h"
#include "app/SingleInstance.h"
#include "settings/AppSettings.h"
#include "ui/TrayIcon.h"
#include "ui/WindowTranslator.h"

#include <QApplication>
#include <QCloseEvent>

namespace {
constexpr int kDeferredSaveMs = 5000;
}

CmainDlg::CmainDlg(AppSettings &settings, const StartOptions &options, QWidget *parent)
    : QWidget(parent), settings_(settings)
{
    setObjectName(QStringLiteral("Brisavoz"));
    setWindowTitle(QStringLiteral("Brisavoz"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/brisavoz.svg")));

    deferredSaveTimer_.setSingleShot(true);
    deferredSaveTimer_.setInterval(kDeferredSaveMs);
    connect(&deferredSaveTimer_, &QTimer::timeout, this, [this] { settings_.save(); });
    settings_.deferredSaveHook = [this] { deferredSaveTimer_.start(); };

    if (!options.hidden) {
        WindowTranslator::translateWindow(this);
        WindowTranslator::translateControls(this);
        tray_ = new TrayIcon(this);
        connect(tray_, &TrayIcon::toggleWindowRequested, this, &CmainDlg::toggleVisible);
        tray_->show();
    }
    if (!options.keepOutOfSight)
        show();
}

CmainDlg::~CmainDlg()
{
    settings_.deferredSaveHook = nullptr;
}

quint32 CmainDlg::onInstanceMessage(quint32 kind, const QString &text)
{
    switch (kind) {
    case SingleInstance::BringToFront:
        bringToFront();
        return 0;
    case SingleInstance::Close:
        // Answer first; the window goes once the answer is on its way.
        QMetaObject::invokeMethod(this, &CmainDlg::destroyWindow, Qt::QueuedConnection);
        return 0;
    case SingleInstance::Relay:
        if (!engineStarted_)
            return 1;
        Log::write(3, "mainDlg", QStringLiteral("Command line received: %1").arg(text));
        return 0;
    default:
        return 1;
    }
}

void CmainDlg::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CmainDlg::toggleVisible()
{
    if (isVisible() && !isMinimized())
        hide();
    else
        bringToFront();
}

void CmainDlg::closeEvent(QCloseEvent *event)
{
    if (destroying_) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

void CmainDlg::destroyWindow()
{
    if (destroying_)
        return;
    destroying_ = true;
    shutDown();
    close();
    deleteLater();
}

void CmainDlg::shutDown()
{
    deferredSaveTimer_.stop();
    settings_.save();
    if (tray_)
        tray_->hide();
    LanguagePack::uninstall();
}
