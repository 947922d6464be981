// Calls of LinphoneEngine: small ids for the library's calls, the relay of call
// states and media states to the event queue, and the maximum call duration.

#include "app/Log.h"
#include "calls/ErrorText.h"
#include "engine/EventQueue.h"
#include "engine/LinphoneStack.h"
#include "engine/WindowMessage.h"

#include <QHostAddress>

namespace {

// previous is the slot's own state. Returning it makes onCallState see no change, so a confirmed
// call that goes to Pausing stays Confirmed and no call event is sent.
CallState callStateOf(LinphoneCallState state, CallState previous)
{
    switch (state) {
    case LinphoneCallStateOutgoingProgress:
        return CallState::Calling;  // not at OutgoingInit: the INVITE and its Call-ID do not exist yet
    case LinphoneCallStateIncomingReceived:
    case LinphoneCallStatePushIncomingReceived:
        return CallState::Incoming;
    case LinphoneCallStateOutgoingRinging:
    case LinphoneCallStateOutgoingEarlyMedia:
    case LinphoneCallStateIncomingEarlyMedia:
        return CallState::Early;
    case LinphoneCallStateConnected:
        return CallState::Connecting;
    case LinphoneCallStateStreamsRunning:
        return CallState::Confirmed;
    case LinphoneCallStateError:
    case LinphoneCallStateEnd:
    case LinphoneCallStateReleased:
        return CallState::Disconnected;
    default:
        return previous;  // hold, resume and updates change the media, not the call
    }
}

// None means that the library's state says nothing about media; onCallState then keeps the status
// the slot already has.
MediaStatus mediaStatusOf(LinphoneCall *call, LinphoneCallState state)
{
    switch (state) {
    case LinphoneCallStatePaused:  // not Pausing: the hold holds once the peer agreed
        return MediaStatus::LocalHold;
    case LinphoneCallStatePausedByRemote:
        return MediaStatus::RemoteHold;
    case LinphoneCallStateStreamsRunning: {
        const LinphoneCallParams *params = linphone_call_get_current_params(call);
        // Directions are seen from this side. SendOnly means this side no longer takes the peer's
        // audio, RecvOnly that the peer no longer takes ours. Without current parameters the call
        // counts as sending and receiving, which gives Active.
        switch (params ? linphone_call_params_get_audio_direction(params) : LinphoneMediaDirectionSendRecv) {
        case LinphoneMediaDirectionSendOnly:
        // With audio stopped both ways either side could be holding; it is told as a local hold.
        case LinphoneMediaDirectionInactive:
            return MediaStatus::LocalHold;
        case LinphoneMediaDirectionRecvOnly:
            return MediaStatus::RemoteHold;
        default:
            return MediaStatus::Active;
        }
    }
    default:
        return MediaStatus::None;
    }
}

// Audio is the only medium: the call is secure when it runs encrypted.
bool mediaEncrypted(LinphoneCall *call)
{
    // The current parameters hold what was agreed with the peer, not what was offered. A call that
    // asked for SRTP but runs on plain RTP gives false.
    const LinphoneCallParams *params = linphone_call_get_current_params(call);
    return params && linphone_call_params_get_media_encryption(params) != LinphoneMediaEncryptionNone;
}

// The final status of an ended call in the terms of SIP: 200 for a call
// that was hung up normally.
std::pair<int, QString> lastStatusOf(LinphoneCall *call, LinphoneCallState state)
{
    // Also serves calls still in progress: early states give a provisional code, answered ones
    // 200. States without a status of their own give 0 and an empty text.
    switch (state) {
    case LinphoneCallStateOutgoingRinging:
    case LinphoneCallStateOutgoingEarlyMedia:
    case LinphoneCallStateIncomingEarlyMedia: {
        // The provisional response as the peer worded it.
        const LinphoneErrorInfo *error = linphone_call_get_error_info(call);
        const int code = error ? linphone_error_info_get_protocol_code(error) : 0;
        const QString phrase = error ? fromLibrary(linphone_error_info_get_phrase(error)) : QString();
        // Takes codes from 101 to 199 that come with a phrase. A 100 merely says that the request
        // arrived, so it falls through to the assumed code: 180 while ringing, 183 with early
        // media.
        if (code > 100 && code < 200 && !phrase.isEmpty())
            return {code, phrase};
        const int assumed = state == LinphoneCallStateOutgoingRinging ? 180 : 183;
        return {assumed, SipReasonPhrase(assumed)};
    }
    case LinphoneCallStateConnected:
    case LinphoneCallStateStreamsRunning:
        return {200, QStringLiteral("OK")};
    case LinphoneCallStateError:
    case LinphoneCallStateEnd: {
        const LinphoneErrorInfo *error = linphone_call_get_error_info(call);
        const int code = error ? linphone_error_info_get_protocol_code(error) : 0;
        if (error)
            Log::write(5, "global", QStringLiteral("Call ended: %1 %2 (%3, %4)")
                                        .arg(code)
                                        .arg(fromLibrary(linphone_error_info_get_phrase(error)))
                                        .arg(fromLibrary(linphone_reason_to_string(linphone_error_info_get_reason(error))))
                                        .arg(fromLibrary(linphone_reason_to_string(linphone_call_get_reason(call)))));
        // Tested before the code, since without a response there is none worth showing. The remote
        // address then decides between CannotResolve and ConnectionRefused.
        if (error && linphone_error_info_get_reason(error) == LinphoneReasonIOError)
            return failureBeforeAnyResponse(linphone_call_get_remote_address(call));
        // error cannot be null in here: without it code is 0.
        if (code >= 300) {
            // A refusal this side sent carries no phrase of its own.
            const QString phrase = fromLibrary(linphone_error_info_get_phrase(error));
            return {code, phrase.isEmpty() ? SipReasonPhrase(code) : phrase};
        }
        // The call keeps a reason of its own beside the error details, so an I/O error noted in
        // that place is caught too.
        if (linphone_call_get_reason(call) == LinphoneReasonIOError)
            return failureBeforeAnyResponse(linphone_call_get_remote_address(call));
        // Reached with no final failure code: the call ended unanswered or declined, which is told
        // as 487. What is left after this counts as a normal hangup.
        if (linphone_call_get_reason(call) == LinphoneReasonNotAnswered
            || linphone_call_get_reason(call) == LinphoneReasonDeclined)
            return {487, QStringLiteral("Request Terminated")};
        return {200, QStringLiteral("Normal call clearing")};
    }
    default:
        return {0, QString()};
    }
}

}  // namespace

