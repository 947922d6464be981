/*
 * Decides what becomes of a new incoming call from the settings, its INVITE and the other calls,
 * and returns the outcome as a value for the caller to carry out. DecideIncoming applies the rules
 * in a fixed order: duplicate caller, busy, repeated Call-ID, deny rule, then automatic answer. A
 * refusal returns at once, so whatever later steps would have filled in keeps its default. The
 * other functions hold the single rules.
 */
#include "calls/IncomingCallPolicy.h"

#include "calls/SipAddress.h"
#include "settings/AppSettings.h"

#include <QRegularExpression>

#include <algorithm>

bool IsUnansweredIncoming(const CallInfo &call)
{
    return call.role == CallRole::Callee &&
           (call.state == CallState::Incoming || call.state == CallState::Early);
}

// A call whose end is being handled still exists in the stack until it is
// released; it is no longer active.
int CountActiveCalls(const QList<CallInfo> &calls)
{
    return int(std::count_if(calls.begin(), calls.end(), [](const CallInfo &call) {
        return call.state != CallState::Disconnected && !IsUnansweredIncoming(call);
    }));
}

bool IsDuplicateParty(const QString &remoteInfo, const QList<CallInfo> &otherCalls)
{
    // Both addresses are parsed and only user and host compared, so a different display name does
    // not make the same caller a new party.
    const SipAddress caller = ParseSipAddress(remoteInfo);
    return std::any_of(otherCalls.begin(), otherCalls.end(), [&](const CallInfo &call) {
        const SipAddress other = ParseSipAddress(call.remoteInfo);
        return other.user == caller.user && other.host == caller.host;
    });
}

bool IsBusy(const AppSettings &settings, int liveCalls)
{
    // The new call counts itself, hence "greater than": without call waiting a second call gives 2
    // > 1 and is busy, and a maximum of 2 refuses the third. A maximum of 0 means no limit.
    return (!settings.callWaiting && liveCalls > 1) ||
           (settings.maxConcurrentCalls > 0 && liveCalls > settings.maxConcurrentCalls);
}

QString DiversionOf(const QString &diversionHeader)
{
    const SipAddress address = ParseSipAddress(diversionHeader);
    return address.user.isEmpty() ? address.host : address.user;
}

QString IdentityOf(const IncomingInvite &invite)
{
    return invite.assertedIdentity.isEmpty() ? invite.remotePartyId : invite.assertedIdentity;
}

std::optional<QString> DenyReason(const AppSettings &settings, const IncomingInvite &invite)
{
    const QString &rule = settings.denyIncoming;
    const Account &account = settings.account;
    // With accountId 0 the "domain" and "remotedomain" rules refuse nothing. "userdomain" does not
    // look at this flag; it leaves out the host check when the account has no domain.
    const bool numberedAccount = settings.accountId != 0;
    bool denied = false;
    // A rule value that matches none of these branches leaves the call allowed.
    if (rule == QLatin1String("button")) {
        if (settings.DND)
            return QStringLiteral("Do Not Disturb");
    } else if (rule == QLatin1String("user")) {
        denied = invite.localUser != account.username;
    } else if (rule == QLatin1String("domain")) {
        denied = numberedAccount && invite.localHost != account.domain;
    } else if (rule == QLatin1String("userdomain")) {
        denied = invite.localUser != account.username ||
                 (!account.domain.isEmpty() && invite.localHost != account.domain);
    } else if (rule == QLatin1String("remotedomain")) {
        denied = numberedAccount && ParseSipAddress(invite.remoteInfo).host != account.domain;
    } else if (rule == QLatin1String("all")) {
        denied = true;
    }
    if (denied)
        return QStringLiteral("Denied");
    return std::nullopt;
}

std::optional<int> AutoAnswerDelay(const AppSettings &settings, const IncomingInvite &invite)
{
    const QString &rule = settings.autoAnswer;
    const int delay = settings.autoAnswerDelay;
    if (rule == QLatin1String("all") || (rule == QLatin1String("button") && settings.AA))
        return delay;
    if (rule != QLatin1String("header"))
        return std::nullopt;

    // These signs only ask for an answer without saying when, so the configured delay applies.
    // They are tested first and therefore win over an "answer-after" in the same Call-Info.
    const QString asked = invite.autoAnswerHeader.toLower();
    if (asked == QLatin1String("true") || asked == QLatin1String("1") ||
        invite.callInfo.toLower().contains(QLatin1String("auto answer")))
        return delay;
    static const QRegularExpression answerAfter(QStringLiteral("answer-after=([0-9]+)"));
    const QRegularExpressionMatch match = answerAfter.match(invite.callInfo);
    // Here the caller names the delay: "answer-after=5" gives 5 seconds, whatever the settings
    // say.
    if (match.hasMatch())
        return match.captured(1).toInt();
    return std::nullopt;
}

IncomingDecision DecideIncoming(const AppSettings &settings, const IncomingInvite &invite,
                                const IncomingContext &context)
{
    using Action = IncomingDecision::Action;
    IncomingDecision decision;
    const SipAddress caller = ParseSipAddress(invite.remoteInfo);
    decision.displayName = caller.name;

    // Captures the decision by reference, so a refusal still carries the fields filled in up to
    // that point, such as the display name.
    const auto refuse = [&](Action action, const QString &reason = {}) {
        decision.action = action;
        decision.refusalReason = reason;
        return decision;
    };

    if (IsDuplicateParty(invite.remoteInfo, context.otherCalls))
        return refuse(Action::RefuseBusy);
    // Starts at 1 for the new call, which otherCalls does not contain. Calls already disconnected
    // but still listed do not count towards the busy limit.
    const int liveCalls =
        1 + int(std::count_if(context.otherCalls.begin(), context.otherCalls.end(),
                              [](const CallInfo &call) { return call.state != CallState::Disconnected; }));
    if (IsBusy(settings, liveCalls))
        return refuse(Action::RefuseBusy);

    decision.diversion = DiversionOf(invite.diversion);
    decision.identity = IdentityOf(invite);
    if (invite.callIdHeader == context.lastHandledCallId)
        return refuse(Action::RefuseRepeated);
    if (const std::optional<QString> reason = DenyReason(settings, invite))
        return refuse(Action::RefuseBusy, *reason);

    decision.lastCallNumber = caller.user;
    const std::optional<int> delay = AutoAnswerDelay(settings, invite);
    // An immediate answer needs an empty call list, and it is tested before startedHidden, so it
    // also happens when the program started hidden. A positive delay does not get past
    // startedHidden. With a delay of 0 and another call listed, the call simply rings.
    if (delay && *delay <= 0 && context.otherCalls.isEmpty())
        decision.action = Action::AnswerNow;
    else if (settings.startedHidden)
        decision.action = Action::DeclineHidden;
    else if (delay && *delay > 0 && !context.delayedAnswerWaiting) {
        // Reached only while no other call waits for its delayed answer; otherwise the action
        // stays Ring.
        decision.action = Action::RingThenAnswer;
        decision.answerDelay = *delay;
    }
    return decision;
}
