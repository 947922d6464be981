// Conference and transfers of LinphoneEngine: the calls mixed by the library's
// local conference, REFER sent and received.

#include "app/Log.h"
#include "calls/ErrorText.h"
#include "engine/LinphoneStack.h"
#include "engine/WindowMessage.h"

#include <algorithm>

namespace {

// A transfer's progress as the far end's NOTIFY told it, in the terms of SIP.
std::pair<int, QString> transferStatusOf(LinphoneCallState state)
{
    switch (state) {
    case LinphoneCallStateOutgoingInit:
    case LinphoneCallStateOutgoingProgress:
        return {100, QStringLiteral("Trying")};
    case LinphoneCallStateOutgoingRinging:
    case LinphoneCallStateOutgoingEarlyMedia:
        return {180, QStringLiteral("Ringing")};
    case LinphoneCallStateConnected:
    case LinphoneCallStateStreamsRunning:
        return {200, QStringLiteral("OK")};
    case LinphoneCallStateError:
        return {603, QStringLiteral("Decline")};
    default:
        return {0, QString()};
    }
}

}  // namespace

void LinphoneEngine::Stack::onTransferStateChanged(LinphoneCore *core, LinphoneCall *call, LinphoneCallState state)
{
    LinphoneEngine::Stack *stack = LinphoneEngine::Stack::of(core);
    const int callId = stack ? stack->callIdOf(call) : -1;
    const auto [code, text] = transferStatusOf(state);
    if (callId < 0 || code == 0 || code == stack->calls[callId].transferStatus)
        return;
    stack->calls[callId].transferStatus = code;
    stack->post({UM_ON_CALL_TRANSFER_STATUS, callId, code, nullptr, stack->calls[callId].data, text});
}

void LinphoneEngine::Stack::onReferred(int callId)
{
    const QString target = fromLibrary(linphone_call_get_refer_to(calls[callId].call));
    post({UM_ON_CALL_REFER, callId, 0, std::make_shared<CallInfo>(readCallInfo(callId)), calls[callId].data, target});
}

bool LinphoneEngine::transfer(int callId, const QByteArray &uri)
{
    if (!callInfo(callId))
        return false;
    LinphoneAddress *target = linphone_factory_create_address(linphone_factory_get(), uri.constData());
    if (!target)
        return false;
    keepBusy();
    stack_->calls[callId].transferStatus = 0;
    const bool sent = linphone_call_transfer_to(stack_->calls[callId].call, target) == 0;
    linphone_address_unref(target);
    return sent;
}

bool LinphoneEngine::transferToCall(int callId, int targetCallId)
{
    if (!callInfo(callId) || !callInfo(targetCallId) || callId == targetCallId)
        return false;
    keepBusy();
    stack_->calls[callId].transferStatus = 0;
    return linphone_call_transfer_to_another(stack_->calls[callId].call, stack_->calls[targetCallId].call) == 0;
}

void LinphoneEngine::refuseTransfer(int callId)
{
    if (!callInfo(callId))
        return;
    keepBusy();
    Log::write(3, "global", QStringLiteral("Transfer request of call %1 not followed").arg(callId));
    stack_->calls[callId].transferRefused = true;
    // The library has accepted the REFER and starts the new call by itself.
    for (int id = 0; id < kMaxCalls; ++id)
        stack_->endRefusedTransfer(id);
}

void LinphoneEngine::Stack::endRefusedTransfer(int callId)
{
    LinphoneCall *call = calls[callId].call;
    LinphoneCall *transferer = call ? linphone_call_get_transferer_call(call) : nullptr;
    const int transfererId = transferer ? callIdOf(transferer) : -1;
    if (transfererId < 0 || !calls[transfererId].transferRefused)
        return;
    // Not from inside the library's report of the new call.
    QTimer::singleShot(0, &engine, [this, callId, call, transferer, transfererId] {
        if (calls[callId].call == call)
            linphone_call_terminate(call);
        // The library holds the referred call for the new one: it comes back,
        // now or once that hold has settled.
        if (calls[transfererId].call == transferer) {
            if (linphone_call_get_state(transferer) == LinphoneCallStatePaused)
                setHold(transfererId, false);
            else
                calls[transfererId].wantedHold = false;
        }
    });
}

