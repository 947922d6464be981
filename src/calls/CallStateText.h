#pragma once

#include "engine/CallInfo.h"

#include <QString>

#include <utility>
#include <vector>

// Icons shown beside call status texts.
enum CallStatusIcon : int {
    ConnectedIcon = 150,
    IncomingCallIcon = 155,
    OutgoingCallIcon = 157,
    OnHoldIcon = 163,
    SecureCallIcon = 185,
};

// The text a conversation tab and the status line show for a call's state,
// translated; empty for a state that shows none.
QString CallStateText(const CallInfo &info);

// The text a tab shows when its call's media changes, translated; empty when
// nothing is to be said ("Call is Active" only after another media status).
QString MediaStatusText(MediaStatus media, MediaStatus previous);

// The icon shown with a state text: incoming or outgoing.
int CallStateIcon(const CallInfo &info);

// What the one-second duration display knows of one confirmed call.
struct ConfirmedCall {
    qint64 connectDurationMs = 0;
    int connectedSeconds = -1; // connect time at which the call went on hold; -1 when not held
    bool mediaSecure = false;
};

struct StatusText {
    QString text;
    int icon = 0;
};

// The duration display for the confirmed calls: "Connected (n)" for several,
// "Connected m:ss" or "Hold m:ss / m:ss" for one. Empty text for none, which
// stops the display.
StatusText CallDurationText(const std::vector<ConfirmedCall> &calls);

// Post-dial digits: the group to send now (up to the next comma) and the
// digits left after that comma.
struct DtmfGroup {
    QString group;
    QString rest;
    // Pause before the next group: one second plus 200 ms per digit sent now.
    int nextDelayMs() const { return 1000 + 200 * int(group.size()); }
};
DtmfGroup NextDtmfGroup(const QString &pendingDtmf);