std::pair<int, QString> failureBeforeAnyResponse(const LinphoneAddress *host)
{
    // QHostAddress is null for text that is not an IP literal. A name may have failed in the
    // lookup, so it gives CannotResolve; a literal needs no lookup, so the connection itself must
    // have failed.
    const QHostAddress literal(fromLibrary(host ? linphone_address_get_domain(host) : nullptr));
    const int status = literal.isNull() ? StackStatus::CannotResolve : StackStatus::ConnectionRefused;
    return {status, StackStatusText(status)};
}

int LinphoneEngine::Stack::callIdOf(const LinphoneCall *call) const
{
    // Free slots hold null, so a null call would match the first free one. Callers have to test
    // the pointer first, as makeCall does.
    for (int id = 0; id < kMaxCalls; ++id) {
        if (calls[id].call == call)
            return id;
    }
    return -1;
}

int LinphoneEngine::Stack::adoptCall(LinphoneCall *call)
{
    // Takes the lowest free slot: with calls 0 and 2 in use, the next one becomes 1.
    for (int id = 0; id < kMaxCalls; ++id) {
        if (!calls[id].call) {
            // This reference keeps the call valid for as long as it has an id; onCallState gives
            // it back at Released.
            calls[id].call = linphone_call_ref(call);
            // A call being placed comes with the record its caller made for it.
            calls[id].data = std::exchange(outgoingCallData, nullptr);
            return id;
        }
    }
    return -1;
}

