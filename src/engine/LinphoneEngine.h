/*
 * Puts the SipEngine interface on one liblinphone stack: requests come in as method calls that
 * name accounts and calls by small integers, and what the library reports goes out as events
 * through the EventQueue. The library's objects sit in Stack, and the lookups by id test stack_
 * first, so without a stack they give an empty result. Account ids count up, while a call's id is
 * its slot number and goes to another call once the library has released the first. Timers drive
 * the periodic work, and requests such as addAccount and makeCall finish with keepBusy.
 */
#pragma once

#include "engine/SipEngine.h"
#include "engine/TransportWaker.h"

#include <QDeadlineTimer>
#include <QTimer>

class EventQueue;

// SipEngine on liblinphone: the module's engine. libraryFolder holds what
// the library writes (its log lines go to the program's log).
class LinphoneEngine final : public SipEngine {
public:
    LinphoneEngine(EventQueue &events, QString libraryFolder, QObject *parent = nullptr);
    ~LinphoneEngine() override;

    bool start(const EngineConfig &config) override;
    void setMaximumCallDuration(int seconds) override;
    void stop() override;
    bool isRunning() const override;
    Transports transports() const override;
    QString localAddress() const override;
    QStringList codecIds() const override;
    QStringList enabledCodecIds() const override;
    void setCodecPriorities(const std::vector<std::pair<QString, int>> &priorities) override;
    std::vector<AudioDevice> audioDevices() const override;
    void selectAudioDevices(const SelectedDevices &devices, const SoundServerDefaults &system) override;
    void reloadAudioDevices() override;
    QString currentCaptureDevice() const override;
    QString currentPlaybackDevice() const override;
    QString currentRingDevice() const override;
    int addAccount(const AccountConfig &account, bool makeDefault, int *status = nullptr) override;
    void removeAccount(int accountId) override;
    bool isAccountValid(int accountId) const override;
    AccountInfo accountInfo(int accountId) const override;
    void setOwnPresence(PresenceActivity activity, const QString &note) override;
    bool subscribePresence(int key, const QByteArray &uri) override;
    void unsubscribePresence(int key) override;
    void unsubscribeAllPresence() override;
    bool isCallableUri(const QString &uri) const override;
    QList<int> calls() const override;
    std::optional<CallInfo> callInfo(int callId) const override;
    std::shared_ptr<CallData> callData(int callId) const override;
    int makeCall(int accountId, const QByteArray &uri, bool hideCallerId, std::shared_ptr<CallData> data, int *status) override;
    bool ring(int callId) override;
    bool answer(int callId) override;
    bool hangUp(int callId, int statusCode = 0, const QString &reason = {}) override;
    bool refuse(int callId, int statusCode, const QString &reason = {}) override;
    bool setHold(int callId, bool hold) override;
    bool setMixedCalls(QList<int> callIds) override;
    bool isMixed(int callId) const override;
    bool transfer(int callId, const QByteArray &uri) override;
    bool transferToCall(int callId, int targetCallId) override;
    void refuseTransfer(int callId) override;
    DtmfSent sendDtmf(int callId, const QString &digits, DtmfMethod method) override;
    void playDtmfTones(const QString &digits) override;
    bool playSound(const QString &filePath, bool onRingDevice, double level, bool repeat) override;
    void stopSound() override;
    bool isPlayingSound() const override;
    bool startRecording(int callId, const QString &wavPath) override;
    bool stopRecording(int callId) override;
    bool isRecording(int callId) const override;
    void setPlaybackGain(double gain) override;
    void setMicrophoneGain(double gain) override;
    bool setCaptureDeviceVolume(int percent) override;
    std::optional<std::pair<int, int>> signalLevels() const override;

private:
    // Declared here without its members, which keeps the library's types out of this header. The
    // destructor has to be defined where Stack is complete, or unique_ptr could not delete it.
    struct Stack;
    friend struct Stack;

    void iterate();
    static constexpr int kBusySpellMs = 3000;
    void keepBusy(int ms = kBusySpellMs);
    void feedDigits();
    void applyMicrophoneGain();

    // Held by reference: the queue has to outlive the engine, because Stack::post goes through it.
    EventQueue &events_;
    QString libraryFolder_;
    // Null stands for no stack: addAccount then fails with InvalidOperation, and calls() returns
    // an empty list.
    std::unique_ptr<Stack> stack_;
    QTimer iterateTimer_;
    QTimer trimTimer_;
    TransportWaker waker_;
    QDeadlineTimer busyUntil_;
    // In seconds. reportState arms a call's timer when this is above 0, so 0 sets no limit; 3600
    // gives a timer of 3600000 ms.
    int maximumCallDuration_ = 0;
    QTimer digitTimer_;           // feeds queued digits and key tones while any wait
    QByteArray keyTones_;         // key tones still to play
    QDeadlineTimer keyToneEnds_;  // of the key tone playing now
    double microphoneGain_ = 1.0;
    bool microphoneSilenced_ = false;  // in-band tones are playing
};
