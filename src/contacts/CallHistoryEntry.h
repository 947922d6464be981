#pragma once

#include <QString>

// One call of the history: a row of the Logs list and the value of one slot
// of the settings file.
struct CallHistoryEntry {
    // The values of `type`; the file and the call-state code speak in these numbers.
    enum Type : int { Outgoing = 0, Incoming = 1, Missed = 2 };

    int key = -1;      // slot 0..999 in section "Calls"
    QString callId;    // SIP Call-ID, known only for calls of this run; never stored
    QString name;
    QString number;    // number or SIP address of the remote party
    int type = Outgoing;
    qint64 time = 0;   // seconds since 1970 UTC; the file keeps 32 bits
    int duration = 0;  // talk time in whole seconds
    QString info;      // final status text
};