CallInfo LinphoneEngine::Stack::readCallInfo(int callId) const
{
    // The slot must be in use and callId in range, as nothing is tested here; callInfo() is the
    // checked way in. The last status is not filled in either: reportState adds it to its own
    // copy.
    const CallSlot &slot = calls[callId];
    LinphoneCall *call = slot.call;
    CallInfo info;
    info.id = callId;
    info.role = linphone_call_get_dir(call) == LinphoneCallIncoming ? CallRole::Callee : CallRole::Caller;
    info.accountId = accountIdOfCall(call);
    // The library allocates this text for the caller, so it is copied and then freed with
    // bctbx_free, as is the local one below.
    char *remote = linphone_address_as_string(linphone_call_get_remote_address(call));
    info.remoteInfo = fromLibrary(remote);
    bctbx_free(remote);
    char *local = linphone_address_as_string(linphone_call_log_get_local_address(linphone_call_get_call_log(call)));
    info.localInfo = fromLibrary(local);
    bctbx_free(local);
    info.callIdHeader = fromLibrary(linphone_call_log_get_call_id(linphone_call_get_call_log(call)));
    info.state = slot.state;
    info.mediaStatus = slot.media;
    info.earlyMedia = slot.earlyMedia;
    // 0 until the call is first confirmed. The clock then keeps running through holds.
    info.connectDurationMs = slot.connectedSince.isValid() ? slot.connectedSince.elapsed() : 0;
    return info;
}

void LinphoneEngine::Stack::onCallState(LinphoneCall *call, LinphoneCallState state)
{
    int callId = callIdOf(call);
    if (callId < 0) {
        // A call that was declined for want of a slot still reports its end. If a slot has become
        // free by then, adopting it would give an id to a call that is already over.
        if (state == LinphoneCallStateReleased || state == LinphoneCallStateEnd || state == LinphoneCallStateError)
            return;
        callId = adoptCall(call);
        // Every slot is taken. The call gets no id and no event; its caller is told that this
        // phone is busy.
        if (callId < 0) {
            Log::write(1, "global", QStringLiteral("Too many calls, declining"));
            linphone_call_decline(call, LinphoneReasonBusy);
            return;
        }
        endRefusedTransfer(callId);
        // The far end completed an attended transfer: the library answers
        // this call by itself and ends the one it replaces. (Asked of an
        // outgoing call, the library crashes.)
        if (state == LinphoneCallStateIncomingReceived)
            if (LinphoneCall *replaced = linphone_call_get_replaced_call(call))
                calls[callId].replacedCallId = callIdOf(replaced);
    }
    CallSlot &slot = calls[callId];
    if (state == LinphoneCallStateReferred)
        onReferred(callId);
    // The call's last state, after End or Error. The timer has to go before the slot is emptied,
    // or its pointer would be lost. From here on the id is free for another call, and the steps
    // below must not touch this one.
    if (state == LinphoneCallStateReleased) {
        mixedCalls.removeAll(callId);
        cancelHangupTimer(callId);
        linphone_call_unref(slot.call);
        slot = {};
        return;
    }

    const CallState next = callStateOf(state, slot.state);
    const MediaStatus media = mediaStatusOf(call, state);
    // The clock starts at the first confirmed state. The validity test keeps a resume after a hold
    // from starting it again.
    if (next == CallState::Confirmed && !slot.connectedSince.isValid())
        slot.connectedSince.start();
    const auto [status, statusText] = lastStatusOf(call, state);
    const bool earlyMedia = state == LinphoneCallStateOutgoingEarlyMedia || state == LinphoneCallStateIncomingEarlyMedia;
    // A 183 with media after a 180 is news although the call stays early.
    const bool earlyNews = next == CallState::Early && (status != slot.earlyStatus || earlyMedia != slot.earlyMedia);
    // After a 180, a 183 leaves the state at Early, but its status differs from earlyStatus and it
    // is reported again. Once a call is Disconnected nothing more is reported, so an End following
    // an Error stays silent. earlyMedia is stored first because reportState reads it from the
    // slot.
    if ((next != slot.state || earlyNews) && slot.state != CallState::Disconnected) {
        slot.earlyMedia = earlyMedia;
        reportState(callId, next, status, statusText);
    }
    const bool settled = state == LinphoneCallStateStreamsRunning || state == LinphoneCallStatePaused
                         || state == LinphoneCallStatePausedByRemote;
    // Any call settling may free the sound device another call's resume waits for.
    if (settled)
        applyWantedHolds();
    // Comes after reportState: on the first StreamsRunning the slot has just become Confirmed, so
    // the call's event is posted ahead of its media event. An update that leaves the media as they
    // were posts nothing.
    if (media != MediaStatus::None && media != slot.media && slot.state == CallState::Confirmed)
        relayMedia(callId, media);
    engine.keepBusy();
}

