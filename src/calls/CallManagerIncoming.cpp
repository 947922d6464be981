// Incoming calls: the decision when an INVITE arrives, answering and refusing.
#include "calls/CallManager.h"

#include "app/LanguagePack.h"
#include "app/Log.h"
#include "calls/IncomingCallPolicy.h"
#include "calls/SipAddress.h"
#include "engine/EngineController.h"
#include "engine/SipEngine.h"
#include "engine/WindowMessage.h"
#include "settings/AppSettings.h"

// Takes a new INVITE to a refusal, an automatic answer or a ringing popup, and later answers or
// refuses the call. The incoming-call command runs first; its callback asks DecideIncoming and
// acts on the decision. Automatic answers are posted as events, and answerCall does the work on
// the engine. delayedAnswerCall_ holds the one call waiting for its timer, with -1 for none, and
// lastHandledCallId_ the last call dealt with; both feed the next decision. What is learned about
// a call goes into its CallData under the lock, for the answer and the windows to read.
void CallManager::decideIncoming(const EngineEvent &event)
{
    const std::shared_ptr<CallData> data = event.callData;
    if (!event.callInfo || event.callInfo->id < 0 || !data || !isEngineRunning())
        return;
    const CallInfo call = *event.callInfo;
    const std::shared_ptr<const IncomingInvite> invite = event.invite;
    const SipAddress caller = ParseSipAddress(invite->remoteInfo);
    {
        std::lock_guard lock(data->lock);
        data->displayName = caller.name;
    }
    // The block above has released the lock by now, which matters because the callback locks the
    // same data again. The callback keeps its own copy of the call and shares invite and data, so
    // they outlive the event.
    commands_.runForCall(call, settings_.cmdIncomingCall, caller.user,
                         [this, call, invite, data] { decideIncomingAfterCommand(call, *invite, data); });
}

// The engine may have stopped while the command ran, so it is checked again before any call is
// touched.
void CallManager::decideIncomingAfterCommand(const CallInfo &call, const IncomingInvite &invite,
                                             const std::shared_ptr<CallData> &data)
{
    if (!isEngineRunning())
        return;
    const int callId = call.id;
    IncomingContext context;
    for (int other : sip().calls()) {
        // The new call is already in the engine's list and would otherwise count as another call
        // in the decision.
        if (other == callId)
            continue;
        if (const std::optional<CallInfo> info = sip().callInfo(other))
            context.otherCalls << *info;
    }
    context.lastHandledCallId = lastHandledCallId_;
    context.delayedAnswerWaiting = delayedAnswerCall_ != -1;
    const IncomingDecision decision = DecideIncoming(settings_, invite, context);
    // A repeated INVITE ends here, before its data or the last number is changed.
    if (decision.action == IncomingDecision::Action::RefuseRepeated) {
        sip().hangUp(callId, 487);
        return;
    }
    {
        std::lock_guard lock(data->lock);
        data->diversion = decision.diversion;
        data->identity = decision.identity;
    }
    // The busy refusal comes after diversion and identity are stored, but before the last number
    // is updated.
    if (decision.action == IncomingDecision::Action::RefuseBusy) {
        rejectBusy(callId, decision.refusalReason);
        return;
    }
    if (decision.lastCallNumber) {
        settings_.lastCallNumber = *decision.lastCallNumber;
        settings_.lastCallHasVideo = false;
        settings_.saveLater();
    }
    switch (decision.action) {
    case IncomingDecision::Action::AnswerNow:
        autoAnswerNow(callId);
        return;
    case IncomingDecision::Action::RingThenAnswer:
        // The call goes on to ring like any other while the timer runs. answerDelay is in seconds
        // and the timer wants milliseconds, so 3 becomes 3000.
        delayedAnswerCall_ = callId;
        delayedAnswerTimer_.start(decision.answerDelay * 1000);
        break;
    case IncomingDecision::Action::DeclineHidden:
        engine_.events().post({UM_CALL_HANGUP, callId, 0, {}, {}, {}, {}});
        return;
    default:
        break;
    }
    // AnswerNow has returned before this point, so hidden mode does not stop an immediate
    // automatic answer; a call that would ring is hung up without a popup or sound.
    if (hiddenMode_) {
        engine_.events().post({UM_CALL_HANGUP, callId, 0, {}, {}, {}, {}});
        return;
    }
    ringIncoming(call, ParseSipAddress(invite.remoteInfo).user);
}

