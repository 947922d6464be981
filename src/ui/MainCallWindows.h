/*
 * Implements the CallWindows interface on top of the real widgets, so that the call handling can
 * work with plain values such as addresses, call ids and CallTab. Calls go straight through to the
 * widget concerned, and the object keeps no call state of its own.
 */
#pragma once

#include "calls/CallWindows.h"

#include <QObject>
#include <QPointer>

class Dialer;
class MessagesDlg;
class RinginPopups;
struct Conversation;

// The conversation window, the dialer and the incoming-call popups as the
// call handling sees them. Windows that have gone are left out quietly.
class MainCallWindows : public QObject, public CallWindows {
    Q_OBJECT
public:
    // Any of the widgets may be null; what depends on it is then skipped.
    MainCallWindows(MessagesDlg *messages, Dialer *dialer, RinginPopups *popups, QWidget *mainWindow,
                    QObject *parent = nullptr);

    std::optional<CallTab> openTab(const QString &address, const QString &name, bool select, const CallInfo *call,
                                   const std::shared_ptr<CallData> &data, bool stayHidden) override;
    std::optional<CallTab> selectedTab() const override;
    std::optional<CallTab> tabOf(const QString &address) const override;
    std::optional<CallTab> tabOfCall(int callId) const override;
    void setTail(const QString &address, const QString &tail) override;
    void setTabCall(const QString &address, int callId) override;
    void setCallStatus(const QString &address, const QString &text, bool ringing) override;
    void showMediaStatus(int callId, MediaStatus media) override;
    void checkCallTab(int callId) override;
    void refreshCallControls() override;
    void callEnded(const CallInfo &call) override;
    void clearDialerNumber() override;
    void updateDialerCallButtons() override;
    void startLevelMeter() override;
    bool popupsOpen() const override;
    void openPopup(int callId) override;
    void closePopup(int callId) override;
    bool programActive() const override;
    bool mainWindowVisible() const override;

private:
    // The tab with this address, or null when there is none or the conversation window has gone.
    Conversation *find(const QString &address) const;

    // QPointer turns null when its widget is destroyed, whoever deletes it. The widgets are not
    // owned here.
    QPointer<MessagesDlg> messages_;
    QPointer<Dialer> dialer_;
    QPointer<RinginPopups> popups_;
    QPointer<QWidget> mainWindow_;
};
