#include "ui/CmainDlg.h"

#include "app/Product.h"
#include "app/CrashHandler.h"
#include "app/LanguagePack.h"
#include "app/Log.h"
#include "app/SingleInstance.h"
#include "engine/EngineController.h"
#include "settings/AccountStore.h"
#include "settings/AppSettings.h"
#include "ui/CIconButton.h"
#include "ui/IconResources.h"
#include "ui/IdleMonitor.h"
#include "ui/OpenUrl.h"
#include "ui/MainMenu.h"
#include "ui/MainMenuModel.h"
#include "ui/SessionWatcher.h"
#include "ui/StatusBar.h"
#include "ui/TrayIcon.h"
#include "ui/WindowTranslator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kDeferredSaveMs = 5000;
constexpr int kDialogFontPointSize = 8;
constexpr QSize kDesignedDialogUnits(162, 347);
constexpr int kMenuIconSize = 24;

// Dialog units: a quarter of the font's average character width, an eighth
// of its height.
QSize designedSize(const QFontMetrics &metrics)
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double unitWidth = metrics.horizontalAdvance(alphabet) / double(alphabet.size()) / 4;
    const double unitHeight = metrics.height() / 8.0;
    return QSize(qRound(kDesignedDialogUnits.width() * unitWidth),
                 qRound(kDesignedDialogUnits.height() * unitHeight));
}


}  // namespace

