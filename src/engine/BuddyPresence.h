#pragma once

#include <QString>

// What a presence subscription reports about a contact, read from the
// PIDF document: its basic status, the first RPID activity and the note.
enum class BuddyStatus { Unknown, Online, Offline };
enum class BuddyActivity { None, Away, Busy, OnThePhone };

struct BuddyState {
    int image = 0;         // PresenceImage of the contact list
    bool ringing = false;  // on the phone with a status text beginning "Ring"
    QString text;          // the note, else the status in a word; "?" when unknown
};

BuddyState buddyState(BuddyStatus status, BuddyActivity activity, const QString &note);
