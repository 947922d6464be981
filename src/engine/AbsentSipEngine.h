/*
 * Fulfils the SipEngine interface with fixed answers, so code that holds an engine can call it
 * without a special case. Commands do nothing, and queries give false, -1 or an empty value. The
 * class adds no fields and no method depends on an earlier call, so the order of calls doesn't
 * matter.
 */
#pragma once

#include "engine/SipEngine.h"

// The engine while its module is not loaded, or when it could not be: no
// stack, so it answers like a stopped engine and starts nothing.
class AbsentSipEngine final : public SipEngine {
public:
    using SipEngine::SipEngine;

    bool start(const EngineConfig &) override { return false; }
    // The value is dropped, not kept for an engine that is loaded later; the same goes for the
    // other setters here.
    void setMaximumCallDuration(int) override {}
    void stop() override {}
    bool isRunning() const override { return false; }
    Transports transports() const override { return {}; }
    QString localAddress() const override { return {}; }
    QStringList codecIds() const override { return {}; }
    QStringList enabledCodecIds() const override { return {}; }
    void setCodecPriorities(const std::vector<std::pair<QString, int>> &) override {}
    std::vector<AudioDevice> audioDevices() const override { return {}; }
    void selectAudioDevices(const SelectedDevices &, const SoundServerDefaults &) override {}
    void reloadAudioDevices() override {}
    QString currentCaptureDevice() const override { return {}; }
    QString currentPlaybackDevice() const override { return {}; }
    QString currentRingDevice() const override { return {}; }
    // -1 stands for no account. The int pointer is never written, so a caller must set its
    // variable before the call if it reads it afterwards.
    int addAccount(const AccountConfig &, bool, int *) override { return -1; }
    void removeAccount(int) override {}
    bool isAccountValid(int) const override { return false; }
    // A default AccountInfo, not an error; isAccountValid is what tells that there is no such
    // account.
    AccountInfo accountInfo(int) const override { return {}; }
    void setOwnPresence(PresenceActivity, const QString &) override {}
    bool subscribePresence(int, const QByteArray &) override { return false; }
    void unsubscribePresence(int) override {}
    void unsubscribeAllPresence() override {}
    // False even for a well-formed address, as nothing can be called.
    bool isCallableUri(const QString &) const override { return false; }
    QList<int> calls() const override { return {}; }
    std::optional<CallInfo> callInfo(int) const override { return {}; }
    // A null pointer: callers must test it before use.
    std::shared_ptr<CallData> callData(int) const override { return {}; }
    // The call data handed over is released with the parameter, and the int pointer stays
    // unwritten, as in addAccount.
    int makeCall(int, const QByteArray &, bool, std::shared_ptr<CallData>, int *) override { return -1; }
    bool ring(int) override { return false; }
    bool answer(int) override { return false; }
    bool hangUp(int, int, const QString &) override { return false; }
    bool refuse(int, int, const QString &) override { return false; }
    bool setHold(int, bool) override { return false; }
    bool setMixedCalls(QList<int>) override { return false; }
    bool isMixed(int) const override { return false; }
    bool transfer(int, const QByteArray &) override { return false; }
    bool transferToCall(int, int) override { return false; }
    void refuseTransfer(int) override {}
    DtmfSent sendDtmf(int, const QString &, DtmfMethod) override { return DtmfSent::No; }
    void playDtmfTones(const QString &) override {}
    bool playSound(const QString &, bool, double, bool) override { return false; }
    void stopSound() override {}
    bool isPlayingSound() const override { return false; }
    bool startRecording(int, const QString &) override { return false; }
    bool stopRecording(int) override { return false; }
    bool isRecording(int) const override { return false; }
    void setPlaybackGain(double) override {}
    void setMicrophoneGain(double) override {}
    bool setCaptureDeviceVolume(int) override { return false; }
    // No value at all, which differs from a pair of zeros that could pass for silence.
    std::optional<std::pair<int, int>> signalLevels() const override { return {}; }
};
