// Sounds, digits, recordings, hold and audio levels of the calls.
#include "calls/CallManager.h"

#include "app/Log.h"
#include "calls/Mp3Encoder.h"
#include "calls/MicrophoneGain.h"
#include "calls/RecordingFile.h"
#include "calls/SipAddress.h"
#include "calls/SoundTable.h"
#include "engine/EngineController.h"
#include "engine/SipEngine.h"
#include "settings/AppSettings.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

// Passes sounds, digits, recordings and audio levels on to the engine, after a check that it runs.
// A recording is entered in recordings_ under its WAV path once the engine has started it;
// stopRecording only tells the engine to stop, and recordingDone later finds the entry, starts the
// MP3 if one is wanted and removes the entry. One sound plays at a time: playSound ends the
// current one first, so even a choice without a file brings silence.
void CallManager::playSound(int number, const QString &file)
{
    const SoundChoice sound = SoundTable::choose(number, file, soundFolder_, settings_.volumeRing);
    stopSound();
    if (sound.file.isEmpty() || !isEngineRunning())
        return;
    sip().playSound(sound.file, sound.device == SoundDevice::Ring, sound.level, sound.repeats);
}

void CallManager::stopSound()
{
    if (engine_.isStarted())
        sip().stopSound();
}

void CallManager::sendDtmf(int callId, const QString &digits)
{
    if (!isEngineRunning())
        return;
    // A negative id means there is no call: nothing is sent, but the key tones can still be heard
    // when localDTMF is on.
    const SipEngine::DtmfSent sent =
        callId < 0 ? SipEngine::DtmfSent::No : sip().sendDtmf(callId, digits, dtmfMethodOf(settings_.DTMFMethod));
    // The user hears in-band tones going out; others get key tones.
    if (settings_.localDTMF && sent != SipEngine::DtmfSent::InBand)
        sip().playDtmfTones(digits);
}

bool CallManager::isRecording(int callId) const
{
    return isEngineRunning() && sip().isRecording(callId);
}

void CallManager::toggleRecording(int callId)
{
    const std::shared_ptr<CallData> data = callData(callId);
    const std::optional<CallInfo> info = callInfo(callId);
    if (!data || !info)
        return;
    if (isRecording(callId))
        stopRecording(data);
    else
        startRecording(data, *info);
}

// Used by the record button's toggle and by automatic recording, so a call that is already being
// recorded is left alone.
void CallManager::startRecording(const std::shared_ptr<CallData> &data, const CallInfo &info)
{
    if (!data || isRecording(info.id))
        return;
    RecordingFile::Call call;
    call.localTime = QDateTime::currentDateTime();
    call.remoteUser = ParseSipAddress(info.remoteInfo).user;
    call.incoming = info.role == CallRole::Callee;
    call.accountLabel = settings_.accountId != 0 ? settings_.account.label : QString();
    call.localUser = ParseSipAddress(info.localInfo).user;
    // Names already given to running recordings count as taken. A planned MP3 is made only after
    // its WAV is complete, so a look at the disk alone would not show that its name is in use.
    const auto planned = [this](const QString &path) {
        return std::any_of(recordings_.begin(), recordings_.end(), [&path](const auto &recording) {
            return recording.second.wavPath == path || recording.second.finalPath == path;
        });
    };
    const RecordingFile file = RecordingFile::plan(call, settings_.recordingPath, settings_.paths.dataDir,
                                                   settings_.recordingFormat, planned);
    if (!sip().startRecording(info.id, file.wavPath)) {
        Log::write(1, "global", QStringLiteral("Cannot record call %1 to %2").arg(info.id).arg(file.wavPath));
        return;
    }
    // Entered only after the engine has started; an entry for a failed start would have no
    // finished file to remove it.
    recordings_[file.wavPath] = file;
}

// The id comes from the shared data, and the lock is released before the engine is called. The
// entry in recordings_ stays until recordingDone.
void CallManager::stopRecording(const std::shared_ptr<CallData> &data)
{
    if (!data)
        return;
    int callId;
    {
        std::lock_guard lock(data->lock);
        callId = data->callId;
    }
    if (isEngineRunning())
        sip().stopRecording(callId);
}

void CallManager::recordingDone(const QString &wavPath)
{
    // The engine writes WAV; the MP3 is made from it once it is complete.
    const auto recording = recordings_.find(wavPath);
    if (recording == recordings_.end())
        return;
    if (recording->second.needsMp3())
        mp3Encoder_.start(recording->second.wavPath, recording->second.finalPath);
    // The iterator's entry holds the paths used above, so it is erased last. A second report for
    // the same path then finds nothing and is ignored.
    recordings_.erase(recording);
}

void CallManager::onMediaState(const CallInfo &info)
{
    windows_->checkCallTab(info.id);
    windows_->showMediaStatus(info.id, info.mediaStatus);
    if (selectedTabCallId() == info.id)
        windows_->refreshCallControls();
    // The meter is also started when just the far end holds; a hold from this side does not start
    // it.
    if (info.mediaStatus == MediaStatus::Active || info.mediaStatus == MediaStatus::RemoteHold)
        windows_->startLevelMeter();
}

void CallManager::applySpeakerLevel(int level, bool muted)
{
    // The engine takes a factor: level 50 becomes 0.5. Dividing by 100.0 keeps the fraction that
    // whole numbers would lose.
    if (isEngineRunning())
        sip().setPlaybackGain(muted ? 0.0 : level / 100.0);
}

void CallManager::applyMicrophoneLevel(int level, bool muted)
{
    if (!isEngineRunning())
        return;
    // The device volume is tried only if the microphone is not muted and software adjustment is
    // off. The result tells MicrophoneGain whether the device took the level; muting leaves the
    // device as it is and works through the gain alone.
    const bool deviceVolumeSet =
        !muted && !settings_.swLevelAdjustment
        && sip().setCaptureDeviceVolume(MicrophoneDeviceVolume(level, settings_.micAmplification));
    sip().setMicrophoneGain(MicrophoneGain(level, muted, settings_.micAmplification, deviceVolumeSet) / 100.0);
}

// No value means that the engine is stopped or has no levels to give, which differs from levels of
// zero.
std::optional<CallOperations::SignalLevels> CallManager::signalLevels() const
{
    if (!isEngineRunning())
        return std::nullopt;
    const auto levels = sip().signalLevels();
    if (!levels)
        return std::nullopt;
    return SignalLevels{levels->first, levels->second};
}
