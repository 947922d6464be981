#pragma once

#include "engine/CallData.h"
#include "engine/CallInfo.h"

#include <QString>

#include <memory>
#include <optional>

// What the call handling knows of a conversation tab: the party it belongs
// to and the call it holds. Tabs are named by their address.
struct CallTab {
    QString name;
    QString address;        // "user@host" or "host"
    QString uriParameters;  // from the first ";" or "?" of the dialled address on
    QString tail;           // digits to send once the call connects, leading comma included
    int callId = -1;
};

// The windows as the call handling sees them: what it tells them about the
// calls and the little it asks of them. The main window's side implements it;
// the call handling itself has no windows.
class CallWindows {
public:
    virtual ~CallWindows() = default;

    // Finds or opens the tab of the party at address, giving it the call when
    // one is given. Empty when the party's tab already has another call (that
    // call is then refused).
    virtual std::optional<CallTab> openTab(const QString &address, const QString &name, bool select,
                                           const CallInfo *call, const std::shared_ptr<CallData> &data,
                                           bool stayHidden) = 0;
    virtual std::optional<CallTab> selectedTab() const = 0;
    virtual std::optional<CallTab> tabOf(const QString &address) const = 0;
    virtual std::optional<CallTab> tabOfCall(int callId) const = 0;
    virtual void setTail(const QString &address, const QString &tail) = 0;
    // The call just placed from the tab.
    virtual void setTabCall(const QString &address, int callId) = 0;
    // The call's state as its tab shows it; ringing states stay quiet.
    virtual void setCallStatus(const QString &address, const QString &text, bool ringing) = 0;
    // The hold state of the call's media as its tab words it.
    virtual void showMediaStatus(int callId, MediaStatus media) = 0;
    // The tab's icon follows what the engine now reports of the call.
    virtual void checkCallTab(int callId) = 0;
    // The selected tab's call controls follow the engine.
    virtual void refreshCallControls() = 0;
    // The call has ended: its tab lets go of it.
    virtual void callEnded(const CallInfo &call) = 0;

    // The dialer.
    virtual void clearDialerNumber() = 0;
    virtual void updateDialerCallButtons() = 0;
    virtual void startLevelMeter() = 0;

    // Incoming-call popups: opening one per ringing call, closing the last
    // one stops the ring.
    virtual bool popupsOpen() const = 0;
    virtual void openPopup(int callId) = 0;
    virtual void closePopup(int callId) = 0;

    // Whether one of the program's windows has the keyboard focus.
    virtual bool programActive() const = 0;
    // Whether the main window is on screen (silent mode, focus rules).
    virtual bool mainWindowVisible() const = 0;
};
