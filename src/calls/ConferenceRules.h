#pragma once

#include "engine/CallInfo.h"

#include <QList>
#include <QString>

// Who holds, who resumes and what the Transfer and Conference menus offer,
// decided from what is known of every call. No engine and no window: the
// call manager applies the answers.
namespace ConferenceRules {

struct Call {
    int id = -1;
    CallRole role = CallRole::Caller;
    CallState state = CallState::Null;
    MediaStatus media = MediaStatus::None;
    bool member = false;  // takes part in the local conference
    QString label;        // the party as menus name it
    QString party;        // "user@host" of the remote address
};

// LocalHold and None: the media does not run because of this side.
bool isHeld(MediaStatus media);

struct Actions {
    QList<int> hold;
    QList<int> resume;
    bool operator==(const Actions &) const = default;
};

// Resuming (or starting) callId: members of its conference come back with
// it; every other running call is held unless calls may run side by side
// (several calls allowed and auto conference on).
Actions resumeActions(const QList<Call> &calls, int callId, bool singleMode, bool autoConference);
// Holding callId holds its whole conference.
Actions holdActions(const QList<Call> &calls, int callId);

// The member flags after callId leaves the conference: the ids whose
// membership ends, callId included; a conference of two dissolves.
QList<int> leavingMembers(const QList<Call> &calls, int callId);

struct MenuEntry {
    int callId = -1;
    QString label;  // empty for the conference as a whole
    bool operator==(const MenuEntry &) const = default;
};

// The Transfer and Conference menus of the current call.
struct Menus {
    bool callTransfer = false;
    QList<MenuEntry> attendedTransfer;
    QList<MenuEntry> merge;
    bool inviteToConference = false;
    bool separate = false;  // also Separate All and Disconnect
    bool operator==(const Menus &) const = default;
};
Menus menus(const QList<Call> &calls, int currentId);

// The text a transfer request of the far end is shown with: the target's
// user part, with "@host" unless the host is the active account's domain.
QString transferRequestLabel(const QString &referTo, int accountId, const QString &domain);
// A transfer request is followed only for a confirmed call and a target the
// program does not talk to already (in another answered call).
bool refuseTransferRequest(const QList<Call> &calls, int callId, const QString &referTo);

// "Call Transfer: <status>", " [Final]" appended for the last report; translated.
QString transferStatusText(const QString &status, bool final);

}  // namespace ConferenceRules
