#pragma once

#include <QTimer>
#include <QWidget>

struct AppSettings;
class CIconButton;
class EngineController;
class IdleMonitor;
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

    CmainDlg(AppSettings &settings, const StartOptions &options, QWidget *parent = nullptr);
    ~CmainDlg() override;

    // A message from a second start of the program (see SingleInstance).
    quint32 onInstanceMessage(quint32 kind, const QString &text);

    void bringToFront();
    void toggleVisible();
    // Runs the shutdown steps and deletes the window; the program ends with it.
    void destroyWindow();

    // Starts the SIP engine; while it fails the user may retry or give up,
    // which ends the program. Then the active account registers.
    bool startEngine();
    bool engineStarted() const;
    EngineController &engine() const { return *engine_; }
    TrayIcon *trayIcon() const { return tray_; }
    StatusBar *statusBar() const { return statusBar_; }
    CIconButton *menuButton() const { return menuButton_; }

    // Opens the main menu with its top-left corner at a global position.
    void showMainMenu(const QPoint &at);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A main menu command (MainMenuModel::Command).
    void runCommand(int command);
    void placeWindow();
    void applyAlwaysOnTop();
    void activateAccount(int number);
    void showAccountPane();
    void openAccountDialog();
    void openSettingsDialog();
    void viewLogFile();
    void shutDown();

    AppSettings &settings_;
    const bool hiddenMode_;
    CIconButton *menuButton_ = nullptr;
    StatusBar *statusBar_ = nullptr;
    TrayIcon *tray_ = nullptr;
    IdleMonitor *idleMonitor_ = nullptr;
    EngineController *engine_ = nullptr;
    QTimer deferredSaveTimer_;  // timer 1313
    bool destroying_ = false;
};
