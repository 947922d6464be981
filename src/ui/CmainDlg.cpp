#include "ui/CmainDlg.h"

#include "app/CrashHandler.h"
#include "app/LanguagePack.h"
#include "app/Log.h"
#include "app/SingleInstance.h"
#include "engine/EngineController.h"
#include "settings/AppSettings.h"
#include "ui/IdleMonitor.h"
#include "ui/SessionWatcher.h"
#include "ui/TrayIcon.h"
#include "ui/WindowTranslator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>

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

    idleMonitor_ = new IdleMonitor(this);
    engine_ = new EngineController(settings_, [monitor = idleMonitor_] { return monitor->lastInputTime(); }, this);
    new SessionWatcher(*engine_, QDBusConnection::systemBus(), this);
    connect(engine_, &EngineController::windowTitleChanged, this, &QWidget::setWindowTitle);
    connect(engine_, &EngineController::bringWindowForwardRequested, this, [this] {
        if (!settings_.silent)
            bringToFront();
    });
    connect(engine_, &EngineController::addAccountFailed, this, [this](const QString &error) {
        QMessageBox::critical(this, Translate(QStringLiteral("Brisavoz")), error);
    });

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
        // Commands are not taken by this build: the sender brings the window up instead.
        Log::write(3, "mainDlg", QStringLiteral("Command line not processed: %1").arg(text));
        return 1;
    default:
        return 1;
    }
}

bool CmainDlg::startEngine()
{
    while (!engine_->start()) {
        const auto choice = QMessageBox::warning(this, QStringLiteral("Brisavoz"),
                                                 Translate(QStringLiteral("Unable to initialize network sockets.")),
                                                 QMessageBox::Retry | QMessageBox::Cancel);
        if (choice != QMessageBox::Retry) {
            destroyWindow();
            return false;
        }
    }
    CrashHandler::setEngineRunning(true);
    engine_->registerActiveAccount();
    return true;
}

bool CmainDlg::engineStarted() const
{
    return engine_->isStarted();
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
    CrashHandler::setEngineRunning(false);
    engine_->stop();
    settings_.save();
    if (tray_)
        tray_->hide();
    LanguagePack::uninstall();
}
