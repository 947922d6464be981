/*
 * Works out hold, resume, merge and transfer decisions from a list of call snapshots and returns
 * them as ids and flags for the caller to carry out. Nothing is changed here, so the list has to
 * be current when a function is asked. An id that is not in the list is a normal input, and each
 * function taking one has a defined answer for it.
 */
#include "calls/ConferenceRules.h"

#include "app/LanguagePack.h"
#include "calls/SipAddress.h"

#include <algorithm>

namespace ConferenceRules {

namespace {

// The pointer refers into the caller's list and holds only as long as that list is not changed;
// null means there is no such call.
const Call *find(const QList<Call> &calls, int callId)
{
    const auto found = std::find_if(calls.begin(), calls.end(), [callId](const Call &call) { return call.id == callId; });
    return found == calls.end() ? nullptr : &*found;
}

QString partyOf(const SipAddress &address)
{
    return address.user.isEmpty() ? address.host : address.user + QLatin1Char('@') + address.host;
}

}  // namespace

// A call held by the far end alone does not count as held, so resuming leaves it out and holding
// still applies to it.
bool isHeld(MediaStatus media)
{
    return media == MediaStatus::LocalHold || media == MediaStatus::None;
}

// With an unknown callId no call counts as a fellow member, so the result can only hold others,
// which suits a call about to be placed. Example in single mode: 1 and 2 are held members and 3 is
// running; resuming 1 holds 3 and resumes 2, then 1.
Actions resumeActions(const QList<Call> &calls, int callId, bool singleMode, bool autoConference)
{
    Actions actions;
    const Call *self = find(calls, callId);
    const bool member = self && self->member;
    for (const Call &other : calls) {
        if (other.id == callId || other.state != CallState::Confirmed)
            continue;
        if (member && other.member) {
            if (isHeld(other.media))
                actions.resume << other.id;
        } else if (!isHeld(other.media) && (singleMode || !autoConference)) {
            actions.hold << other.id;
        }
    }
    // The call itself comes last in the list, after its fellow members.
    if (self && self->state == CallState::Confirmed && isHeld(self->media))
        actions.resume << callId;
    return actions;
}

Actions holdActions(const QList<Call> &calls, int callId)
{
    Actions actions;
    const Call *self = find(calls, callId);
    if (!self)
        return actions;
    for (const Call &other : calls) {
        if (self->member && other.member && other.id != callId && other.state == CallState::Confirmed
            && !isHeld(other.media))
            actions.hold << other.id;
    }
    if (self->state == CallState::Confirmed && !isHeld(self->media))
        actions.hold << callId;
    return actions;
}

QList<int> leavingMembers(const QList<Call> &calls, int callId)
{
    const Call *self = find(calls, callId);
    if (!self || !self->member)
        return {};
    QList<int> others;
    for (const Call &other : calls) {
        if (other.member && other.id != callId)
            others << other.id;
    }
    // With members 1 and 2, removing 1 returns both, as one member alone is no conference. With a
    // third member only 1 is returned.
    return others.size() == 1 ? QList<int>{callId, others.first()} : QList<int>{callId};
}

Menus menus(const QList<Call> &calls, int currentId)
{
    Menus menus;
    const Call *current = find(calls, currentId);
    if (!current)
        return menus;
    menus.callTransfer = !current->member;
    bool conferenceElsewhere = false;
    bool conferenceOffered = false;
    for (const Call &other : calls) {
        if (other.id == currentId)
            continue;
        conferenceElsewhere = conferenceElsewhere || (!current->member && other.member);
        // An incoming call is offered in whatever state it is, an outgoing one only once
        // confirmed. Members of the conference are left out on either side.
        if ((other.role == CallRole::Callee || other.state == CallState::Confirmed) && !current->member && !other.member)
            menus.attendedTransfer << MenuEntry{other.id, other.label};
        if (current->state != CallState::Confirmed || other.state != CallState::Confirmed)
            continue;
        if (!other.member) {
            menus.merge << MenuEntry{other.id, other.label};
        } else if (!current->member && !conferenceOffered) {
            // The first confirmed member stands for the whole conference; the empty label marks
            // the entry, and the flag keeps further members from adding another.
            menus.merge << MenuEntry{other.id, QString()};
            conferenceOffered = true;
        }
    }
    // An existing conference can only be joined as a whole.
    if (conferenceElsewhere && menus.merge.size() > 1) {
        const auto whole = std::find_if(menus.merge.begin(), menus.merge.end(),
                                        [](const MenuEntry &entry) { return entry.label.isEmpty(); });
        // If the current call is 1, the conference is 2 and 3, and 4 is a separate call, the
        // entries for 2 and 4 shrink to the one for 2.
        menus.merge = whole == menus.merge.end() ? QList<MenuEntry>{} : QList<MenuEntry>{*whole};
    }
    menus.inviteToConference = current->state == CallState::Confirmed && !conferenceElsewhere;
    menus.separate = current->member;
    return menus;
}

QString transferRequestLabel(const QString &referTo, int accountId, const QString &domain)
{
    const SipAddress target = ParseSipAddress(referTo);
    if (target.user.isEmpty())
        return target.host;
    // Without a numbered account there is no domain to leave out, so the host is shown.
    if (accountId == 0 || target.host != domain)
        return target.user + QLatin1Char('@') + target.host;
    return target.user;
}

bool refuseTransferRequest(const QList<Call> &calls, int callId, const QString &referTo)
{
    const Call *self = find(calls, callId);
    if (!self || self->state != CallState::Confirmed)
        return true;
    // The call the library places to the target on its own is still being set up.
    const QString target = partyOf(ParseSipAddress(referTo));
    // The call that carries the request is skipped, since its own party may be the target. Calls
    // still in the Calling, Incoming or Early state do not block the transfer.
    return std::any_of(calls.begin(), calls.end(), [&target, callId](const Call &call) {
        return call.id != callId && call.party == target
               && (call.state == CallState::Connecting || call.state == CallState::Confirmed);
    });
}

QString transferStatusText(const QString &status, bool final)
{
    QString text = QStringLiteral("%1: %2").arg(Translate(QStringLiteral("Call Transfer")), status);
    if (final)
        text += QStringLiteral(" [%1]").arg(Translate(QStringLiteral("Final")));
    return text;
}

}  // namespace ConferenceRules