void LinphoneEngine::Stack::reportState(int callId, CallState next, int status, const QString &statusText)
{
    // Called by onCallState for what the library reports and by ring() for a change the library
    // does not report. The new state goes into the slot first, because readCallInfo below copies
    // it from there.
    CallSlot &slot = calls[callId];
    slot.state = next;
    // Kept so that onCallState can tell a new provisional response from a repeated one.
    if (next == CallState::Early)
        slot.earlyStatus = status;
    // A record left from an older call of the same id is not this call's.
    if (slot.data) {
        std::lock_guard lock(slot.data->lock);
        if (slot.data->callId != -1 && slot.data->callId != callId)
            slot.data.reset();
    }
    // Incoming calls arrive without a record, so they get one at their first report.
    if (!slot.data)
        slot.data = std::make_shared<CallData>(callId);

    // A snapshot for the event: later changes to the slot do not reach it while it waits in the
    // queue.
    auto info = std::make_shared<CallInfo>(readCallInfo(callId));
    info->lastStatus = status;
    info->lastStatusText = statusText;
    // The library tells a cancelled call like one hung up after the answer.
    if (next == CallState::Disconnected && slot.cancelled && !slot.connectedSince.isValid())
        std::tie(info->lastStatus, info->lastStatusText) = std::pair(487, QStringLiteral("Request Terminated"));
    {
        // The record is shared with other holders, hence the lock. The block ends before the timer
        // methods are called, since they take the same lock themselves.
        std::lock_guard lock(slot.data->lock);
        slot.data->callId = callId;
        // Read at confirmation, when the encryption has been agreed with the peer.
        if (next == CallState::Confirmed)
            slot.data->mediaSecure = mediaEncrypted(slot.call);
    }
    // Confirmed is reported once per call, so holding and resuming do not extend the time allowed.
    if (next == CallState::Confirmed && engine.maximumCallDuration_ > 0)
        armHangupTimer(callId);
    // A call that replaces one with an id is announced with both ids, the old one first. If
    // callIdOf did not know the replaced call, its -1 leads to the ordinary announcement. Either
    // way the state event below follows.
    if (next == CallState::Incoming && slot.replacedCallId >= 0)
        post({UM_ON_CALL_REPLACED, slot.replacedCallId, callId, info, slot.data, {}});
    else if (next == CallState::Incoming)
        postIncomingCall(callId, info);
    // Copied before the slot lets go of it, because the final event still has to carry the record.
    // The slot's own pointer is reset last: cancelHangupTimer writes through it.
    std::shared_ptr<CallData> data = slot.data;
    if (next == CallState::Disconnected) {
        mixedCalls.removeAll(callId);  // the library lets it go by itself
        cancelHangupTimer(callId);
        finishRecording(callId);
        slot.data.reset();  // detached: the event keeps it until handled
    }
    post({UM_ON_CALL_STATE, 0, 0, info, data, {}});
}

void LinphoneEngine::Stack::relayMedia(int callId, MediaStatus media)
{
    CallSlot &slot = calls[callId];
    slot.media = media;
    if (slot.data) {
        std::lock_guard lock(slot.data->lock);
        // -1 means the connected time is still running, which a remote hold does not stop.
        // Otherwise the seconds so far are stored: 61500 ms give 62, 61499 ms give 61. The clock
        // is valid here because onCallState relays media for confirmed calls.
        const bool running = media == MediaStatus::Active || media == MediaStatus::RemoteHold;
        // Rounded to whole seconds, half a second and more upwards.
        slot.data->connectedSeconds = running ? -1 : int((slot.connectedSince.elapsed() + 500) / 1000);
    }
    post({UM_ON_CALL_MEDIA_STATE, 0, 0, std::make_shared<CallInfo>(readCallInfo(callId)), slot.data, {}});
}

