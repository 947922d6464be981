/*
 * Builds the main window and ties the engine, the pages, the tray icon, the shared keys and the
 * settings together. The constructor sets up the pages, then the engine and its listeners, and
 * shows the window last; startEngine() is a separate step that can be repeated. Tab changes go
 * through the tab bar's signal to onTabChanged(), and menu entries and Ctrl shortcuts meet in
 * runCommand(). Closing the window only hides it: the program ends through destroyWindow(), whose
 * destroying_ flag makes later requests to start the engine or bring the window up do nothing.
 */
#include "ui/CmainDlg.h"

#include "app/Product.h"
#include "app/CrashHandler.h"
#include "app/LanguagePack.h"
#include "app/Log.h"
#include "app/SingleInstance.h"
#include "engine/EngineController.h"
#include "settings/AppSettings.h"
#include "contacts/CallHistory.h"
#include "contacts/ContactLookup.h"
#include "contacts/ContactSubscriptions.h"
#include "conversation/MessagesDlg.h"
#include "calls/CallOperations.h"
#include "ui/AnchorLayout.h"
#include "ui/Calls.h"
#include "ui/Contacts.h"
#include "ui/CIconButton.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/FramePlacement.h"
#include "ui/HeadsetCommands.h"
#include "ui/IconCache.h"
#include "ui/IdleMonitor.h"
#include "ui/OpenUrl.h"
#include "ui/RinginDlg.h"
#include "ui/MainMenu.h"
#include "ui/MainMenuModel.h"
#include "ui/SessionWatcher.h"
#include "ui/StatusBar.h"
#include "ui/TrayIcon.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowTranslator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QKeyEvent>
#include <QScreen>
#include <QTabBar>
#include <QUrl>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kDeferredSaveMs = 5000;
constexpr int kDialogFontPointSize = 8;
constexpr QSize kDesignedDialogUnits(162, 347);
constexpr int kMenuIconSize = 24;
constexpr int kTabIconSize = 32;
constexpr int kTabStripUnits = 30;
constexpr int kTabWidthUnits = 47;
// Where the Phone page sits in the page area when it grows: a share of the
// growth moves it, a share widens it, so it stays centred.
constexpr AnchorLayout::Anchor kPhonePageAnchor{40, 40, 20, 20};

// Dialog units: a quarter of the font's average character width, an eighth
// of its height.
struct DialogUnits {
    // If the 52 letters take 312 pixels, the average is 6 and a horizontal unit 1.5, so 162 units
    // make 243 pixels. A font 16 pixels high makes a vertical unit 2.
    explicit DialogUnits(const QFontMetrics &metrics)
    {
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        width = metrics.horizontalAdvance(alphabet) / double(alphabet.size()) / 4;
        height = metrics.height() / 8.0;
    }
    int x(int units) const { return qRound(units * width); }
    int y(int units) const { return qRound(units * height); }

    double width;
    double height;
};

// Tabs of one fixed size that show only their icon.
class IconTabBar : public QTabBar {
public:
    IconTabBar(QSize tabSize, QWidget *parent) : QTabBar(parent), tabSize_(tabSize) {}

protected:
    // The minimum equals the normal size, so the tab bar cannot squeeze a tab when space runs
    // short.
    QSize tabSizeHint(int) const override { return tabSize_; }
    QSize minimumTabSizeHint(int) const override { return tabSize_; }

private:
    QSize tabSize_;
};

}  // namespace