// The caller hears 180, the popup comes up and the ringtone starts before
// the ring command runs; the call-waiting tone only for a call still there.
void CallManager::ringIncoming(const CallInfo &call, const QString &callerUser)
{
    const int callId = call.id;
    sip().ring(callId);
    presentIncoming(callId);
    const bool otherCallActive = countActiveCalls() > 0;
    // Without a sound file of the user's own, sound number 5 is played; otherwise number 0 goes
    // along with the file.
    if (!otherCallActive)
        playSound(settings_.ringingSound.isEmpty() ? 5 : 0, settings_.ringingSound);
    emit callActivityChanged(otherCallActive, true);
    commands_.runForCall(call, settings_.cmdCallRing, callerUser, [this, otherCallActive] {
        if (settings_.localDTMF && otherCallActive)
            playSound(6);
    });
}

// The state is read again because the caller may have hung up in the meantime. A popup opens only
// for a call that is still incoming and unanswered.
void CallManager::presentIncoming(int callId)
{
    const std::optional<CallInfo> info = callInfo(callId);
    if (!info || !IsUnansweredIncoming(*info)) {
        // The call went before it could be shown: nothing may ring on for it.
        if (!windows_->popupsOpen())
            stopSound();
        return;
    }
    windows_->openPopup(callId);
}

// If the call was answered or has gone before the timer fires, autoAnswerNow does nothing. The id
// goes back to -1 in either case, so the next decision sees no delayed answer waiting.
void CallManager::delayedAnswer()
{
    delayedAnswerTimer_.stop();
    if (isEngineRunning())
        autoAnswerNow(delayedAnswerCall_);
    delayedAnswerCall_ = -1;
}

void CallManager::autoAnswerNow(int callId)
{
    const std::optional<CallInfo> info = callInfo(callId);
    if (!info || !IsUnansweredIncoming(*info))
        return;
    // The mark has to be set before the answer is posted: answerCall reads it to choose between a
    // notice and raising the window, and showCallState to decide on the focus.
    if (const std::shared_ptr<CallData> data = callData(callId)) {
        std::lock_guard lock(data->lock);
        data->autoAnswered = true;
    }
    postAnswerCall(callId, 0);
    if (settings_.localDTMF && !hiddenMode_)
        engine_.events().post({UM_PLAY_SOUND, 6, 0, {}, {}, {}, {}});
}

void CallManager::postAnswerCall(int callId, int how)
{
    engine_.events().post({UM_CALL_ANSWER, callId, how, {}, {}, {}, {}});
}

// With several calls ringing, the first one in the engine's order is answered.
void CallManager::answerRingingCall()
{
    if (!isEngineRunning())
        return;
    for (int callId : sip().calls()) {
        const std::optional<CallInfo> info = sip().callInfo(callId);
        if (info && IsUnansweredIncoming(*info)) {
            postAnswerCall(callId, 0);
            return;
        }
    }
}

void CallManager::rejectBusy(int callId, const QString &reason)
{
    sip().hangUp(callId, 486, reason);
}

void CallManager::answerCall(int callId, int how)
{
    if (!isEngineRunning())
        return;
    // A negative value is a refusal with the SIP status behind the sign: -486 hangs up with 486.
    // Other values all answer in the same way.
    if (how < 0) {
        sip().hangUp(callId, -how);
        return;
    }
    const std::optional<CallInfo> info = sip().callInfo(callId);
    if (!info || !IsUnansweredIncoming(*info))
        return;
    if (settings_.singleMode)
        hangUpAllCalls(false);
    useConfiguredDevices();
    // The Call-ID is remembered only if the engine took the answer; the sound stops either way.
    if (sip().answer(callId))
        lastHandledCallId_ = info->callIdHeader;
    stopSound();

    // Both values are copied out under the lock, so that no signal is emitted while it is held.
    bool autoAnswered = false;
    QString name;
    if (const std::shared_ptr<CallData> data = sip().callData(callId)) {
        std::lock_guard lock(data->lock);
        autoAnswered = data->autoAnswered;
        name = data->displayName;
    }
    // With bringToFrontOnIncoming off, an automatic answer never raises the window: it gives a
    // notice if the program is in the background and nothing if it is in front. For other answers,
    // silent decides.
    if (autoAnswered && !settings_.bringToFrontOnIncoming) {
        if (!windows_->programActive()) {
            if (name.isEmpty())
                name = ParseSipAddress(info->remoteInfo).user;
            emit notice(Translate(QStringLiteral("Auto Answer")), name);
        }
    } else if (!settings_.silent) {
        emit mainWindowRaiseRequested();
    }
}

void CallManager::rememberHandledCall(const QString &sipCallId)
{
    lastHandledCallId_ = sipCallId;
}
