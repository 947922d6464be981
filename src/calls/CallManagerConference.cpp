// Hold and resume, the local conference and transfers: the rules decide,
// the engine carries them out.
#include "calls/CallManager.h"

#include "app/LanguagePack.h"
#include "app/Log.h"
#include "calls/CallTarget.h"
#include "calls/SipAddress.h"
#include "engine/EngineController.h"
#include "engine/SipEngine.h"
#include "settings/AppSettings.h"

namespace
{
// A call's place in the local conference is a flag in its CallData, read here under that data's
// lock. A call without data counts as no member. The lock is gone on return, so the answer is a
// snapshot that another thread may change.
bool isMember(const std::shared_ptr<CallData> &data)
{
    if (!data)
        return false;
    std::lock_guard lock(data->lock);
    return data->inConference;
}

void setMember(const std::shared_ptr<CallData> &data, bool member)
{
    if (!data)
        return;
    std::lock_guard lock(data->lock);
    data->inConference = member;
}
}  // namespace

// Builds the snapshot the conference rules work on, one row for each call the engine can still
// describe. A call that goes between calls() and callInfo() is left out, and a stopped engine
// gives an empty table. Rows do not follow later changes, so a decision made after flags have
// changed needs a new table.
QList<ConferenceRules::Call> CallManager::callTable() const
{
    QList<ConferenceRules::Call> table;
    if (!isEngineRunning())
        return table;
    for (int callId : sip().calls()) {
        const std::optional<CallInfo> info = sip().callInfo(callId);
        if (!info)
            continue;
        const SipAddress remote = ParseSipAddress(info->remoteInfo);
        ConferenceRules::Call call;
        call.id = callId;
        call.role = info->role;
        call.state = info->state;
        call.media = info->mediaStatus;
        call.member = isMember(sip().callData(callId));
        call.label = !remote.name.isEmpty() ? remote.name : !remote.user.isEmpty() ? remote.user : remote.host;
        // User 100 at host pbx gives 100@pbx; without a user it is pbx alone, with no leading @.
        call.party = remote.user.isEmpty() ? remote.host : remote.user + QLatin1Char('@') + remote.host;
        table << call;
    }
    return table;
}

ConferenceRules::Menus CallManager::callMenus(int callId) const
{
    return ConferenceRules::menus(callTable(), callId);
}

// Holds come before resumes, so if both lists name a member, the resume decides conferenceHeld_.
// Calls outside the conference go straight to the engine. For members only the flag changes in the
// loops, and the engine hears of it once, through updateMix at the end.
void CallManager::apply(const ConferenceRules::Actions &actions)
{
    // Members cannot be held one by one: the conference holds and resumes as a whole.
    bool conferenceChanges = false;
    for (int callId : actions.hold) {
        if (isMember(sip().callData(callId)))
            conferenceHeld_ = conferenceChanges = true;
        else
            sip().setHold(callId, true);
    }
    for (int callId : actions.resume) {
        if (isMember(sip().callData(callId))) {
            conferenceHeld_ = false;
            conferenceChanges = true;
        } else {
            sip().setHold(callId, false);
        }
    }
    if (conferenceChanges)
        updateMix();
}

// Hands the engine the whole list of calls to mix, rebuilt from the member flags. A held
// conference gives an empty list while the flags stay, so a resume finds the same group again.
// After a change of a flag or of conferenceHeld_ the engine keeps its old mix until this runs.
void CallManager::updateMix()
{
    QList<int> members;
    if (!conferenceHeld_) {
        for (const ConferenceRules::Call &call : callTable()) {
            // A member that has not answered keeps its flag but stays out of the mix. With call 1
            // Confirmed and call 2 in Early the list holds just 1; onCallState calls updateMix
            // again once 2 is Confirmed.
            if (call.member && call.state == CallState::Confirmed)
                members << call.id;
        }
    }
    sip().setMixedCalls(members);
}

// The rules get the whole table, so their actions may hold other calls besides resuming this one.
// onCallState relies on that when a call starts or is answered.
void CallManager::resumeCall(int callId)
{
    if (isEngineRunning())
        apply(ConferenceRules::resumeActions(callTable(), callId, settings_.singleMode, settings_.AC));
}

void CallManager::holdCall(int callId)
{
    if (isEngineRunning())
        apply(ConferenceRules::holdActions(callTable(), callId));
}

