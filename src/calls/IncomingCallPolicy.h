#pragma once

#include "engine/CallInfo.h"

#include <QList>
#include <QString>

#include <optional>

struct AppSettings;

// What the INVITE of a new incoming call tells, decoded from UTF-8; headers
// that are absent are empty.
struct IncomingInvite {
    QString remoteInfo; // the caller's address, display name included
    QString localUser;  // of the To address
    QString localHost;
    QString callIdHeader;
    QString autoAnswerHeader; // "X-AUTOANSWER"
    QString callInfo;         // "Call-Info"
    QString diversion;        // "Diversion"
    QString assertedIdentity; // "P-Asserted-Identity"
    QString remotePartyId;    // "Remote-Party-Id"
    int videoStreams = 0;     // offered by the caller
};

// An incoming call that still rings: neither answered nor ended.
bool IsUnansweredIncoming(const CallInfo &call);

// The calls that are neither ended nor unanswered incoming ones.
int CountActiveCalls(const QList<CallInfo> &calls);

// True when one of the other calls has the caller's user part and host.
bool IsDuplicateParty(const QString &remoteInfo, const QList<CallInfo> &otherCalls);

// liveCalls: the calls not disconnected, the new one included.
bool IsBusy(const AppSettings &settings, int liveCalls);

// The user part of the Diversion address, or its host when it has none.
QString DiversionOf(const QString &diversionHeader);

// P-Asserted-Identity, else Remote-Party-Id, as received.
QString IdentityOf(const IncomingInvite &invite);

// The reason ("Do Not Disturb" or "Denied") when denyIncoming refuses the call.
std::optional<QString> DenyReason(const AppSettings &settings, const IncomingInvite &invite);

// The delay in seconds when autoAnswer answers the call by itself.
std::optional<int> AutoAnswerDelay(const AppSettings &settings, const IncomingInvite &invite);

// What the engine knows beside the INVITE when the call arrives.
struct IncomingContext {
    QList<CallInfo> otherCalls;        // every other call the engine lists
    QString lastHandledCallId;         // SIP Call-ID of the call answered or declined last
    bool delayedAnswerWaiting = false; // another call waits for its delayed automatic answer
};

struct IncomingDecision {
    enum class Action {
        RefuseBusy,     // 486 with refusalReason, none when empty
        RefuseRepeated, // 487
        AnswerNow,
        RingThenAnswer, // becomes the call waiting answerDelay seconds for its answer
        Ring,
        DeclineHidden,
    };
    Action action = Action::Ring;
    QString refusalReason;
    int answerDelay = 0;

    // For the call's record. diversion and identity are read only for calls
    // that pass the busy rule, the caller is remembered only past the deny rule.
    QString displayName;
    QString diversion;
    QString identity;
    std::optional<QString> lastCallNumber; // lastCallHasVideo goes off with it
};

IncomingDecision DecideIncoming(const AppSettings &settings, const IncomingInvite &invite,
                                const IncomingContext &context);
