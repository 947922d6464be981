#pragma once

#include "engine/CallInfo.h"

#include <QString>

#include <vector>

// One line of a tab's event log: when it happened and what.
struct LogLine {
    qint64 time = 0;  // seconds since the epoch
    QString text;
};

// One remote party of the conversation window: what its tab shows and the
// call it holds, at most one at a time.
struct Conversation {
    QString name;           // the window title while its tab is selected
    QString address;        // "user@host" or "host": the key tabs are found by
    QString tail;           // digits to send once the call connects, leading comma included
    QString uriParameters;  // from the first ";" or "?" of the address on
    std::vector<LogLine> log;  // the event log, oldest first; empty for a new tab
    QString lastEventText;
    qint64 lastEventTime = 0;  // seconds since the epoch
    int callId = -1;
    // Starts as Error so the first report of an active call counts as a change.
    MediaStatus lastMediaStatus = MediaStatus::Error;
};