CmainDlg::CmainDlg(AppSettings &settings, const StartOptions &options, QWidget *parent)
    : QWidget(parent), settings_(settings), hiddenMode_(options.hidden)
{
    setObjectName(kProductName);
    setWindowTitle(kProductName);
    setWindowIcon(IconResources::icon(IconResources::ApplicationIcon));
    // The window is designed for an 8 point dialog font; its dialog units follow it.
    QFont dialogFont = font();
    dialogFont.setPointSize(kDialogFontPointSize);
    // Set before the dialog units are measured, since they come from this font's metrics.
    setFont(dialogFont);
    if (const LanguagePack *pack = LanguagePack::installed(); pack && pack->isRightToLeft())
        setLayoutDirection(Qt::RightToLeft);

    const QIcon menuIcon = IconResources::icon(IconResources::MenuIcon);
    menuButton_ = new CIconButton(menuIcon, QStringLiteral("Menu"), this);
    menuButton_->setIconSize(QSize(kMenuIconSize, kMenuIconSize));
    menuButton_->setFixedSize(menuButton_->sizeHint());
    connect(menuButton_, &QAbstractButton::clicked, this,
            [this] { showMainMenu(menuButton_->mapToGlobal(QPoint(0, 0))); });
    statusBar_ = new StatusBar(this);
    statusBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(statusBar_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showMainMenu(statusBar_->mapToGlobal(position)); });
    const DialogUnits units(fontMetrics());
    const QSize designed(units.x(kDesignedDialogUnits.width()), units.y(kDesignedDialogUnits.height()));
    const int tabStripHeight = units.y(kTabStripUnits);
    // The Menu button sits at the right end of the tab strip.
    auto *tabStrip = new QWidget(this);
    tabStrip->setFixedHeight(tabStripHeight);
    tabBar_ = new IconTabBar(QSize(units.x(kTabWidthUnits), tabStripHeight - units.y(5) - 3), tabStrip);
    tabBar_->setIconSize(QSize(kTabIconSize, kTabIconSize));
    tabBar_->setDrawBase(false);
    menuButton_->setParent(tabStrip);
    auto *tabStripLayout = new QHBoxLayout(tabStrip);
    tabStripLayout->setContentsMargins(0, 0, 0, 0);
    // The tabs and the button just fit the designed width: no gaps between them.
    tabStripLayout->setSpacing(0);
    tabStripLayout->addWidget(tabBar_, 0, Qt::AlignBottom);
    tabStripLayout->addStretch(1);
    tabStripLayout->addWidget(menuButton_, 0, Qt::AlignRight | Qt::AlignTop);
    pageArea_ = new QWidget(this);
    // createTabs() reads this size below, before the window's layout has run and given the area
    // its real one.
    pageArea_->resize(designed.width(), designed.height() - tabStripHeight);
    pageAnchors_ = new AnchorLayout(pageArea_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabStrip);
    layout->addWidget(pageArea_, 1);
    layout->addWidget(statusBar_);
    setMinimumSize(designed + QSize(0, statusBar_->sizeHint().height()));

    // The history has to exist before createTabs(), whose Calls page keeps a reference to it.
    history_ = std::make_unique<CallHistory>(settings_.file());
    createTabs(pageArea_->size());

    deferredSaveTimer_.setSingleShot(true);
    deferredSaveTimer_.setInterval(kDeferredSaveMs);
    connect(&deferredSaveTimer_, &QTimer::timeout, this, [this] { settings_.save(); });
    // Starting a running timer begins its five seconds again, so a burst of requests ends in one
    // save after the last of them.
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
    connect(engine_, &EngineController::openAccountRequested, this, [this](bool focusPassword) {
        // With no active account the dialog gets -1, the same value the Add Account command
        // passes.
        openAccountDialog(settings_.accountId != 0 ? settings_.accountId : -1, focusPassword);
    });
    connect(engine_, &EngineController::addAccountFailed, this, [this](const QString &error) {
        showError(error);
    });
    createCallHandling();
    createDevices();

    // A hidden start gets no tray icon, which is why the code that uses tray_ tests it first.
    if (!options.hidden) {
        WindowTranslator::translateWindow(this);
        WindowTranslator::translateControls(this);
        tray_ = new TrayIcon(this);
        connect(tray_, &TrayIcon::toggleWindowRequested, this, &CmainDlg::toggleVisible);
        connect(tray_, &TrayIcon::menuRequested, this, [this] { showMainMenu(QCursor::pos()); });
        connect(tray_, &TrayIcon::noticeClicked, this, [this] {
            bringToFront();
            restoreFromTray();
        });
        tray_->show();
    }
    engine_->refreshStatus();
    showAccountPane();

    applyAlwaysOnTop();
    // The conversation window is placed from this window's frame, so this one needs its position
    // first.
    placeWindow();
    const QRect conversation = conversationWindowGeometry();
    messages_->resize(conversation.size());
    placeByFrame(messages_, [place = conversation.topLeft()](QSize) { return place; });
    if (settings_.noResize) {
        // Comes after placeWindow(), so the size that gets fixed is the restored one.
        setFixedSize(size());
        statusBar_->setSizeGripEnabled(false);
    }
    // The zero timer puts this off until the event loop runs, when the constructor has finished.
    if (settings_.enableMediaButtons)
        QTimer::singleShot(0, this, [this] { listenToMediaKeys(QDBusConnection::sessionBus()); });
    // The shared keys are seen before the focused control gets them.
    qApp->installEventFilter(this);
    if (!options.keepOutOfSight)
        show();
    // The selected page has the keyboard once the window comes up.
    focusCurrentPage();
}

