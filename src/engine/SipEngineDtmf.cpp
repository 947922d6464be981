// DTMF of SipEngine: digits into a call by telephone events, in-band tones
// or SIP INFO, key tones for the local user, and digits the peer sends.

#include "app/Log.h"
#include "engine/LinphoneStack.h"
#include "engine/WindowMessage.h"

namespace {

constexpr int kMaxDigitsPerRequest = 16;
constexpr int kKeyToneMs = 160;

// The body the peers of this phone expect; the library's own INFO body
// carries a duration of its choosing.
bool sendInfoDigit(LinphoneCore *core, LinphoneCall *call, char digit)
{
    const QByteArray body = QByteArray("Signal=") + digit + "\r\nDuration=160";
    LinphoneContent *content = linphone_core_create_content(core);
    linphone_content_set_type(content, "application");
    linphone_content_set_subtype(content, "dtmf-relay");
    linphone_content_set_buffer(content, reinterpret_cast<const uint8_t *>(body.constData()), size_t(body.size()));
    LinphoneInfoMessage *info = linphone_core_create_info_message(core);
    linphone_info_message_set_content(info, content);
    const bool sent = linphone_call_send_info_message(call, info) == 0;
    linphone_info_message_unref(info);
    linphone_content_unref(content);
    return sent;
}

}  // namespace

bool SipEngine::sendDtmf(int callId, const QString &digits, DtmfMethod method)
{
    if (!callInfo(callId) || stack_->calls[callId].media != MediaStatus::Active)
        return false;
    const QByteArray text = digits.left(kMaxDigitsPerRequest).toUtf8();
    if (text.isEmpty())
        return false;
    LinphoneCall *call = stack_->calls[callId].call;
    keepBusy();
    if (method != DtmfMethod::SipInfo) {
        // The library sends telephone events when the call negotiated them,
        // in-band tones otherwise.
        return linphone_call_send_dtmfs(call, text.constData()) == 0;
    }
    for (const char digit : text) {
        if (!sendInfoDigit(stack_->core, call, digit))
            return false;
    }
    return true;
}

void SipEngine::playDtmfTone(char digit)
{
    if (!stack_)
        return;
    linphone_core_play_dtmf(stack_->core, digit, kKeyToneMs);
    keepBusy();
}

void SipEngine::Stack::onDtmfReceived(LinphoneCore *core, LinphoneCall *call, int digit)
{
    SipEngine::Stack *stack = SipEngine::Stack::of(core);
    if (!stack)
        return;
    const int callId = stack->callIdOf(call);
    if (callId < 0)
        return;
    Log::write(5, "global", QStringLiteral("DTMF digit %1 received in call %2").arg(QChar(digit)).arg(callId));
    stack->post({UM_ON_DTMF_DIGIT, callId, digit, nullptr, stack->calls[callId].data, {}});
}
