// Incoming calls of LinphoneEngine: what the INVITE tells, handed to the window
// with the call, and the final responses that refuse a call.

#include "calls/IncomingCallPolicy.h"
#include "engine/LinphoneStack.h"
#include "engine/WindowMessage.h"

namespace {

// A null remote, or a header the INVITE lacks, is no error here; with null the result is an empty
// string and the library is not asked.
QString headerOf(const LinphoneCallParams *remote, const char *name)
{
    return remote ? fromLibrary(linphone_call_params_get_custom_header(remote, name)) : QString();
}

// Only the reason is mapped: a code outside these three, say 480, becomes Unknown, yet refuse()
// still hands the number 480 itself to the library beside it.
LinphoneReason reasonOf(int statusCode)
{
    switch (statusCode) {
    case 486:
        return LinphoneReasonBusy;
    case 487:
        return LinphoneReasonNotAnswered;
    case 603:
        return LinphoneReasonDeclined;
    default:
        return LinphoneReasonUnknown;
    }
}

}  // namespace

// Needs a call in the slot and a non-null info, since both are used unchecked. What the INVITE
// says is gathered into its own object, and the event carries it next to the call's info.
void LinphoneEngine::Stack::postIncomingCall(int callId, const std::shared_ptr<CallInfo> &info)
{
    LinphoneCall *call = calls[callId].call;
    const LinphoneCallParams *remote = linphone_call_get_remote_params(call);
    auto invite = std::make_shared<IncomingInvite>();
    invite->remoteInfo = info->remoteInfo;
    // Without a To address both local fields keep their initial values.
    if (const LinphoneAddress *to = linphone_call_get_to_address(call)) {
        invite->localUser = fromLibrary(linphone_address_get_username(to));
        invite->localHost = fromLibrary(linphone_address_get_domain(to));
    }
    invite->callIdHeader = info->callIdHeader;
    invite->autoAnswerHeader = headerOf(remote, "X-AUTOANSWER");
    invite->callInfo = headerOf(remote, "Call-Info");
    invite->diversion = headerOf(remote, "Diversion");
    invite->assertedIdentity = headerOf(remote, "P-Asserted-Identity");
    invite->remotePartyId = headerOf(remote, "Remote-Party-Id");
    // A flag turned into a count: 1 stands for video enabled, however many streams were offered.
    invite->videoStreams = remote && linphone_call_params_video_enabled(remote) ? 1 : 0;
    EngineEvent event{UM_ON_INCOMING_CALL, callId, 0, info, calls[callId].data, {}};
    event.invite = std::move(invite);
    post(std::move(event));
}

bool LinphoneEngine::refuse(int callId, int statusCode, const QString &reason)
{
    const std::optional<CallInfo> info = callInfo(callId);
    // Only a received call that is still unanswered can be refused; for one placed from here or
    // already confirmed, nothing is sent.
    if (!info || info->role != CallRole::Callee
        || (info->state != CallState::Incoming && info->state != CallState::Early))
        return false;
    keepBusy();
    // The library puts a Reason header on the response only for a sub error
    // with a reason of its own.
    const QByteArray text = reason.toUtf8();
    LinphoneErrorInfo *error = linphone_error_info_new();
    linphone_error_info_set(error, "SIP", reasonOf(statusCode), statusCode, nullptr, nullptr);
    if (!text.isEmpty()) {
        // With 486 and a text, the outer error holds 486 without the text and this inner one holds
        // 486 with it. An empty text leaves the outer error alone.
        LinphoneErrorInfo *cause = linphone_error_info_new();
        linphone_error_info_set(cause, "SIP", reasonOf(statusCode), statusCode, text.constData(), nullptr);
        linphone_error_info_set_sub_error_info(error, cause);
        linphone_error_info_unref(cause);
    }
    const bool refused = linphone_call_decline_with_error_info(stack_->calls[callId].call, error) == 0;
    linphone_error_info_unref(error);
    return refused;
}
