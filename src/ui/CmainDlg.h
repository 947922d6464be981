#pragma once

#include "devices/MprisPlayer.h"
#include "ui/AccountDlg.h"

#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

struct AppSettings;
class AnchorLayout;
class CallHistory;
class CallManager;
class Transfer;
class CallOperations;
class ContactLookup;
class ContactSubscriptions;
class Contacts;
class ContactStore;
class Dialer;
class MessagesDlg;
class SettingsDlg;
class RinginPopups;
class Calls;
class CIconButton;
class EngineController;
class HeadsetCommands;
class HidHeadset;
class UpdateChecker;
class IdleMonitor;
class QTabBar;
class StatusBar;
class TrayIcon;

// The main window. It owns every other window and the application state;
// closing it from the title bar only hides it, destroying it ends the program.
class CmainDlg : public QWidget {
    Q_OBJECT
public:
    struct StartOptions {
        bool hidden = false;     // "/hidden": no tray icon, no translated captions
        bool keepOutOfSight = false;
    };
    enum Tab { PhoneTab, LogsTab, ContactsTab, TabCount };
    static constexpr int kNextTab = -1;
    static constexpr int kPreviousTab = -2;

    CmainDlg(AppSettings &settings, const StartOptions &options, QWidget *parent = nullptr);
    ~CmainDlg() override;

    // A message from a second start of the program (see SingleInstance).
    quint32 onInstanceMessage(quint32 kind, const QString &text);

    void bringToFront();
    // The tray's left click: hides the shown window, or shows it again.
    void toggleVisible();
    // Runs the shutdown steps and deletes the window; the program ends with it.
    void destroyWindow();

    // Starts the SIP engine; while it fails the user may retry or give up,
    // which ends the program. Then the active account registers, `started`
    // runs, and the commands relayed while the engine was not up run.
    // Returns at once; the user's choice is awaited without blocking.
    void startEngine(std::function<void()> started = {});
    bool engineStarted() const;
    EngineController &engine() const { return *engine_; }
    TrayIcon *trayIcon() const { return tray_; }
    StatusBar *statusBar() const { return statusBar_; }
    CIconButton *menuButton() const { return menuButton_; }

    // What the pages ask of the calls; the window does not own it.
    void setCallOperations(CallOperations *operations);
    CallManager &calls() const { return *callManager_; }
    MessagesDlg *messages() const { return messages_; }
    Dialer *dialer() const { return dialer_; }
    RinginPopups *popups() const { return popups_; }
    // The open settings dialog, or none.
    SettingsDlg *settingsDialog() const;
    // The open account dialog, if any; at most one exists.
    AccountDlg *accountDialog() const { return accountDlg_; }
    // Creates the account dialog or brings the open one forward, editing
    // account `index` (-1 new, 0 local); optionally with the focus on the password.
    void openAccountDialog(int index, bool focusPassword = false);

    // A command given at start or relayed by a second start: "rivo:" and
    // slash commands, or an address to call.
    void processCommand(const QString &text);
    // The history of the Logs page, for the call-state reports.
    CallHistory &callHistory() const { return *history_; }
    Calls *callsPage() const { return callsPage_; }
    ContactStore &contactStore() const { return *contactStore_; }
    Contacts *contactsPage() const { return contactsPage_; }
    // The update check, which asks at engine start.
    UpdateChecker *updateChecker() const { return updates_; }

    // The pages of the Phone and Contacts tabs replace the empty ones the
    // window starts with; the window takes ownership.
    void setPhonePage(QWidget *page);
    void setContactsPage(QWidget *page);
    QWidget *page(int tab) const { return pages_[tab]; }

    // index, or kNextTab / kPreviousTab (wrapping); false when already selected.
    bool selectTab(int index);
    int currentTab() const;
    void focusCurrentPage();

    // Opens the main menu with its top-left corner at a global position.
    void showMainMenu(const QPoint &at);

    // A notice beside the tray icon (end of a call, automatic answer).
    void showNotice(const QString &title, const QString &text,
                    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Information);
    // Set when a call is missed: the tray shows the missed-call icon until
    // the Logs tab is selected or the window is restored from the tray.
    void setMissedCall(bool missed);
    bool missedCallPending() const { return missedCallPending_; }

