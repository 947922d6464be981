// DTMF of LinphoneEngine: digits into a call by telephone events, in-band tones
// or SIP INFO, key tones for the local user, and digits the peer sends.

#include "app/Log.h"
#include "engine/LinphoneStack.h"
#include "engine/WindowMessage.h"

namespace {

constexpr int kMaxDigitsPerRequest = 16;
constexpr int kKeyToneMs = 160;
constexpr int kKeyTonePauseMs = 50;
constexpr int kFeedIntervalMs = 20;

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

// The library's pace between the digits of one sequence.
int digitSpacingMs(LinphoneCore *core)
{
    return linphone_config_get_int(linphone_core_get_config(core), "net", "dtmf_delay_ms", 200);
}

}  // namespace

LinphoneEngine::DtmfSent LinphoneEngine::sendDtmf(int callId, const QString &digits, DtmfMethod method)
{
    if (!callInfo(callId) || stack_->calls[callId].media != MediaStatus::Active)
        return DtmfSent::No;
    const bool inBand = method == DtmfMethod::InBand;
    // Only the tone player has a limit per request.
    const QByteArray text = (inBand ? digits.left(kMaxDigitsPerRequest) : digits).toUtf8();
    if (text.isEmpty())
        return DtmfSent::No;
    Stack::CallSlot &slot = stack_->calls[callId];
    keepBusy();
    if (method == DtmfMethod::SipInfo) {
        for (const char digit : text) {
            if (!sendInfoDigit(stack_->core, slot.call, digit))
                return DtmfSent::No;
        }
        return DtmfSent::Yes;
    }
    slot.queuedDigits += text;
    slot.queuedInBand = inBand;
    feedDigits();
    return inBand ? DtmfSent::InBand : DtmfSent::Yes;
}

void LinphoneEngine::playDtmfTones(const QString &digits)
{
    if (!stack_)
        return;
    keyTones_ += digits.left(kMaxDigitsPerRequest).toUtf8();
    feedDigits();
}

// The library refuses a sequence while it still sends the previous one:
// what it refused stays queued and is offered again at the next tick.
void LinphoneEngine::feedDigits()
{
    if (!stack_) {
        digitTimer_.stop();
        return;
    }
    LinphoneCore *core = stack_->core;
    bool waiting = false;
    bool inBandPlaying = false;
    for (Stack::CallSlot &slot : stack_->calls) {
        if (!slot.call)
            continue;
        if (!slot.queuedDigits.isEmpty() && slot.media == MediaStatus::Active
            && linphone_call_send_dtmfs(slot.call, slot.queuedDigits.constData()) == 0) {
            if (slot.queuedInBand) {
                const QDeadlineTimer from = slot.inBandEnds.hasExpired() ? QDeadlineTimer(0) : slot.inBandEnds;
                slot.inBandEnds = QDeadlineTimer(from.remainingTime()
                                                 + (slot.queuedDigits.size() + 1) * digitSpacingMs(core));
            }
            // The library spaces the digits on its own timers.
            keepBusy(int(slot.queuedDigits.size() + 1) * digitSpacingMs(core));
            slot.queuedDigits.clear();
        }
        if (slot.media != MediaStatus::Active)
            slot.queuedDigits.clear();
        waiting = waiting || !slot.queuedDigits.isEmpty();
        inBandPlaying = inBandPlaying || !slot.inBandEnds.hasExpired() || (!slot.queuedDigits.isEmpty() && slot.queuedInBand);
    }
    if (!keyTones_.isEmpty() && keyToneEnds_.hasExpired()) {
        linphone_core_play_dtmf(core, keyTones_.front(), kKeyToneMs);
        keyTones_.remove(0, 1);
        keyToneEnds_.setRemainingTime(kKeyToneMs + kKeyTonePauseMs);
        keepBusy();
    }
    waiting = waiting || !keyTones_.isEmpty();

    if (inBandPlaying != microphoneSilenced_) {
        microphoneSilenced_ = inBandPlaying;
        applyMicrophoneGain();
    }
    if (!waiting && !inBandPlaying)
        digitTimer_.stop();
    else if (!digitTimer_.isActive())
        digitTimer_.start(kFeedIntervalMs);
}

void LinphoneEngine::Stack::onDtmfReceived(LinphoneCore *core, LinphoneCall *call, int digit)
{
    LinphoneEngine::Stack *stack = LinphoneEngine::Stack::of(core);
    if (!stack)
        return;
    const int callId = stack->callIdOf(call);
    if (callId < 0)
        return;
    Log::write(5, "global", QStringLiteral("DTMF digit %1 received in call %2").arg(QChar(digit)).arg(callId));
    stack->post({UM_ON_DTMF_DIGIT, callId, digit, nullptr, stack->calls[callId].data, {}});
}