// The library mixes the calls of one local conference. A call that leaves it
// keeps the conference's identity and would join it again when resumed, so
// the conference is built anew from those that stay.
bool LinphoneEngine::setMixedCalls(QList<int> callIds)
{
    if (!stack_)
        return false;
    callIds.erase(std::remove_if(callIds.begin(), callIds.end(), [this](int id) { return !callInfo(id); }),
                  callIds.end());
    if (callIds.size() < 2)
        callIds.clear();  // one call alone is a plain call
    // The library cannot let a call of an account without contact address
    // (the serverless local account) leave a conference again, not even by
    // hanging up: it crashes. Such calls are never mixed.
    if (!std::all_of(callIds.begin(), callIds.end(), [this](int id) { return stack_->canLeaveConference(id); })) {
        Log::write(3, "global", QStringLiteral("Calls of an unregistered account are not mixed"));
        callIds.clear();
    }
    keepBusy();
    QList<int> &mixed = stack_->mixedCalls;
    const bool someLeave = std::any_of(mixed.begin(), mixed.end(), [&callIds](int id) { return !callIds.contains(id); });
    if (someLeave)
        stack_->endConference();
    if (mixed.size() < 2 && stack_->conference) {
        // A conference of two dissolves by itself when one leaves: a new one starts.
        linphone_conference_unref(std::exchange(stack_->conference, nullptr));
        mixed.clear();
    }
    bool allJoined = true;
    for (int id : callIds) {
        if (mixed.contains(id))
            continue;
        if (!stack_->conference && !stack_->createConference())
            return false;
        // The library's return value does not tell success here (it gives 1 for
        // a call it took): the call's conference does.
        LinphoneCall *call = stack_->calls[id].call;
        stack_->calls[id].wantedHold.reset();
        linphone_conference_add_participant(stack_->conference, call);
        if (linphone_call_get_conference(call) != stack_->conference) {
            Log::write(1, "global", QStringLiteral("Call %1 cannot join the conference").arg(id));
            allJoined = false;
            continue;
        }
        mixed << id;
    }
    return allJoined;
}

bool LinphoneEngine::isMixed(int callId) const
{
    return stack_ && stack_->mixedCalls.contains(callId);
}

bool LinphoneEngine::Stack::createConference()
{
    LinphoneConferenceParams *params = linphone_core_create_conference_params(core);
    linphone_conference_params_enable_local_participant(params, TRUE);
    linphone_conference_params_enable_video(params, FALSE);
    conference = linphone_core_create_conference_with_params(core, params);
    linphone_conference_params_unref(params);
    if (!conference)
        return false;
    linphone_conference_ref(conference);
    // The library names its conference after the registered account; without
    // one it has no address and cannot take members out of it again.
    if (LinphoneAddress *address = linphone_core_create_primary_contact_parsed(core)) {
        linphone_address_set_username(address, "conference");
        linphone_conference_set_conference_address(conference, address);
        linphone_address_unref(address);
    }
    return true;
}

// Taking a member out of the conference reads the contact address of the
// call's account, which only a registration gives it.
bool LinphoneEngine::Stack::canLeaveConference(int callId) const
{
    LinphoneCall *call = calls[callId].call;
    const LinphoneProxyConfig *proxy = call ? linphone_call_params_get_proxy_config(linphone_call_get_params(call)) : nullptr;
    return !proxy || linphone_proxy_config_get_contact(proxy);
}

void LinphoneEngine::Stack::endConference()
{
    if (!conference)
        return;
    // Each member leaves on hold; the last two dissolve the conference, and
    // the one left over becomes a plain call, held here like the others.
    for (int id : std::exchange(mixedCalls, {})) {
        LinphoneCall *call = calls[id].call;
        if (!call || linphone_call_get_state(call) == LinphoneCallStateEnd)
            continue;
        if (linphone_call_get_conference(call) == conference) {
            if (LinphoneParticipant *participant =
                    linphone_conference_find_participant(conference, linphone_call_get_remote_address(call)))
                linphone_conference_remove_participant_2(conference, participant);
        }
        // The library holds the calls it takes out, except the last one,
        // which the conference of two leaves as a plain call.
        setHold(id, true);
    }
    linphone_conference_unref(conference);
    conference = nullptr;
}
