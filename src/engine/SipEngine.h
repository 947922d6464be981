#pragma once

#include "engine/CallData.h"
#include "engine/CallInfo.h"
#include "engine/DeviceSelection.h"
#include "engine/DtmfMethod.h"
#include "engine/OwnPresence.h"
#include "engine/SoundServerWatcher.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct AccountConfig;
struct EngineConfig;

// The SIP stack behind the program's own interface: one running stack at a
// time, accounts and calls named by small integers (-1 = none), and
// everything the stack reports turned into events on the EventQueue.
// Call it from the thread it lives in only; the stack runs there too,
// driven by a timer. The stack's code comes in a module of its own
// (SipEngineModule), loaded while the program starts.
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

    using QObject::QObject;

    // Creates and starts the stack; false leaves nothing behind.
    virtual bool start(const EngineConfig &config) = 0;
    // Confirmed calls end after this many seconds; 0 lets them run.
    virtual void setMaximumCallDuration(int seconds) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    virtual Transports transports() const = 0;
    virtual QString localAddress() const = 0;

    // Codec ids as "<name>/<clock rate>/<channels>", in the stack's order.
    virtual QStringList codecIds() const = 0;
    // Those of them that are offered in calls.
    virtual QStringList enabledCodecIds() const = 0;
    // Codecs with priority 0 are off; the others are offered by falling priority.
    virtual void setCodecPriorities(const std::vector<std::pair<QString, int>> &priorities) = 0;

    virtual std::vector<AudioDevice> audioDevices() const = 0;
    // Indexes into audioDevices(). A default id stands for the sound server's
    // default device, found by its name in `system`; without one, the
    // library's own choice. Calls move to the new devices.
    virtual void selectAudioDevices(const SelectedDevices &devices, const SoundServerDefaults &system) = 0;
    // Lets the library see devices that came or went since it last looked.
    virtual void reloadAudioDevices() = 0;
    // The devices in use, by name; empty while the stack is not running.
    virtual QString currentCaptureDevice() const = 0;
    virtual QString currentPlaybackDevice() const = 0;
    virtual QString currentRingDevice() const = 0;

    // Accounts
    // The account's id, or -1 with the reason in status (a stack status code).
    virtual int addAccount(const AccountConfig &account, bool makeDefault, int *status = nullptr) = 0;
    virtual void removeAccount(int accountId) = 0;
    virtual bool isAccountValid(int accountId) const = 0;
    virtual AccountInfo accountInfo(int accountId) const = 0;
    virtual void setOwnPresence(PresenceActivity activity, const QString &note) = 0;

    // Presence of others: one subscription per key (not 0), to a URI as
    // BuildSipUri makes it. Each report is a UM_ON_BUDDY_STATE event
    // (wParam: the key, lParam: the contact image, with kBuddyRinging when
    // the phone rings; text: the note or the status in a word).
    static constexpr int kBuddyRinging = 0x100;
    virtual bool subscribePresence(int key, const QByteArray &uri) = 0;
    virtual void unsubscribePresence(int key) = 0;
    virtual void unsubscribeAllPresence() = 0;

    // Calls
    // True for an address the stack can call: it parses and is sip: or sips:.
    virtual bool isCallableUri(const QString &uri) const = 0;
    virtual QList<int> calls() const = 0;
    virtual std::optional<CallInfo> callInfo(int callId) const = 0;
    virtual std::shared_ptr<CallData> callData(int callId) const = 0;
    // Places a call from an account to a URI; the record becomes the call's.
    // Returns the call id, or -1 with the failure in status (numbered like
    // the stack status codes: account not found, invalid URI, ...).
    virtual int makeCall(int accountId, const QByteArray &uri, bool hideCallerId, std::shared_ptr<CallData> data,
                         int *status) = 0;
    // An incoming call is announced by UM_ON_INCOMING_CALL (wParam: call id,
    // with the INVITE's headers in `invite`), then UM_ON_CALL_STATE Incoming;
    // only 100 goes out until it is rung, answered or refused.
    // Incoming call: 180, or 200 to take it.
    virtual bool ring(int callId) = 0;
    virtual bool answer(int callId) = 0;
    // Ends a call: for an unanswered incoming call refuse() with the code, 603
    // below 300; else BYE or CANCEL. A reason text travels in a Reason header.
    virtual bool hangUp(int callId, int statusCode = 0, const QString &reason = {}) = 0;
    // Final response to an unanswered incoming call, with the stack's own
    // phrase for the code; a reason text travels in a Reason header
    // (SIP ;cause=<code> ;text="<reason>").
    virtual bool refuse(int callId, int statusCode, const QString &reason = {}) = 0;
    // Hold (sendonly re-INVITE) or resume; the media state events follow.
    // Calls in the conference cannot be held: they leave it first.
    virtual bool setHold(int callId, bool hold) = 0;

    // The local conference: the calls given hear each other and the local
    // user; fewer than two make none. Calls that leave it go on hold; held
    // calls that join it are resumed into it.
    virtual bool setMixedCalls(QList<int> callIds) = 0;
    virtual bool isMixed(int callId) const = 0;

    // Transfers. Progress comes as UM_ON_CALL_TRANSFER_STATUS (wParam: call
    // id, lParam: status code, 200 and above final; text: its phrase).
    virtual bool transfer(int callId, const QByteArray &uri) = 0;
    // Attended: the call's party is sent to the other call's (REFER with Replaces).
    virtual bool transferToCall(int callId, int targetCallId) = 0;
    // A far end's transfer request is UM_ON_CALL_REFER (wParam: call id, text:
    // the Refer-To address). The library accepts it and calls the target at
    // once; refusing ends that new call and resumes the referred one.
    virtual void refuseTransfer(int callId) = 0;

    // DTMF. Digits wait in a queue per call and go out in order as the
    // library takes them, however fast they come. Auto and RFC 2833 use
    // telephone events when the call negotiated them, in-band tones
    // otherwise; calls set up with in-band (EngineConfig::dtmfMethod) offer
    // no telephone events, play at most 16 digits per request and keep the
    // microphone silent while their tones play. SIP INFO sends one INFO per
    // digit. No when the call has no running media.
    enum class DtmfSent { No, Yes, InBand };
    virtual DtmfSent sendDtmf(int callId, const QString &digits, DtmfMethod method) = 0;
    // Key tones for the local user on the ring device, one after another;
    // at most 16 per request.
    virtual void playDtmfTones(const QString &digits) = 0;

    // One sound at a time: starting one stops the other. level is linear,
    // 0..1. A sound that does not repeat frees its player at its end.
    virtual bool playSound(const QString &filePath, bool onRingDevice, double level, bool repeat) = 0;
    virtual void stopSound() = 0;
    virtual bool isPlayingSound() const = 0;

    // Recording of both directions of a call into a WAV file (mono, 16 bit,
    // the codec's rate). The file appears at wavPath when the recording
    // stops, by stopRecording or at the end of the call, and then
    // UM_ON_RECORDING_DONE names it. An existing file is never overwritten.
    virtual bool startRecording(int callId, const QString &wavPath) = 0;
    virtual bool stopRecording(int callId) = 0;
    virtual bool isRecording(int callId) const = 0;

    // Linear factors: 1 leaves the sound as it is, 0 silences it. The library
    // applies them to the call in progress and to the calls that start later.
    virtual void setPlaybackGain(double gain) = 0;
    virtual void setMicrophoneGain(double gain) = 0;
    // The capture device's own volume in percent, through the sound server;
    // false when no call has running media or the device has no volume.
    virtual bool setCaptureDeviceVolume(int percent) = 0;
    // Microphone and speaker levels of the calls with running media, 0-100;
    // empty when none has.
    virtual std::optional<std::pair<int, int>> signalLevels() const = 0;
};
