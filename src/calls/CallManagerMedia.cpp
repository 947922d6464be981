// Sounds, digits, recordings, hold, audio levels and event commands of the calls.
#include "calls/CallManager.h"

#include "app/Log.h"
#include "calls/Mp3Encoder.h"
#include "calls/RecordingFileName.h"
#include "calls/RunCommand.h"
#include "calls/SipAddress.h"
#include "calls/SoundTable.h"
#include "engine/EngineController.h"
#include "engine/SipEngine.h"
#include "settings/AppSettings.h"
#include "ui/MicrophoneGain.h"

#include <QDateTime>
#include <QFileInfo>

void CallManager::playSound(int number, const QString &file)
{
    const std::optional<SoundChoice> sound = SoundFor(number, file, settings_);
    stopSound();
    if (!sound || sound->file.isEmpty() || !isEngineRunning())
        return;
    sip().playSound(sound->file, sound->onRingDevice, sound->level, sound->repeat);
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
    if (settings_.localDTMF) {
        for (const QChar digit : digits)
            sip().playDtmfTone(digit.toLatin1());
    }
    if (callId >= 0)
        sip().sendDtmf(callId, digits, DtmfMethodOf(settings_.DTMFMethod));
}

bool CallManager::isRecording(int callId) const
{
    const std::shared_ptr<CallData> data = callData(callId);
    if (!data)
        return false;
    std::lock_guard lock(data->lock);
    return data->recorderId != -1;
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

void CallManager::startRecording(const std::shared_ptr<CallData> &data, const CallInfo &info)
{
    if (!data || isRecording(info.id))
        return;
    const QString label = settings_.accountId != 0 && !settings_.account.label.isEmpty()
                              ? settings_.account.label
                              : ParseSipAddress(sip().localInfo(info.id)).user;
    const QString path = RecordingFilePath(settings_.recordingPath, QDateTime::currentDateTime(),
                                           ParseSipAddress(info.remoteInfo).user, info.role == CallRole::Callee,
                                           label, settings_.recordingFormat);
    // The engine records WAV; an MP3 is made from it when the recording ends.
    const bool mp3 = !path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
    const QString wav = mp3 ? path.left(path.size() - 4) + QStringLiteral(".recording.wav") : path;
    if (!sip().startRecording(info.id, wav)) {
        Log::write(1, "global", QStringLiteral("Cannot record call %1").arg(info.id));
        return;
    }
    recordings_[info.id] = path;
}

void CallManager::stopRecording(const std::shared_ptr<CallData> &data)
{
    if (!data)
        return;
    int callId;
    {
        std::lock_guard lock(data->lock);
        callId = data->callId;
    }
    auto recording = recordings_.find(callId);
    if (recording == recordings_.end())
        return;
    const QString path = recording->second;
    recordings_.erase(recording);
    sip().stopRecording(callId);
    if (!path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        EncodeMp3InBackground(path.left(path.size() - 4) + QStringLiteral(".recording.wav"), path);
}

void CallManager::toggleHold(int callId)
{
    const std::optional<CallInfo> info = callInfo(callId);
    if (!info || info->state != CallState::Confirmed)
        return;
    const bool held = info->mediaStatus == MediaStatus::LocalHold || info->mediaStatus == MediaStatus::None;
    sip().setHold(callId, !held);
}

void CallManager::applySpeakerLevel(int level, bool muted)
{
    if (isEngineRunning())
        sip().setPlaybackGain(muted ? 0.0 : level / 100.0);
}

void CallManager::applyMicrophoneLevel(int level, bool muted)
{
    if (!isEngineRunning())
        return;
    const MicrophoneGainInput input{level, muted, settings_.swLevelAdjustment, settings_.micAmplification};
    const double gain = MicrophoneGain(input, [this](int percent) { return sip().setCaptureDeviceVolume(percent); });
    sip().setMicrophoneGain(gain / 100.0);
}

std::optional<CallOperations::SignalLevels> CallManager::signalLevels() const
{
    if (!isEngineRunning())
        return std::nullopt;
    const auto levels = sip().signalLevels();
    if (!levels)
        return std::nullopt;
    return SignalLevels{levels->first, levels->second};
}

void CallManager::runEventCommand(const QString &command, const QString &argument)
{
    if (command.trimmed().isEmpty())
        return;
    RunCommand(command, argument, &engine_.events());
}
