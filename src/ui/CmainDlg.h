#pragma once

#include <QTimer>
#include <QWidget>

struct AppSettings;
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

    bool engineStarted() const { return engineStarted_; }
    TrayIcon *trayIcon() const { return tray_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void shutDown();

    AppSettings &settings_;
    TrayIcon *tray_ = nullptr;
    QTimer deferredSaveTimer_;  // timer 1313
    bool engineStarted_ = false;
    bool destroying_ = false;
};