void LinphoneEngine::Stack::armHangupTimer(int callId)
{
    CallSlot &slot = calls[callId];
    // Removes an earlier timer first, so that arming twice cannot leave two of them running for
    // one call.
    cancelHangupTimer(callId);
    // Has no parent: the slot owns it, and cancelHangupTimer deletes it.
    slot.hangupTimer = new QTimer;
    slot.hangupTimer->setSingleShot(true);
    QObject::connect(slot.hangupTimer, &QTimer::timeout, &engine, [this, callId] { hangUpForDuration(callId); });
    slot.hangupTimer->start(engine.maximumCallDuration_ * 1000);
    // Needs a record in the slot, which reportState has made sure of. The record shows the call's
    // id while a timer runs and -1 otherwise.
    std::lock_guard lock(slot.data->lock);
    slot.data->hangupTimer = callId;
}

void LinphoneEngine::Stack::cancelHangupTimer(int callId)
{
    CallSlot &slot = calls[callId];
    if (slot.hangupTimer) {
        // hangUpForDuration comes here from the timer's own timeout signal, where deleting it at
        // once would destroy the object that is still sending.
        slot.hangupTimer->deleteLater();
        slot.hangupTimer = nullptr;
    }
    if (slot.data) {
        std::lock_guard lock(slot.data->lock);
        slot.data->hangupTimer = -1;
    }
}

void LinphoneEngine::Stack::hangUpForDuration(int callId)
{
    Log::write(3, "global", QStringLiteral("Duration (%1 seconds) has been exceeded for call %2, disconnecting the call")
                                .arg(engine.maximumCallDuration_).arg(callId));
    cancelHangupTimer(callId);
    // A status other than 0 makes hangUp hand the phrase to the library along with the hangup.
    engine.hangUp(callId, 200, QStringLiteral("Call duration exceeded"));
}

bool LinphoneEngine::isCallableUri(const QString &uri) const
{
    LinphoneAddress *address = linphone_factory_create_address(linphone_factory_get(), uri.toUtf8().constData());
    if (!address)
        return false;
    // Parsing alone is not enough: the scheme has to be sip or sips. It is copied out before the
    // address is released. The factory needs no core, so this works without a stack too.
    const QString scheme = fromLibrary(linphone_address_get_scheme(address));
    linphone_address_unref(address);
    return scheme == QLatin1String("sip") || scheme == QLatin1String("sips");
}

QList<int> LinphoneEngine::calls() const
{
    QList<int> ids;
    if (!stack_)
        return ids;
    // A call is listed until it is released, so one that has just ended can still appear.
    for (int id = 0; id < kMaxCalls; ++id) {
        if (stack_->calls[id].call)
            ids << id;
    }
    return ids;
}

std::optional<CallInfo> LinphoneEngine::callInfo(int callId) const
{
    // The range is tested before the slot is touched. ring, answer and hangUp rely on this test
    // before they use a slot.
    if (!stack_ || callId < 0 || callId >= kMaxCalls || !stack_->calls[callId].call)
        return std::nullopt;
    return stack_->readCallInfo(callId);
}

std::shared_ptr<CallData> LinphoneEngine::callData(int callId) const
{
    // Does not ask whether a call is there; the record may be null, as it is once a call has
    // ended.
    if (!stack_ || callId < 0 || callId >= kMaxCalls)
        return nullptr;
    return stack_->calls[callId].data;
}