// A call that is gone or not yet Confirmed is left as it is. For a conference member, apply turns
// the hold or resume into one of the whole conference.
void CallManager::toggleHold(int callId)
{
    const std::optional<CallInfo> info = callInfo(callId);
    if (!info || info->state != CallState::Confirmed)
        return;
    if (ConferenceRules::isHeld(info->mediaStatus))
        resumeCall(callId);
    else
        holdCall(callId);
}

// Turns down a missing call, a call merged with itself and an other call that has ended. An other
// call that is still ringing passes: it gets its flag now and enters the mix when it is Confirmed.
void CallManager::mergeCalls(int callId, int otherCallId)
{
    const std::optional<CallInfo> other = callInfo(otherCallId);
    if (!callInfo(callId) || !other || otherCallId == callId || other->state == CallState::Disconnected)
        return;
    for (int id : {callId, otherCallId}) {
        std::shared_ptr<CallData> data = sip().callData(id);
        setMember(data, true);
    }
    // Both flags and the lifted hold must be in place before updateMix: it builds the list from
    // the flags, and with conferenceHeld_ still true it would send an empty one.
    conferenceHeld_ = false;
    updateMix();
    // Comes last, so that the rules see both calls as members when they choose whom to hold.
    resumeCall(otherCallId);
}

// Goes through one snapshot, but mergeCalls looks each call up again and skips one that has gone
// since. With 1, 2 and 3 Confirmed, mergeAll(3) merges 3 with 1 and then 3 with 2, which leaves
// all three as members.
void CallManager::mergeAll(int callId)
{
    for (const ConferenceRules::Call &other : callTable()) {
        if (other.id != callId && other.state == CallState::Confirmed)
            mergeCalls(callId, other.id);
    }
}

// The rules name the ids that lose their flag, which can be more than the call that leaves. The
// mix is not rebuilt here; separate does that after this returns.
void CallManager::leaveConference(int callId)
{
    for (int id : ConferenceRules::leavingMembers(callTable(), callId)) {
        setMember(sip().callData(id), false);
        windows_->checkCallTab(id);
    }
}

void CallManager::memberEnded(int callId)
{
    QList<ConferenceRules::Call> table = callTable();
    // The row of the ended call, if the engine still gives one, is replaced by one marked as a
    // member. The rules then find the call in the conference whatever the engine still reports
    // about it.
    table.removeIf([callId](const ConferenceRules::Call &call) { return call.id == callId; });
    ConferenceRules::Call ended;
    ended.id = callId;
    ended.member = true;
    table << ended;
    for (int id : ConferenceRules::leavingMembers(table, callId)) {
        if (id != callId)
            setMember(sip().callData(id), false);
    }
}

// The flags change first, so the table read for resumeActions shows this call outside the
// conference and apply treats it as a single call.
void CallManager::separate(int callId)
{
    if (!isEngineRunning())
        return;
    leaveConference(callId);
    // The others are held or go on together, in one change of the mix.
    apply(ConferenceRules::resumeActions(callTable(), callId, settings_.singleMode, settings_.AC));
    // apply rebuilds the mix only if its actions name a member. Without this call, the separated
    // one could stay in the engine's mix when they name none.
    updateMix();
    // Leaving put it on hold, which the engine may not have reported yet.
    sip().setHold(callId, false);
}

// The hold is asked for while the flags still stand, so that apply holds a conference as a whole.
// Once the flags are cleared, updateMix finds no members and sends an empty list.
void CallManager::separateAll(int callId)
{
    if (!isEngineRunning())
        return;
    holdCall(callId);
    for (const ConferenceRules::Call &call : callTable())
        setMember(sip().callData(call.id), false);
    updateMix();
}

// An empty result means there is nothing to transfer to: the text was blank or PrepareCallTarget
// did not accept the address. transferCall then sends nothing.
QByteArray CallManager::transferTargetUri(const QString &text) const
{
    const QString target = text.trimmed();
    if (target.isEmpty())
        return {};
    const CallTargetContext context{settings_.account,          settings_.accountId,         int(engine_.transportKind()),
                                    engine_.isStarted(),        engine_.activeAccountId(),   engine_.localAccountId()};
    // "x<...>" and "x>...": an address as it is, past the dial plan.
    const bool address = target.size() > 1 && (target.at(1) == QLatin1Char('<') || target.at(1) == QLatin1Char('>'));
    // A target of one character, such as 5, fails the size test before at(1) is read and goes
    // through the dial string.
    const QString uri = address ? BuildSipUri(context, target, false, QString(), true) : DialStringToUri(context, target);
    const PreparedTarget prepared = PrepareCallTarget(context, uri);
    return prepared.ok ? prepared.uri : QByteArray();
}