CmainDlg::~CmainDlg()
{
    // The settings are only referenced here and can outlive the window, while the hook captures
    // this and would use a timer that is gone.
    settings_.deferredSaveHook = nullptr;
    // Stopped before the members go: stopping tells the contact store, whose
    // subscriptions are a member.
    engine_->stop();
    // The pages show the history and the contacts, which go with this window's
    // members and children: the pages go first.
    delete callsPage_;
    delete contactsPage_;
}

// The result is the answer to the sender: 0 for a kind handled here, 1 for any other.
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
        // Answered before the command runs: the sender does not wait for a
        // call. Until the engine is up the command waits for it.
        engine_->afterFirstStart(this, [this, text] {
            // Queued once more, so that the command runs from the event loop and not inside the
            // engine's callback.
            QMetaObject::invokeMethod(this, [this, text] { processCommand(text); }, Qt::QueuedConnection);
        });
        return 0;
    default:
        return 1;
    }
}

void CmainDlg::showError(const QString &text)
{
    // open() does not wait for the user: the caller goes on at once, and the box deletes itself
    // when closed.
    auto *box = new QMessageBox(QMessageBox::Critical, Translate(kProductName), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// A failed start asks the user without blocking: the method returns, and the answer either calls
// it again with the same callback or ends the program. Each retry can fail and ask again; started
// runs only after a start that succeeded, once the active account has been registered.
void CmainDlg::startEngine(std::function<void()> started)
{
    if (destroying_)
        return;
    if (!engine_->start()) {
        auto *box = new QMessageBox(QMessageBox::Warning, kProductName,
                                    Translate(QStringLiteral("Unable to initialize network sockets.")),
                                    QMessageBox::Retry | QMessageBox::Cancel, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this, box, started = std::move(started)](int) {
            // The program may have been told to end while the question was open.
            if (!destroying_ && box->clickedButton() == box->button(QMessageBox::Retry))
                startEngine(started);
            else
                destroyWindow();
        });
        box->open();
        return;
    }
    // Set only after the engine has started; shutDown() clears it again before stopping the
    // engine.
    CrashHandler::setEngineRunning(true);
    engine_->registerActiveAccount();
    inviteToAddAccount();
    if (started)
        started();
}

bool CmainDlg::engineStarted() const
{
    return engine_->isStarted();
}

void CmainDlg::bringToFront()
{
    // Windows closing on the way out ask for the main window; it stays gone.
    if (destroying_)
        return;
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CmainDlg::toggleVisible()
{
    // A minimized window counts as out of view, so toggling brings it up instead of hiding it.
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    // In hidden mode toggling can hide the window but does not bring it up.
    if (hiddenMode_)
        return;
    bringToFront();
    restoreFromTray();
}

void CmainDlg::restoreFromTray()
{
    if (destroying_)
        return;
    if (missedCallPending_) {
        selectTab(LogsTab);
        // Selecting the Logs tab clears the mark through onTabChanged(), but no signal comes when
        // that tab is already current; this call covers that case.
        setMissedCall(false);
    }
    emit restoredFromTray();
    focusCurrentPage();
}

void CmainDlg::showNotice(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon kind)
{
    if (tray_)
        tray_->showNotice(title, text, kind);
}

void CmainDlg::setMissedCall(bool missed)
{
    // Remembered even without a tray icon, because restoreFromTray() and onTabChanged() act on it.
    missedCallPending_ = missed;
    if (tray_)
        tray_->setMissedCall(missed);
}

void CmainDlg::setCallOperations(CallOperations *operations)
{
    // This window and the Calls page both test the pointer before use, so with null, F2, F4 and
    // calling back have no effect.
    operations_ = operations;
    callsPage_->setCallOperations(operations);
}

// The pages live in the area below the tab strip: the Phone page keeps its
// height and stays centred, the lists fill the area.
void CmainDlg::createTabs(QSize designedArea)
{
    callsPage_ = new Calls(settings_, *history_, designedArea, pageArea_);
    callsPage_->list()->sortBy(CallHistory::Time, Qt::DescendingOrder);
    history_->load();
    connect(callsPage_, &Calls::phoneTabRequested, this, [this] { selectTab(PhoneTab); });
    connect(callsPage_, &Calls::openConversationRequested, this, &CmainDlg::openConversationRequested);

    const std::array<std::pair<int, const char *>, TabCount> tabs{
        {{IconResources::PhoneTabIcon, "Phone"}, {IconResources::LogsTabIcon, "Logs"},
         {IconResources::ContactsTabIcon, "Contacts"}}};
    for (const auto &[icon, name] : tabs) {
        const int index = tabBar_->addTab(IconResources::icon(icon), QString());
        tabBar_->setTabToolTip(index, Translate(QString::fromLatin1(name)));
    }
    // A stored number outside the tabs falls to the nearest one: -1 selects the first tab.
    const int active = qBound(0, settings_.activeTab, TabCount - 1);
    tabBar_->setCurrentIndex(active);
    previousTab_ = active;
    // Empty widgets hold the Phone and Contacts places until setPhonePage() and setContactsPage()
    // are called, so each tab has a page to show or hide.
    replacePage(PhoneTab, new QWidget);
    replacePage(LogsTab, callsPage_);
    replacePage(ContactsTab, new QWidget);
    // Connected last: adding the first tab already makes it current, and onTabChanged() would then
    // reach for a page that does not exist yet.
    connect(tabBar_, &QTabBar::currentChanged, this, &CmainDlg::onTabChanged);
}

void CmainDlg::setPhonePage(QWidget *page)
{
    replacePage(PhoneTab, page);
}

void CmainDlg::setContactsPage(QWidget *page)
{
    replacePage(ContactsTab, page);
}

// Takes over the page, which becomes a child of the page area, and deletes the one it replaces.
// Pointers to the earlier page or its controls are invalid afterwards.
void CmainDlg::replacePage(int tab, QWidget *page)
{
    const QSize area = pageAnchors_->minimumSize();
    if (QWidget *old = pages_[tab]; old && old != page) {
        pageAnchors_->removeWidget(old);
        delete old;
    }
    pages_[tab] = page;
    page->setParent(pageArea_);
    // setParent() hides a widget, so its visibility is decided after it; only the selected tab's
    // page shows.
    page->setVisible(tabBar_->currentIndex() == tab);
    if (tab != PhoneTab) {
        pageAnchors_->addAnchor(page, QRect(QPoint(0, 0), area), AnchorLayout::kGrowBoth);
        return;
    }
    // The page is designed as large as the area below the tab strip; what its
    // controls would ask for (more or fewer status toggles) does not change that.
    pageAnchors_->addAnchor(page, QRect(QPoint(0, 0), area), kPhonePageAnchor);
}

int CmainDlg::currentTab() const
{
    return tabBar_->currentIndex();
}

// The next and previous requests wrap around: with three tabs, next from 2 gives (2 + 1) % 3 = 0
// and previous from 0 gives (0 + 3 - 1) % 3 = 2. Returns false when the index is out of range or
// already current; otherwise the tab bar's signal makes onTabChanged() swap the pages.
bool CmainDlg::selectTab(int index)
{
    const int current = tabBar_->currentIndex();
    if (index == kNextTab)
        index = (current + 1) % TabCount;
    else if (index == kPreviousTab)
        index = (current + TabCount - 1) % TabCount;
    if (index == current || index < 0 || index >= TabCount)
        return false;
    tabBar_->setCurrentIndex(index);
    return true;
}

void CmainDlg::onTabChanged(int index)
{
    // A tab bar reports -1 when it has no current tab, and there is no page for that.
    if (index < 0)
        return;
    if (previousTab_ < TabCount)
        pages_[previousTab_]->hide();
    previousTab_ = index;
    pages_[index]->show();
    // While the window is hidden the focus is left alone; restoreFromTray() sets it when the
    // window comes back.
    if (isVisible())
        focusCurrentPage();
    if (index != settings_.activeTab) {
        settings_.activeTab = index;
        settings_.saveLater();
    }
    // Showing the Logs page settles the missed call, whether the tab was clicked or chosen by key.
    if (index == LogsTab && missedCallPending_)
        setMissedCall(false);
}

void CmainDlg::focusCurrentPage()
{
    // A page remembers which of its controls last had the focus, even while hidden, so returning
    // to it lands on the same control. A page with no such control takes the focus itself.
    QWidget *page = pages_[tabBar_->currentIndex()];
    if (QWidget *last = page->focusWidget())
        last->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
}

QRect CmainDlg::conversationWindowGeometry()
{
    const QRect placed = WindowPlacement::conversationWindow(
        QRect(settings_.messagesX, settings_.messagesY, settings_.messagesW, settings_.messagesH), frameGeometry(),
        QGuiApplication::primaryScreen()->virtualGeometry());
    // A position of 0, 0 counts as none stored. The computed one is then kept for the next start,
    // and reaches the file with whichever save comes next, as none is asked for here.
    if (settings_.messagesX == 0 && settings_.messagesY == 0) {
        settings_.messagesX = placed.x();
        settings_.messagesY = placed.y();
    }
    return placed;
}

void CmainDlg::listenToMediaKeys(const QDBusConnection &bus)
{
    // There is one player at a time: calling this again with another bus replaces the earlier one.
    delete mediaPlayer_;
    mediaPlayer_ = new MprisPlayer(bus, this);
    connect(mediaPlayer_, &MprisPlayer::keyPressed, this, &CmainDlg::handleMediaKey);
    connect(mediaPlayer_, &MprisPlayer::raiseRequested, this, &CmainDlg::bringToFront);
}

void CmainDlg::setIncomingPopupMediaKeys(std::function<bool(MediaKey)> handler)
{
    incomingPopupMediaKeys_ = std::move(handler);
}

void CmainDlg::setDialerCallButton(std::function<bool()> press)
{
    pressDialerCall_ = std::move(press);
}

// Offers the key to one taker after another. The incoming-call popup comes first and ends the
// search by returning true. Then Stop hangs up the selected call, while the other keys, except
// Pause, try the dialer's Call button before they toggle hold. A call id of -1 means that no call
// is selected, and then there is nothing to hang up or hold.
void CmainDlg::handleMediaKey(MediaKey key)
{
    if (incomingPopupMediaKeys_ && incomingPopupMediaKeys_(key))
        return;
    if (!operations_)
        return;
    const int call = operations_->selectedTabCallId();
    if (key == MediaKey::Stop) {
        if (call != -1)
            operations_->hangUpCallAndConference(call);
        return;
    }
    if (key != MediaKey::Pause && pressDialerCall_ && pressDialerCall_())
        return;
    if (call != -1)
        operations_->toggleHold(call);
}

void CmainDlg::showMainMenu(const QPoint &at)
{
    // Built anew for each opening, so it reflects the settings of that moment. Each action carries
    // its command number as data.
    QMenu *menu = MainMenu::create(MainMenuModel::build(settings_), this);
    connect(menu, &QMenu::triggered, this, [this](QAction *action) { runCommand(action->data().toInt()); });
    menu->popup(at);
}

void CmainDlg::runCommand(int command)
{
    using namespace MainMenuModel;
    if (command >= EditAccountCommand) {
        // The active account, or the one chosen when none is active.
        if (!hiddenMode_)
            openAccountDialog(settings_.accountId != 0 ? settings_.accountId : command - EditAccountCommand + 1);
        return;
    }
    // Account commands are number ranges that start at account 1: MakeActiveCommand + 2 activates
    // account 3. The edit range lies above this one and therefore has to be tested first.
    if (command >= MakeActiveCommand) {
        activateAccount(command - MakeActiveCommand + 1);
        return;
    }
    switch (command) {
    case AddAccountCommand:
        // In hidden mode the account dialogs stay closed, while the other commands below still
        // run.
        if (!hiddenMode_)
            openAccountDialog(-1);
        break;
    case EditLocalAccountCommand:
        if (settings_.enableLocalAccount && !hiddenMode_)
            openAccountDialog(0);
        break;
    case SettingsCommand:
        openSettingsDialog();
        break;
    case AlwaysOnTopCommand:
        // Changed first, because applyAlwaysOnTop() reads the setting.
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

void CmainDlg::viewLogFile()
{
    if (QFile::exists(settings_.paths.logFile))
        QDesktopServices::openUrl(QUrl::fromLocalFile(settings_.paths.logFile));
}

// The stored size and position, or on the first start the bottom right of the
// work area; a position on monitors that are gone is pulled back.
void CmainDlg::placeWindow()
{
    // The constructor made the designed size the minimum. Width and height fall back to it
    // separately when the stored value is not positive.
    const QSize designed = minimumSize();
    resize(settings_.mainW > 0 ? settings_.mainW : designed.width(),
           settings_.mainH > 0 ? settings_.mainH : designed.height());
    // The conversation window is placed beside this one's frame, which some
    // platforms know once the native window exists.
    winId();
    const QPoint stored(settings_.mainX, settings_.mainY);
    placeByFrame(this, [stored](QSize frameSize) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return WindowPlacement::mainWindow(frameSize, stored, screen->availableGeometry(), screen->virtualGeometry())
            .topLeft();
    });
}

void CmainDlg::applyAlwaysOnTop()
{
    // A window hides when its flags change.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, settings_.alwaysOnTop);
    // The constructor calls this before the window is shown, and it has to stay hidden then.
    if (shown)
        show();
}

// The main window with its pages, the conversation window and the
// incoming-call popups share these keys; they are seen before the focused
// control gets them.
bool CmainDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application, the filter sees the events of all its objects, so everything
    // but keys leaves at once.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    // Qt hands a key to the native window object before the widget. That object is not a QWidget,
    // so the key is handled only when it reaches the widget.
    if (!widget)
        return false;
    const QWidget *window = widget->window();
    const bool inMainWindow = window == this;
    if (!inMainWindow && window != messages_ && !qobject_cast<const RinginDlg *>(window))
        return false;
    return handleSharedKey(*static_cast<QKeyEvent *>(event), inMainWindow);
}

// F10 and Alt move to the Menu button (F10 again back to the page), F2
// answers, F4 hangs up, Ctrl+Tab changes tabs and Ctrl with a letter runs a
// menu command. Only F2, F4 and the menu commands work outside the main window.
bool CmainDlg::handleSharedKey(const QKeyEvent &event, bool inMainWindow)
{
    const bool press = event.type() == QEvent::KeyPress;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const int key = event.key();
    const bool onMenuButton = focusWidget() == menuButton_;
    // Returning false lets the focused control have the key.
    if (!inMainWindow && key != Qt::Key_F2 && key != Qt::Key_F4
        && !(ctrl && !alt && MainMenuModel::shortcutCommand(key)))
        return false;
    // F10 acts when pressed and Alt when released; the release of F10 and the press of Alt pass
    // through.
    if (!ctrl && (press ? key == Qt::Key_F10 : key == Qt::Key_Alt)) {
        if (onMenuButton && key == Qt::Key_F10)
            focusCurrentPage();
        else
            menuButton_->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    // From here on only presses count, so the release of F2 or F4 goes to the focused control.
    if (!press)
        return false;
    // Ctrl and Alt together count as no Ctrl: such a combination can reach these keys but not the
    // tab and menu shortcuts below.
    if (!ctrl || alt) {
        switch (key) {
        case Qt::Key_F2:
            // The key is consumed even when the engine is not running, so the focused control does
            // not get it.
            if (operations_ && operations_->isEngineRunning())
                operations_->answerRingingCall();
            return true;
        case Qt::Key_F4:
            if (operations_ && operations_->isEngineRunning())
                operations_->hangUpAllCalls(false);
            return true;
        case Qt::Key_Escape:
            // Escape is taken only on the Menu button; elsewhere it goes on to the page, where the
            // Calls page offers it to its filter box.
            if (!onMenuButton)
                return false;
            focusCurrentPage();
            return true;
        }
    }
    if (ctrl && !alt) {
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // Shift with Tab can arrive as Backtab or as Tab with the Shift modifier, so both mean
            // the previous tab.
            selectTab(key == Qt::Key_Backtab || modifiers.testFlag(Qt::ShiftModifier) ? kPreviousTab : kNextTab);
            return true;
        }
        // A result of 0 means that the letter has no command.
        if (const int command = MainMenuModel::shortcutCommand(key)) {
            runCommand(command);
            return true;
        }
    }
    return false;
}

void CmainDlg::closeEvent(QCloseEvent *event)
{
    // destroyWindow() sets the flag before it calls close(), which lets that one close go through.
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
    // Only the place of a normal, visible window is stored, so minimizing or maximizing does not
    // overwrite it, nor does the placing done before the window first shows.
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
    // Width and height leave out the frame, as does the resize() in placeWindow() that restores
    // them.
    settings_.mainW = width();
    settings_.mainH = height();
    settings_.saveLater();
}

void CmainDlg::destroyWindow()
{
    if (destroying_)
        return;
    // Set before anything else, so that a second request returns early and windows closing during
    // the shutdown cannot bring this one back. deleteLater() keeps the object alive until control
    // returns to the event loop, so the receivers of shutDownFinished can still use it.
    destroying_ = true;
    shutDown();
    close();
    deleteLater();
    emit shutDownFinished();
}

void CmainDlg::shutDown()
{
    // A pending save is dropped because the settings are saved below. That save follows the
    // engine's stop, so settings changed while it stops are included.
    deferredSaveTimer_.stop();
    CrashHandler::setEngineRunning(false);
    engine_->stop();
    settings_.save();
    if (tray_)
        tray_->hide();
    LanguagePack::uninstall();
}