// Unlike in addAccount, status must not be null: it is written before anything else is looked at.
int LinphoneEngine::makeCall(int accountId, const QByteArray &uri, bool hideCallerId, std::shared_ptr<CallData> data,
                        int *status)
{
    *status = 0;
    LinphoneAccount *account = stack_ ? stack_->account(accountId) : nullptr;
    if (!account) {
        *status = StackStatus::AccountNotFound;
        return -1;
    }
    LinphoneAddress *target = linphone_factory_create_address(linphone_factory_get(), uri.constData());
    if (!target) {
        *status = StackStatus::InvalidUri;
        return -1;
    }
    LinphoneCallParams *params = linphone_core_create_call_params(stack_->core, nullptr);
    linphone_call_params_enable_video(params, FALSE);
    // Without a proxy configuration the library would place the call from its default account,
    // whatever accountId says.
    if (LinphoneProxyConfig *proxy = stack_->proxyOf(account))
        linphone_call_params_set_proxy_config(params, proxy);
    stack_->applyMediaEncryption(params, accountId);
    // Privacy: id, and the anonymous From of RFC 3323.
    if (hideCallerId)
        linphone_call_params_set_privacy(params, LinphonePrivacyId);
    stack_->giveRecordingFile(params);

    // The library reports the first states from within the invite, and onCallState adopts the call
    // there. The record has to lie ready before that, for adoptCall to pick up.
    stack_->outgoingCallData = std::move(data);
    LinphoneCall *call = linphone_core_invite_address_with_params(stack_->core, target, params);
    // If the invite failed before any state was reported, the record is still here. Left in place,
    // it would go to the next call adopted, perhaps an incoming one.
    stack_->outgoingCallData.reset();
    linphone_call_params_unref(params);
    linphone_address_unref(target);
    // The id was given during the invite. It is -1 if the library made no call or no slot was
    // free, and both are told as InvalidRequestUri.
    const int callId = call ? stack_->callIdOf(call) : -1;
    if (callId < 0)
        *status = StackStatus::InvalidRequestUri;
    keepBusy();
    return callId;
}

bool LinphoneEngine::ring(int callId)
{
    if (!callInfo(callId))
        return false;
    // The slot's state is tested below so that ringing a second time does not report Early again.
    Stack::CallSlot &slot = stack_->calls[callId];
    linphone_call_notify_ringing(slot.call);
    // The library stays in its incoming state; for us the call is early now.
    if (slot.state == CallState::Incoming)
        stack_->reportState(callId, CallState::Early, 180, SipReasonPhrase(180));
    keepBusy();
    return true;
}

bool LinphoneEngine::answer(int callId)
{
    if (!callInfo(callId))
        return false;
    keepBusy();
    LinphoneCall *call = stack_->calls[callId].call;
    // Derived from the call, so the parameters start from what the caller offered; encryption and
    // recording are then set on top before the answer goes out.
    LinphoneCallParams *params = linphone_core_create_call_params(stack_->core, call);
    stack_->applyMediaEncryption(params, stack_->accountIdOfCall(call));
    stack_->giveRecordingFile(params);
    const bool accepted = linphone_call_accept_with_params(call, params) == 0;
    linphone_call_params_unref(params);
    return accepted;
}

bool LinphoneEngine::hangUp(int callId, int statusCode, const QString &reason)
{
    const std::optional<CallInfo> info = callInfo(callId);
    if (!info)
        return false;
    // An unanswered incoming call cannot be hung up, it has to be refused with a failure code. A
    // statusCode of 0 or 200 therefore becomes 603, while 486 stays 486.
    if (info->role == CallRole::Callee && (info->state == CallState::Incoming || info->state == CallState::Early))
        return refuse(callId, statusCode >= 300 ? statusCode : 603, reason);
    keepBusy();
    LinphoneCall *call = stack_->calls[callId].call;
    // Marked before the library is asked to end the call, because the end may be reported from
    // within that request. reportState then turns the status into 487.
    if (info->role == CallRole::Caller && (info->state == CallState::Calling || info->state == CallState::Early))
        stack_->calls[callId].cancelled = true;  // the library sends CANCEL
    LinphoneErrorInfo *error = linphone_error_info_new();
    const QByteArray phrase = reason.toUtf8();
    linphone_error_info_set(error, "SIP", LinphoneReasonUnknown, statusCode, phrase.isEmpty() ? nullptr : phrase.constData(),
                            nullptr);
    int result;
    // 0 is a plain hangup without a stated cause. Any other code goes to the library in error,
    // together with the phrase if there is one.
    if (statusCode == 0) {
        result = linphone_call_terminate(call);
    } else {
        result = linphone_call_terminate_with_error_info(call, error);
    }
    linphone_error_info_unref(error);
    return result == 0;
}

void LinphoneEngine::Stack::post(EngineEvent event)
{
    // The event is moved on, not copied. While it waits it keeps its CallInfo and CallData alive,
    // even if the slot has been emptied meanwhile.
    engine.events_.post(std::move(event));
}