    // Where the conversation window opens the first time, beside this window;
    // a position chosen here is kept in the settings.
    QRect conversationWindowGeometry();

    // Media keys arrive through a media player object on this bus (the
    // session bus when `enableMediaButtons` is on).
    void listenToMediaKeys(const QDBusConnection &bus);
    // A media key: an incoming-call popup takes it first, then the dialer's
    // Call button, then the selected conversation's call.
    void handleMediaKey(MediaKey key);
    // true when the first incoming-call popup took the key (answer or decline).
    void setIncomingPopupMediaKeys(std::function<bool(MediaKey)> handler);
    // Presses the dialer's Call button; false when it is hidden or disabled.
    void setDialerCallButton(std::function<bool()> press);

signals:
    // The window has stopped the engine and saved the settings: the program ends.
    void shutDownFinished();
    // Restored from the tray: the incoming-call popups and, when calls run
    // silently, the conversation window come back too.
    void restoredFromTray();
    // The Message command of a list.
    void openConversationRequested(const QString &number, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The transfer dialog in transfer or invite mode; a number given is put in its box.
    void openTransferDialog(bool invite, const QString &number = {});
    // A critical message box over the window; nothing waits for it.
    void showError(const QString &text);
    // A main menu command (MainMenuModel::Command).
    void runCommand(int command);
    bool handleSharedKey(const QKeyEvent &event, bool inMainWindow);
    void createTabs(QSize designedArea);
    void replacePage(int tab, QWidget *page);
    void onTabChanged(int index);
    void restoreFromTray();
    void placeWindow();
    void applyAlwaysOnTop();
    // The account flows the account dialog and the menu drive.
    void activateAccount(int number);
    void saveAccount(int index, const Account &account);
    void removeAccount(int number);
    void showActiveAccount();
    void showAccountPane();
    void inviteToAddAccount();
    void openSettingsDialog();
    void restartWithNewSettings();
    void viewLogFile();
    void shutDown();
    // The call handling and its windows, wired to this window.
    void createCallHandling();
    void callRequest(const QString &address);
    void placeCall(const QString &address);
    void showConversation(const QString &number, const QString &name);
    // The phone book, its page and what keeps it current: before and
    // after the call handling is created.
    void createContacts();
    void connectContacts();
    // The telephony headset and the update check, wired to the engine and the calls.
    void createDevices();

    AppSettings &settings_;
    const bool hiddenMode_;
    CIconButton *menuButton_ = nullptr;
    StatusBar *statusBar_ = nullptr;
    TrayIcon *tray_ = nullptr;
    QTabBar *tabBar_ = nullptr;
    QWidget *pageArea_ = nullptr;
    AnchorLayout *pageAnchors_ = nullptr;
    std::array<QWidget *, TabCount> pages_{};
    std::unique_ptr<CallHistory> history_;
    Calls *callsPage_ = nullptr;
    CallOperations *operations_ = nullptr;
    std::unique_ptr<ContactLookup> contacts_;
    ContactStore *contactStore_ = nullptr;
    std::unique_ptr<ContactSubscriptions> contactSubscriptions_;
    Contacts *contactsPage_ = nullptr;
    CallManager *callManager_ = nullptr;
    MessagesDlg *messages_ = nullptr;
    QPointer<SettingsDlg> settingsDlg_;
    Dialer *dialer_ = nullptr;
    QPointer<Transfer> transfer_;  // created once, kept while it lives
    RinginPopups *popups_ = nullptr;
    IdleMonitor *idleMonitor_ = nullptr;
    EngineController *engine_ = nullptr;
    MprisPlayer *mediaPlayer_ = nullptr;
    std::unique_ptr<HeadsetCommands> headsetCommands_;
    HidHeadset *headset_ = nullptr;
    UpdateChecker *updates_ = nullptr;
    QPointer<AccountDlg> accountDlg_;
    std::function<bool(MediaKey)> incomingPopupMediaKeys_;
    std::function<bool()> pressDialerCall_;
    QTimer deferredSaveTimer_;  // timer 1313
    int previousTab_ = 255;
    bool missedCallPending_ = false;
    bool destroying_ = false;
    // First start: the window goes to the bottom right of the work area once
    // its frame is known.
};
