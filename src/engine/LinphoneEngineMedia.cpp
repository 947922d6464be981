// Media of LinphoneEngine beyond the calls themselves: sounds, call recording,
// levels and hold.

#include "app/Log.h"
#include "engine/LinphoneStack.h"
#include "engine/WindowMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// Below this a level reads as silence.
constexpr double kSilenceDb = -90.0;
// The span of the level readings shown from 0 to 100.
constexpr double kLevelSpanDb = 60.0;

float decibelsOf(double gain)
{
    return float(gain > std::pow(10.0, kSilenceDb / 20) ? 20 * std::log10(gain) : kSilenceDb);
}

int percentOf(float dbm0)
{
    if (!std::isfinite(dbm0))
        return 0;
    return std::clamp(int(std::lround((dbm0 + kLevelSpanDb) * 100 / kLevelSpanDb)), 0, 100);
}

// Readings of a call's streams are safe only while they run.
bool streamsRun(LinphoneCall *call)
{
    const LinphoneCallState state = linphone_call_get_state(call);
    return state == LinphoneCallStateStreamsRunning || state == LinphoneCallStatePausedByRemote;
}

// The library's recorder writes lengths into the WAV header that count more
// than the file holds; players that trust them read past the end.
void correctWavLengths(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    const qint64 size = file.size();
    const QByteArray head = file.read(12);
    if (size > UINT32_MAX || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return;
    const auto writeLength = [&file](qint64 at, qint64 length) {
        const quint32 value = qToLittleEndian(quint32(length));
        return file.seek(at) && file.write(reinterpret_cast<const char *>(&value), 4) == 4;
    };
    writeLength(4, size - 8);
    // Chunks follow one another: an id, a length, the contents.
    for (qint64 at = 12; at + 8 <= size;) {
        file.seek(at);
        const QByteArray chunk = file.read(8);
        if (chunk.startsWith("data")) {
            writeLength(at + 4, size - at - 8);
            return;
        }
        at += 8 + qFromLittleEndian<quint32>(chunk.constData() + 4);
    }
}

}  // namespace

void LinphoneEngine::Stack::onPlayerEof(LinphonePlayer *player)
{
    auto *stack = static_cast<Stack *>(linphone_player_cbs_get_user_data(linphone_player_get_current_callbacks(player)));
    if (stack)
        stack->onSoundEnd(player);
}

bool LinphoneEngine::playSound(const QString &filePath, bool onRingDevice, double level, bool repeat)
{
    stopSound();
    if (!stack_ || filePath.isEmpty())
        return false;
    LinphoneCore *core = stack_->core;
    QByteArray device;
    if (onRingDevice)
        device = linphone_core_get_ringer_device(core);
    else if (const LinphoneAudioDevice *output = linphone_core_get_default_output_audio_device(core))
        device = linphone_audio_device_get_id(output);
    LinphonePlayer *player =
        linphone_core_create_local_player(core, device.isEmpty() ? nullptr : device.constData(), nullptr, nullptr);
    if (!player)
        return false;
    LinphonePlayerCbs *callbacks = linphone_factory_create_player_cbs(linphone_factory_get());
    linphone_player_cbs_set_user_data(callbacks, stack_.get());
    linphone_player_cbs_set_eof_reached(callbacks, Stack::onPlayerEof);
    linphone_player_add_callbacks(player, callbacks);
    linphone_player_cbs_unref(callbacks);
    stack_->soundPlayer = player;
    stack_->soundRepeats = repeat;
    stack_->soundFile = filePath;
    stack_->soundOnRingDevice = onRingDevice;
    stack_->soundLevel = level;
    if (linphone_player_open(player, QFile::encodeName(filePath).constData()) != 0
        || linphone_player_start(player) != 0) {
        Log::write(5, "global", QStringLiteral("Cannot play %1").arg(filePath));
        stopSound();
        return false;
    }
    // The sound server's stream volume is cubic.
    linphone_player_set_volume_gain(player, float(std::cbrt(std::clamp(level, 0.0, 1.0))));
    keepBusy();
    return true;
}

void LinphoneEngine::stopSound()
{
    if (!stack_ || !stack_->soundPlayer)
        return;
    LinphonePlayer *player = std::exchange(stack_->soundPlayer, nullptr);
    linphone_player_close(player);
    linphone_player_unref(player);
}

bool LinphoneEngine::isPlayingSound() const
{
    return stack_ && stack_->soundPlayer;
}

// The end of the file is reported from inside the player: it is restarted
// or freed afterwards, and only if it is still the sound that plays.
void LinphoneEngine::Stack::onSoundEnd(LinphonePlayer *player)
{
    QMetaObject::invokeMethod(
        &engine,
        [engine = &engine, player] {
            Stack *stack = engine->stack_.get();
            if (!stack || stack->soundPlayer != player)
                return;
            if (stack->soundRepeats && linphone_player_seek(player, 0) == 0 && linphone_player_start(player) == 0)
                return;
            engine->stopSound();
        },
        Qt::QueuedConnection);
}

void LinphoneEngine::Stack::giveRecordingFile(LinphoneCallParams *params)
{
    const QString file = QDir(engine.libraryFolder_).filePath(QStringLiteral("recording-%1.wav").arg(nextRecordingFile++));
    QFile::remove(file);  // a leftover of an earlier run would be appended to
    linphone_call_params_set_record_file(params, QFile::encodeName(file).constData());
}

