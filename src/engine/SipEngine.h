#pragma once

#include "engine/CallData.h"
#include "engine/CallInfo.h"
#include "engine/DeviceSelection.h"
#include "engine/DtmfMethod.h"
#include "engine/OwnPresence.h"
#include "engine/TransportWaker.h"
#include "engine/SoundServerWatcher.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QDeadlineTimer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class EventQueue;
struct AccountConfig;
struct EngineConfig;

// The SIP stack behind the program's own interface: one running stack at a
// time, accounts and calls named by small integers (-1 = none), and
// everything the stack reports turned into events on the EventQueue.
// Call it from the thread it lives in only; the stack runs there too,
// driven by a timer.
class SipEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCalls = 32;

    struct Transports {
        int udp = -1, tcp = -1, tls = -1;  // bound ports, -1 when absent
    };
    struct AccountInfo {
        bool hasRegistration = false;  // the account registers with a server
        int statusCode = 0;            // of the last registration response
        QString statusText;            // "OK", "In Progress", the response's phrase; empty when it had none
        bool registered = false;
    };

    SipEngine(EventQueue &events, QString libraryFolder, QObject *parent = nullptr);
    ~SipEngine() override;

    // Creates and starts the stack; false leaves nothing behind.
    bool start(const EngineConfig &config);
    // Confirmed calls end after this many seconds; 0 lets them run.
    void setMaximumCallDuration(int seconds);
    void stop();
    bool isRunning() const;

    Transports transports() const;
    QString localAddress() const;

    // Codec ids as "<name>/<clock rate>/<channels>", in the stack's order.
    QStringList codecIds() const;
    // Those of them that are offered in calls.
    QStringList enabledCodecIds() const;
    // Codecs with priority 0 are off; the others are offered by falling priority.
    void setCodecPriorities(const std::vector<std::pair<QString, int>> &priorities);

    std::vector<AudioDevice> audioDevices() const;
    // Indexes into audioDevices(). A default id stands for the sound server's
    // default device, found by its name in `system`; without one, the
    // library's own choice. Calls move to the new devices.
    void selectAudioDevices(const SelectedDevices &devices, const SoundServerDefaults &system);
    // Lets the library see devices that came or went since it last looked.
    void reloadAudioDevices();
    // The devices in use, by name; empty while the stack is not running.
    QString currentCaptureDevice() const;
    QString currentPlaybackDevice() const;
    QString currentRingDevice() const;

    // Accounts
    // The account's id, or -1 with the reason in status (a stack status code).
    int addAccount(const AccountConfig &account, bool makeDefault, int *status = nullptr);
    void removeAccount(int accountId);
    bool isAccountValid(int accountId) const;
    AccountInfo accountInfo(int accountId) const;
    void setOwnPresence(PresenceActivity activity, const QString &note);

    // Presence of others: one subscription per key (not 0), to a URI as
    // BuildSipUri makes it. Each report is a UM_ON_BUDDY_STATE event
    // (wParam: the key, lParam: the contact image, with kBuddyRinging when
    // the phone rings; text: the note or the status in a word).
    static constexpr int kBuddyRinging = 0x100;
    bool subscribePresence(int key, const QByteArray &uri);
    void unsubscribePresence(int key);
    void unsubscribeAllPresence();

    // Calls
    // True for an address the stack can call: it parses and is sip: or sips:.
    static bool isCallableUri(const QString &uri);
    QList<int> calls() const;
    std::optional<CallInfo> callInfo(int callId) const;
    std::shared_ptr<CallData> callData(int callId) const;
    // Places a call from an account to a URI; the record becomes the call's.
    // Returns the call id, or -1 with the failure in status (numbered like
    // the stack status codes: account not found, invalid URI, ...).
    int makeCall(int accountId, const QByteArray &uri, bool hideCallerId, std::shared_ptr<CallData> data,
                 int *status);
    // An incoming call is announced by UM_ON_INCOMING_CALL (wParam: call id,
    // with the INVITE's headers in `invite`), then UM_ON_CALL_STATE Incoming;
    // only 100 goes out until it is rung, answered or refused.
    // Incoming call: 180, or 200 to take it.
    bool ring(int callId);
    bool answer(int callId);
    // Ends a call: for an unanswered incoming call refuse() with the code, 603
    // below 300; else BYE or CANCEL. A reason text travels in a Reason header.
    bool hangUp(int callId, int statusCode = 0, const QString &reason = {});
    // Final response to an unanswered incoming call, with the stack's own
    // phrase for the code; a reason text travels in a Reason header
    // (SIP ;cause=<code> ;text="<reason>").
    bool refuse(int callId, int statusCode, const QString &reason = {});
    // Hold (sendonly re-INVITE) or resume; the media state events follow.
    // Calls in the conference cannot be held: they leave it first.
    bool setHold(int callId, bool hold);

    // The local conference: the calls given hear each other and the local
    // user; fewer than two make none. Calls that leave it go on hold; held
    // calls that join it are resumed into it.
    bool setMixedCalls(QList<int> callIds);
    bool isMixed(int callId) const;

    // Transfers. Progress comes as UM_ON_CALL_TRANSFER_STATUS (wParam: call
    // id, lParam: status code, 200 and above final; text: its phrase).
    bool transfer(int callId, const QByteArray &uri);
    // Attended: the call's party is sent to the other call's (REFER with Replaces).
    bool transferToCall(int callId, int targetCallId);
    // A far end's transfer request is UM_ON_CALL_REFER (wParam: call id, text:
    // the Refer-To address). The library accepts it and calls the target at
    // once; refusing ends that new call and resumes the referred one.
    void refuseTransfer(int callId);

    // DTMF. Digits wait in a queue per call and go out in order as the
    // library takes them, however fast they come. Auto and RFC 2833 use
    // telephone events when the call negotiated them, in-band tones
    // otherwise; calls set up with in-band (EngineConfig::dtmfMethod) offer
    // no telephone events, play at most 16 digits per request and keep the
    // microphone silent while their tones play. SIP INFO sends one INFO per
    // digit. No when the call has no running media.
    enum class DtmfSent { No, Yes, InBand };
    DtmfSent sendDtmf(int callId, const QString &digits, DtmfMethod method);
    // Key tones for the local user on the ring device, one after another;
    // at most 16 per request.
    void playDtmfTones(const QString &digits);

    // One sound at a time: starting one stops the other. level is linear,
    // 0..1. A sound that does not repeat frees its player at its end.
    bool playSound(const QString &filePath, bool onRingDevice, double level, bool repeat);
    void stopSound();
    bool isPlayingSound() const;

    // Recording of both directions of a call into a WAV file (mono, 16 bit,
    // the codec's rate). The file appears at wavPath when the recording
    // stops, by stopRecording or at the end of the call, and then
    // UM_ON_RECORDING_DONE names it. An existing file is never overwritten.
    bool startRecording(int callId, const QString &wavPath);
    bool stopRecording(int callId);
    bool isRecording(int callId) const;

    // Linear factors: 1 leaves the sound as it is, 0 silences it. The library
    // applies them to the call in progress and to the calls that start later.
    void setPlaybackGain(double gain);
    void setMicrophoneGain(double gain);
    // The capture device's own volume in percent, through the sound server;
    // false when no call has running media or the device has no volume.
    bool setCaptureDeviceVolume(int percent);
    // Microphone and speaker levels of the calls with running media, 0-100;
    // empty when none has.
    std::optional<std::pair<int, int>> signalLevels() const;

private:
    struct Stack;
    friend struct Stack;

    void iterate();
    void keepBusy();
    void feedDigits();
    void applyMicrophoneGain();

    EventQueue &events_;
    QString libraryFolder_;
    std::unique_ptr<Stack> stack_;
    QTimer iterateTimer_;
    TransportWaker waker_;
    QDeadlineTimer busyUntil_;
    int maximumCallDuration_ = 0;
    QTimer digitTimer_;           // feeds queued digits and key tones while any wait
    QByteArray keyTones_;         // key tones still to play
    QDeadlineTimer keyToneEnds_;  // of the key tone playing now
    double microphoneGain_ = 1.0;
    bool microphoneSilenced_ = false;  // in-band tones are playing
};