CmainDlg::CmainDlg(AppSettings &settings, const StartOptions &options, QWidget *parent)
    : QWidget(parent), settings_(settings), hiddenMode_(options.hidden)
{
    setObjectName(kProductName);
    setWindowTitle(kProductName);
    setWindowIcon(QIcon(IconResources::path(IconResources::ApplicationIcon)));
    // The window is designed for an 8 point dialog font; its dialog units follow it.
    QFont dialogFont = font();
    dialogFont.setPointSize(kDialogFontPointSize);
    setFont(dialogFont);
    if (const LanguagePack *pack = LanguagePack::installed(); pack && pack->isRightToLeft())
        setLayoutDirection(Qt::RightToLeft);

    const QIcon menuIcon(IconResources::path(IconResources::MenuIcon));
    menuButton_ = new CIconButton(menuIcon, QStringLiteral("Menu"), this);
    menuButton_->setIconSize(QSize(kMenuIconSize, kMenuIconSize));
    connect(menuButton_, &QAbstractButton::clicked, this,
            [this] { showMainMenu(menuButton_->mapToGlobal(QPoint(0, 0))); });
    statusBar_ = new StatusBar(this);
    statusBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(statusBar_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showMainMenu(statusBar_->mapToGlobal(position)); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(menuButton_, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addStretch(1);
    layout->addWidget(statusBar_);
    setMinimumSize(designedSize(fontMetrics()) + QSize(0, statusBar_->sizeHint().height()));

    deferredSaveTimer_.setSingleShot(true);
    deferredSaveTimer_.setInterval(kDeferredSaveMs);
    connect(&deferredSaveTimer_, &QTimer::timeout, this, [this] { settings_.save(); });
    settings_.deferredSaveHook = [this] { deferredSaveTimer_.start(); };

    idleMonitor_ = new IdleMonitor(this);
    engine_ = new EngineController(settings_, [monitor = idleMonitor_] { return monitor->lastInputTime(); }, this);
    new SessionWatcher(*engine_, QDBusConnection::systemBus(), this);
    connect(engine_, &EngineController::windowTitleChanged, this, &QWidget::setWindowTitle);
    connect(engine_, &EngineController::statusChanged, statusBar_, &StatusBar::setStatus);
    connect(engine_, &EngineController::bringWindowForwardRequested, this, [this] {
        if (!settings_.silent)
            bringToFront();
    });
    connect(engine_, &EngineController::addAccountFailed, this, [this](const QString &error) {
        QMessageBox::critical(this, Translate(kProductName), error);
    });

    if (!options.hidden) {
        WindowTranslator::translateWindow(this);
        WindowTranslator::translateControls(this);
        tray_ = new TrayIcon(this);
        connect(tray_, &TrayIcon::toggleWindowRequested, this, &CmainDlg::toggleVisible);
        connect(tray_, &TrayIcon::menuRequested, this, [this] { showMainMenu(QCursor::pos()); });
        tray_->show();
    }
    engine_->refreshStatus();
    showAccountPane();

    applyAlwaysOnTop();
    placeWindow();
    if (settings_.noResize) {
        setFixedSize(size());
        statusBar_->setSizeGripEnabled(false);
    }
    // The shared keys are seen before the focused control gets them.
    qApp->installEventFilter(this);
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
        const auto choice = QMessageBox::warning(this, kProductName,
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

void CmainDlg::showMainMenu(const QPoint &at)
{
    QMenu *menu = MainMenu::create(MainMenuModel::build(settings_), this);
    connect(menu, &QMenu::triggered, this, [this](QAction *action) { runCommand(action->data().toInt()); });
    menu->popup(at);
}

void CmainDlg::runCommand(int command)
{
    using namespace MainMenuModel;
    if (command >= EditAccountCommand) {
        openAccountDialog();
        return;
    }
    if (command >= MakeActiveCommand) {
        activateAccount(command - MakeActiveCommand + 1);
        return;
    }
    switch (command) {
    case AddAccountCommand:
        openAccountDialog();
        break;
    case EditLocalAccountCommand:
        if (settings_.enableLocalAccount)
            openAccountDialog();
        break;
    case SettingsCommand:
        openSettingsDialog();
        break;
    case AlwaysOnTopCommand:
        settings_.alwaysOnTop = !settings_.alwaysOnTop;
        applyAlwaysOnTop();
        settings_.saveLater();
        break;
    case ViewLogFileCommand:
        viewLogFile();
        break;
    case VisitWebsiteCommand:
        OpenUrl(QStringLiteral(BRISAVOZ_WEBSITE));
        break;
    case ExitCommand:
        destroyWindow();
        break;
    }
}

// Choosing the active account again leaves the phone without one.
void CmainDlg::activateAccount(int number)
{
    if (settings_.accountId != 0)
        engine_->unregisterActiveAccount();
    if (number == settings_.accountId) {
        settings_.accountId = 0;
        setWindowTitle(kProductName);
        engine_->refreshStatus();
    } else {
        settings_.accountId = number;
        AccountStore(settings_.file(), settings_.passwordProtection()).load(number, settings_.account);
    }
    showAccountPane();
    settings_.save();
    engine_->registerActiveAccount();
}

void CmainDlg::showAccountPane()
{
    statusBar_->setAccountPane(settings_.accountId != 0 ? MainMenuModel::accountTitle(settings_.account)
                                                        : QString());
}

// In hidden mode the account and settings dialogs stay closed.
void CmainDlg::openAccountDialog()
{
    if (!hiddenMode_)
        Log::write(3, "mainDlg", QStringLiteral("Account dialog is not available yet"));
}

void CmainDlg::openSettingsDialog()
{
    if (!hiddenMode_)
        Log::write(3, "mainDlg", QStringLiteral("Settings dialog is not available yet"));
}

void CmainDlg::viewLogFile()
{
    if (QFile::exists(settings_.paths.logFile))
        QDesktopServices::openUrl(QUrl::fromLocalFile(settings_.paths.logFile));
}

// The stored size and position, or on the first start the bottom right of the
// work area; a position on monitors that are gone is pulled back.
void CmainDlg::placeWindow()
{
    const QSize designed = minimumSize();
    resize(settings_.mainW > 0 ? settings_.mainW : designed.width(),
           settings_.mainH > 0 ? settings_.mainH : designed.height());
    // Positions are the frame's, which the platform tells once the native window exists.
    create();
    const QSize frame = frameGeometry().size();
    const QScreen *screen = QGuiApplication::primaryScreen();
    QPoint position(settings_.mainX, settings_.mainY);
    if (position.isNull()) {
        const QRect workArea = screen->availableGeometry();
        position = QPoint(workArea.x() + workArea.width() - frame.width(),
                          workArea.y() + workArea.height() - frame.height());
    }
    const QRect desktop = screen->virtualGeometry();
    position.setX(qBound(desktop.x(), position.x(), desktop.x() + desktop.width() - frame.width()));
    position.setY(qBound(desktop.y(), position.y(), desktop.y() + desktop.height() - frame.height()));
    move(position);
}

void CmainDlg::applyAlwaysOnTop()
{
    // A window hides when its flags change.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, settings_.alwaysOnTop);
    if (shown)
        show();
}

// The main window, its pages and its popups share these keys: F10 and Alt
// move to the Menu button, Ctrl with a letter runs a menu command.
bool CmainDlg::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    const int key = keyEvent->key();
    if (!(modifiers & Qt::ControlModifier) && (press ? key == Qt::Key_F10 : key == Qt::Key_Alt)) {
        menuButton_->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (press && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
        if (const int command = MainMenuModel::shortcutCommand(key)) {
            runCommand(command);
            return true;
        }
    }
    return false;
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

void CmainDlg::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!isVisible() || isMinimized() || isMaximized())
        return;
    settings_.mainX = x();
    settings_.mainY = y();
    settings_.saveLater();
}

void CmainDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isVisible() || windowState() != Qt::WindowNoState)
        return;
    settings_.mainW = width();
    settings_.mainH = height();
    settings_.saveLater();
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
