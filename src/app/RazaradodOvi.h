#pragma once

#include "settings/AppSettings.h"

#include <QApplication>

#include <memory>

class CmainDlg;
class SingleInstance;

// The application: loads the settings, decides whether this start is the
// running instance or only relays its argument to it, and creates the main
// window.
class RazaradodOvi : public QApplication {
    Q_OBJECT
public:
    RazaradodOvi(int &argc, char **argv);
    ~RazaradodOvi() override;

    // Runs the program; returns the process exit code.
    int run();

    // The argument string: everything after the program name, joined by blanks.
    static QString argumentText(const QStringList &arguments);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadEngineModule();
    void startEngine();
    int relayToRunningInstance(const QString &argument);
    void bringRunningInstanceForward();
    void watchTerminationSignals();

    AppSettings settings_;
    std::unique_ptr<SingleInstance> instance_;
    CmainDlg *mainDlg_ = nullptr;
    QString startCommand_;  // run once the engine is up
    bool engineAfterPaint_ = false;
    bool engineStartTried_ = false;
    bool exitAtFirstPaint_ = false;
};
