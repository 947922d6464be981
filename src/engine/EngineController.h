#pragma once

#include "engine/AccountConfig.h"
#include "engine/CodecCatalogue.h"
#include "engine/EventQueue.h"
#include "engine/OwnPresence.h"
#include "engine/PortKnocker.h"
#include "engine/SipEngine.h"
#include "engine/SoundServerWatcher.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

struct AppSettings;

// Runs the SIP engine for the main window: starts and stops it from the
// settings, puts the active and the local account into it, keeps the status
// line in step with the registration, publishes the user's presence and
// follows the sound devices. The engine's other events go on to the window.
class EngineController : public QObject {
    Q_OBJECT
public:
    // lastInputTime: when the user last touched the desktop (any clock).
    EngineController(AppSettings &settings, std::function<qint64()> lastInputTime, QObject *parent = nullptr);
    ~EngineController() override;

    // False also while the engine's module has not loaded (see SipEngineModule).
    bool start();
    void stop();
    bool isStarted() const { return started_; }
    bool firstStartDone() const { return firstStartDone_; }
    // A request made before the first start is done (the module may still be
    // loading) runs once it is, from the event loop, after the accounts are
    // in; later ones run at once.
    void afterFirstStart(QObject *context, std::function<void()> request);

    // Nothing when the account is in the stack already; without a username
    // the account dialog is asked for instead (unless `silent`).
    void registerActiveAccount();
    void unregisterActiveAccount();
    // The local account was edited: out of the stack, and in again when enabled.
    void reAddLocalAccount();
    // Publishes online or busy (back) or away, as the settings allow.
    void setOwnPresence(bool back, bool quiet);
    // The status line: "-" derives it from the registration.
    void refreshStatus(const QString &text = QStringLiteral("-"), int icon = 160, bool openAccount = false);
    // A call request that waits for the registration.
    void setPendingDialText(const QString &text) { pendingDialText_ = text; }
    // The sound devices may have changed: reselect them in a moment.
    void scheduleDeviceRefresh();
    // Before a call is placed or answered: the configured devices, when the
    // stack does not use them already.
    void useConfiguredDevices();

    // A stand-in that starts nothing until the engine's module has loaded.
    SipEngine &engine() { return *engine_; }
    EventQueue &events() { return events_; }
    const CodecCatalogue &codecCatalogue() const { return codecs_; }
    int activeAccountId() const { return activeAccountId_; }
    int localAccountId() const { return localAccountId_; }
    TransportKind transportKind() const { return transportKind_; }
    PresenceState presenceState() const { return presence_.state(); }

signals:
    void statusChanged(const QString &text, int icon);
    void windowTitleChanged(const QString &title);
    void openAccountRequested(bool focusPassword);
    void bringWindowForwardRequested();
    void messageWaitingChanged(bool waiting);
    void addAccountFailed(const QString &error);
    // Registration succeeded: contacts subscribe, and the pending call is placed.
    void registered(const QString &pendingDialText);
    // The active account is about to leave the stack; the presence
    // subscriptions made through it end.
    void activeAccountLeaving();
    // A registration response of the active or the local account.
    void registrationReported(int statusCode);
    // Every event the controller does not handle itself.
    void engineEvent(const EngineEvent &event);
    // A start begins (whether or not the stack comes up), the stack is up
    // with its accounts, the stack is about to go, the sound devices were
    // looked up again after a change.
    void starting();
    void started();
    void stopping();
    void devicesRefreshed();

private:
    bool makeEngine();
    void handleEvent(const EngineEvent &event);
    void addActiveAccount(const AccountConfig &config);
    void addLocalAccount();
    void applyCodecs();
    void selectDevices();
    void refreshDevices();
    void idleTick();
    OpenTransports openTransports() const;

    AppSettings &settings_;
    std::function<qint64()> lastInputTime_;
    EventQueue events_;
    QString libraryFolder_;
    std::unique_ptr<SipEngine> engine_;
    bool engineMade_ = false;
    CodecCatalogue codecs_;
    OwnPresence presence_;
    PortKnocker knocker_;
    QTimer idleTimer_;           // 1305
    QTimer deviceRefreshTimer_;  // 1314
    std::unique_ptr<SoundServerWatcher> soundServer_;  // while started
    SelectedDevices selectedDevices_;  // applied last
    bool started_ = false;
    bool firstStartDone_ = false;
    int activeAccountId_ = -1;
    int localAccountId_ = -1;
    TransportKind transportKind_ = TransportKind::UDP;
    QString pendingDialText_;
};