void CallManager::transferCall(int callId, const QString &target)
{
    if (!callInfo(callId) || isMember(sip().callData(callId)))
        return;  // conference members are never transferred
    const QByteArray uri = transferTargetUri(target);
    if (!uri.isEmpty() && !sip().transfer(callId, uri))
        Log::write(1, "global", QStringLiteral("Transfer of call %1 failed").arg(callId));
}

// Needs no URI, since the target is a call the engine already has. That call must exist and not
// have ended.
void CallManager::attendedTransfer(int callId, int otherCallId)
{
    const std::optional<CallInfo> other = callInfo(otherCallId);
    if (!callInfo(callId) || !other || other->state == CallState::Disconnected)
        return;
    if (!sip().transferToCall(callId, otherCallId))
        Log::write(1, "global", QStringLiteral("Attended transfer of call %1 failed").arg(callId));
}

// The current call's id is read before openConversation, which may select another tab. The tab
// selected afterwards must have no call yet, shown by -1, or the invitation ends here.
void CallManager::inviteToConference(const QString &target)
{
    const int currentCallId = selectedTabCallId();
    const QString text = target.trimmed();
    if (currentCallId == -1 || text.isEmpty() || !openConversation(text, QString(), false))
        return;
    const std::optional<CallTab> tab = windows_->selectedTab();
    if (!tab || tab->callId != -1)
        return;
    // Resumed before it gets its flag: for a call outside the conference, apply then lifts the
    // hold on the call itself and not on the conference.
    resumeCall(currentCallId);
    const std::shared_ptr<CallData> current = sip().callData(currentCallId);
    setMember(current, true);
    auto data = std::make_shared<CallData>();
    // Set before the call is placed, so that onCallState finds the flag once the call is Confirmed
    // and updates the mix. The object is not shared yet, so no lock is taken.
    data->inConference = true;
    callFromTab(false, data);
    const std::optional<CallTab> called = windows_->tabOf(tab->address);
    if (!called || called->callId == -1)
        setMember(current, false);
}

// Codes below 200 are progress and just change the text on the tab. A 404 is final and is shown,
// but the call stays up; a 202 is a success, so the call is hung up as well.
void CallManager::onTransferStatus(int callId, int code, const QString &status)
{
    const bool final = code >= 200;
    const std::optional<CallTab> tab = windows_->tabOfCall(callId);
    if (tab)
        windows_->setCallStatus(tab->address, ConferenceRules::transferStatusText(status, final), false);
    if (code < 200 || code > 299)
        return;
    if (tab)
        windows_->setCallStatus(tab->address, Translate(QStringLiteral("Call transfered successfully, disconnecting call")),
                                false);
    hangUpCall(callId);
}

// A refused request is turned down in the engine at once, and its text gets the word Refused in
// brackets and counts as final. Otherwise the tab shows just the label of the transfer target.
void CallManager::onTransferRequest(int callId, const QString &referTo)
{
    const QString label = ConferenceRules::transferRequestLabel(referTo, settings_.accountId, settings_.account.domain);
    const bool refuse = ConferenceRules::refuseTransferRequest(callTable(), callId, referTo);
    QString status = label;
    if (refuse) {
        sip().refuseTransfer(callId);
        status = QStringLiteral("%1 (%2)").arg(label, Translate(QStringLiteral("Refused")));
    }
    if (const std::optional<CallTab> tab = windows_->tabOfCall(callId))
        windows_->setCallStatus(tab->address, ConferenceRules::transferStatusText(status, refuse), false);
}

void CallManager::onCallReplaced(int replacedCallId, const CallInfo &replacing)
{
    const QString label =
        ConferenceRules::transferRequestLabel(replacing.remoteInfo, settings_.accountId, settings_.account.domain);
    if (const std::optional<CallTab> tab = windows_->tabOfCall(replacedCallId))
        windows_->setCallStatus(tab->address, ConferenceRules::transferStatusText(label, false), false);
    // The conversation goes on with the new party: answered at once, without
    // ringing; the library ends the replaced call.
    useConfiguredDevices();
    if (!sip().answer(replacing.id))
        Log::write(1, "global", QStringLiteral("Call %1 replacing call %2 not answered").arg(replacing.id).arg(replacedCallId));
}
