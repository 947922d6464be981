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
#include "ui/RinginPopups.h"

#include <QApplication>

void CallManager::decideIncoming(const EngineEvent &event)
{
    const int callId = event.callInfo ? event.callInfo->id : -1;
    const std::shared_ptr<CallData> data = event.callData;
    if (callId < 0 || !data || !isEngineRunning())
        return;
    const IncomingInvite &invite = *event.invite;
    const SipAddress caller = ParseSipAddress(invite.remoteInfo);
    {
        std::lock_guard lock(data->lock);
        data->displayName = caller.name;
    }
    runEventCommand(settings_.cmdIncomingCall, caller.user);

    IncomingContext context;
    for (int other : sip().calls()) {
        if (other == callId)
            continue;
        if (const std::optional<CallInfo> info = sip().callInfo(other))
            context.otherCalls << *info;
    }
    context.lastHandledCallId = lastHandledCallId_;
    context.delayedAnswerWaiting = delayedAnswerCall_ != -1;
    const IncomingDecision decision = DecideIncoming(settings_, invite, context);
    if (decision.action == IncomingDecision::Action::RefuseRepeated) {
        sip().hangUp(callId, 487);
        return;
    }
    {
        std::lock_guard lock(data->lock);
        data->diversion = decision.diversion;
        data->identity = decision.identity;
    }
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
        delayedAnswerCall_ = callId;
        delayedAnswerTimer_.start(decision.answerDelay * 1000);
        break;
    case IncomingDecision::Action::DeclineHidden:
        engine_.events().post({UM_CALL_HANGUP, callId, 0, {}, {}, {}, {}});
        return;
    default:
        break;
    }
    if (hiddenMode_) {
        engine_.events().post({UM_CALL_HANGUP, callId, 0, {}, {}, {}, {}});
        return;
    }
    // The popup comes up after this handler; the caller hears 180 first.
    engine_.events().post({UM_ON_INCOMING_CALL, callId, 0, {}, {}, {}, {}});
    sip().ring(callId);
    const bool otherCallActive = countActiveCalls() > 0;
    if (!otherCallActive) {
        if (settings_.ringingSound.isEmpty())
            engine_.events().post({UM_PLAY_SOUND, 5, 0, {}, {}, {}, {}});
        else
            engine_.events().post({UM_PLAY_SOUND, 0, 0, {}, {}, settings_.ringingSound, {}});
    }
    emit callActivityChanged(otherCallActive, true);
    runEventCommand(settings_.cmdCallRing, caller.user);
    if (settings_.localDTMF && otherCallActive)
        engine_.events().post({UM_PLAY_SOUND, 6, 0, {}, {}, {}, {}});
}

void CallManager::presentIncoming(int callId)
{
    const std::optional<CallInfo> info = callInfo(callId);
    if (!info || !IsUnansweredIncoming(*info) || !popups_)
        return;
    popups_->open(callId);
}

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
    if (sip().answer(callId))
        lastHandledCallId_ = info->callIdHeader;
    stopSound();

    bool autoAnswered = false;
    QString name;
    if (const std::shared_ptr<CallData> data = sip().callData(callId)) {
        std::lock_guard lock(data->lock);
        autoAnswered = data->autoAnswered;
        name = data->displayName;
    }
    if (autoAnswered && !settings_.bringToFrontOnIncoming) {
        if (!QApplication::activeWindow()) {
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