bool LinphoneEngine::startRecording(int callId, const QString &wavPath)
{
    const std::optional<CallInfo> info = callInfo(callId);
    if (!info || info->state != CallState::Confirmed || wavPath.isEmpty() || QFileInfo::exists(wavPath))
        return false;
    Stack::CallSlot &slot = stack_->calls[callId];
    if (!slot.recordingTarget.isEmpty() || !linphone_call_params_get_record_file(linphone_call_get_params(slot.call)))
        return false;
    linphone_call_start_recording(slot.call);
    slot.recordingTarget = wavPath;
    if (slot.data) {
        std::lock_guard lock(slot.data->lock);
        slot.data->recorderId = callId;
    }
    return true;
}

bool LinphoneEngine::stopRecording(int callId)
{
    if (!isRecording(callId))
        return false;
    linphone_call_stop_recording(stack_->calls[callId].call);
    stack_->finishRecording(callId);
    return true;
}

bool LinphoneEngine::isRecording(int callId) const
{
    return callInfo(callId) && !stack_->calls[callId].recordingTarget.isEmpty();
}

// The library's file moves to where it was asked for; the next recording of
// the call then starts a fresh file instead of appending.
void LinphoneEngine::Stack::finishRecording(int callId)
{
    CallSlot &slot = calls[callId];
    const QString target = std::exchange(slot.recordingTarget, QString());
    if (target.isEmpty())
        return;
    if (slot.data) {
        std::lock_guard lock(slot.data->lock);
        slot.data->recorderId = -1;
    }
    const QString file = QFile::decodeName(linphone_call_params_get_record_file(linphone_call_get_params(slot.call)));
    if (!QFile::exists(file) || QFileInfo::exists(target) || !QFile::rename(file, target)) {
        Log::write(1, "global", QStringLiteral("Recording of call %1 could not be saved as %2").arg(callId).arg(target));
        return;
    }
    correctWavLengths(target);
    EngineEvent event{UM_ON_RECORDING_DONE, callId, 0, nullptr, slot.data, target};
    post(std::move(event));
}

void LinphoneEngine::setPlaybackGain(double gain)
{
    if (stack_)
        linphone_core_set_playback_gain_db(stack_->core, decibelsOf(gain));
}

void LinphoneEngine::setMicrophoneGain(double gain)
{
    microphoneGain_ = gain;
    applyMicrophoneGain();
}

// In-band tones go out alone: the microphone is silent while they play.
void LinphoneEngine::applyMicrophoneGain()
{
    if (stack_)
        linphone_core_set_mic_gain_db(stack_->core, decibelsOf(microphoneSilenced_ ? 0.0 : microphoneGain_));
}

bool LinphoneEngine::setCaptureDeviceVolume(int percent)
{
    bool set = false;
    for (const int id : calls()) {
        LinphoneCall *call = stack_->calls[id].call;
        if (!streamsRun(call))
            continue;
        linphone_call_set_microphone_volume_gain(call, float(std::clamp(percent, 0, 100)) / 100);
        set = set || linphone_call_get_microphone_volume_gain(call) >= 0;
    }
    return set;
}

std::optional<std::pair<int, int>> LinphoneEngine::signalLevels() const
{
    std::optional<std::pair<int, int>> levels;
    for (const int id : calls()) {
        LinphoneCall *call = stack_->calls[id].call;
        if (!streamsRun(call))
            continue;
        const int microphone = percentOf(linphone_call_get_record_volume(call));
        const int speaker = percentOf(linphone_call_get_play_volume(call));
        levels = std::pair(std::max(microphone, levels ? levels->first : 0), std::max(speaker, levels ? levels->second : 0));
    }
    return levels;
}

bool LinphoneEngine::setHold(int callId, bool hold)
{
    if (!callInfo(callId))
        return false;
    keepBusy();
    return stack_->setHold(callId, hold);
}

bool LinphoneEngine::Stack::setHold(int callId, bool hold)
{
    CallSlot &slot = calls[callId];
    const LinphoneCallState state = linphone_call_get_state(slot.call);
    // A call cannot be held in a conference; one that is leaving it is held
    // once it has left. (A call that left keeps naming the conference.)
    const bool inConference = mixedCalls.contains(callId);
    const bool running = state == LinphoneCallStateStreamsRunning || state == LinphoneCallStatePausedByRemote;
    // The library refuses a resume while another call's re-INVITE holds the
    // sound device (a conference being rebuilt, say): it waits for that.
    const bool deviceBusy = !hold && linphone_core_sound_resources_locked(core);
    if (!inConference && !deviceBusy && (hold ? running : state == LinphoneCallStatePaused)) {
        slot.wantedHold.reset();
        if ((hold ? linphone_call_pause(slot.call) : linphone_call_resume(slot.call)) == 0)
            return true;
        // Refused for now (another transaction of the call under way): tried
        // again once a call settles, rather than lost.
        Log::write(2, "global",
                   QStringLiteral("Call %1: %2 refused for now").arg(callId).arg(hold ? "hold" : "resume"));
        slot.wantedHold = hold;
        return true;
    }
    const bool settled = running || state == LinphoneCallStatePaused;
    if (!settled || inConference || deviceBusy)
        slot.wantedHold = hold;  // a re-INVITE is under way
    else
        slot.wantedHold.reset();  // already as wanted
    return true;
}

void LinphoneEngine::Stack::applyWantedHolds()
{
    // Not from inside the library's report: the ACK of the last re-INVITE
    // goes out after it, and must go before the next one.
    QTimer::singleShot(0, &engine, [this] {
        for (int id = 0; id < kMaxCalls; ++id) {
            CallSlot &slot = calls[id];
            if (!slot.call || !slot.wantedHold || mixedCalls.contains(id))
                continue;
            const LinphoneCallState state = linphone_call_get_state(slot.call);
            if (state == LinphoneCallStateStreamsRunning || state == LinphoneCallStatePaused
                || state == LinphoneCallStatePausedByRemote)
                setHold(id, *std::exchange(slot.wantedHold, std::nullopt));
        }
    });
}
