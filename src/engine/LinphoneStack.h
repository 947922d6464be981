#pragma once

// The library's objects behind LinphoneEngine. Only the engine's own sources
// include this header.

#include "engine/AccountConfig.h"
#include "engine/EngineEvent.h"
#include "engine/LinphoneEngine.h"

#include <linphone/core.h>
#include <linphone/factory.h>
#include <linphone/logging.h>
#include <linphone/player.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>

#include <array>
#include <map>

struct LinphoneEngine::Stack {
    struct CallSlot {
        LinphoneCall *call = nullptr;  // referenced until the library releases it
        std::shared_ptr<CallData> data;
        CallState state = CallState::Null;
        MediaStatus media = MediaStatus::None;
        QElapsedTimer connectedSince;
        QTimer *hangupTimer = nullptr;
        QString recordingTarget;  // where the recording goes when it stops; empty when not recording
        bool cancelled = false;   // this side gave the outgoing call up before it was answered
        int earlyStatus = 0;       // of the last early report
        bool earlyMedia = false;
        QByteArray queuedDigits;   // not yet taken by the library
        bool queuedInBand = false;
        QDeadlineTimer inBandEnds;  // of the in-band tones already handed over
        int transferStatus = 0;     // of the last transfer progress reported
        // Hold (true) or resume asked while a re-INVITE was under way: done once it settles.
        std::optional<bool> wantedHold;
        bool transferRefused = false;  // calls the far end's transfer request starts end at once
        int replacedCallId = -1;       // the call this incoming call replaces (INVITE with Replaces)
    };

    explicit Stack(LinphoneEngine &owner) : engine(owner) {}

    LinphoneEngine &engine;
    LinphoneCore *core = nullptr;
    LinphoneCoreCbs *callbacks = nullptr;
    std::array<CallSlot, kMaxCalls> calls;
    std::map<int, LinphoneAccount *> accounts;
    std::map<int, SrtpMode> accountSrtp;
    QHash<LinphoneAccount *, LinphoneEvent *> messageSummaries;
    int nextAccountId = 0;
    std::shared_ptr<CallData> outgoingCallData;  // for the call being placed right now
    LinphonePlayer *soundPlayer = nullptr;
    bool soundRepeats = false;
    // What plays, to start it again on another device.
    QString soundFile;
    bool soundOnRingDevice = false;
    double soundLevel = 1.0;
    int nextRecordingFile = 0;
    LinphoneConference *conference = nullptr;  // the local one, while calls are mixed
    QList<int> mixedCalls;                     // the calls in it

    int callIdOf(const LinphoneCall *call) const;
    int adoptCall(LinphoneCall *call);
    int accountIdOf(const LinphoneAccount *account) const;
    LinphoneAccount *account(int id) const;
    int accountIdOfCall(LinphoneCall *call) const;
    LinphoneProxyConfig *proxyOf(LinphoneAccount *account) const;
    void applyMediaEncryption(LinphoneCallParams *params, int accountId) const;
    // Some account talks over a TCP or TLS connection of the stack's own.
    bool accountUsesConnection() const;

    CallInfo readCallInfo(int callId) const;
    void onCallState(LinphoneCall *call, LinphoneCallState state);
    void reportState(int callId, CallState next, int status, const QString &statusText);
    void armHangupTimer(int callId);
    void cancelHangupTimer(int callId);
    void hangUpForDuration(int callId);
    void relayMedia(int callId, MediaStatus media);
    void post(EngineEvent event);
    void postIncomingCall(int callId, const std::shared_ptr<CallInfo> &info);
    // The library records only into a file named when the call is set up.
    void giveRecordingFile(LinphoneCallParams *params);
    void finishRecording(int callId);
    void onSoundEnd(LinphonePlayer *player);
    void onReferred(int callId);
    // Ends a call started for a transfer request that is not followed.
    void endRefusedTransfer(int callId);
    // Holds or resumes now, or once the call's current re-INVITE has settled.
    bool setHold(int callId, bool hold);
    // Carries out, from the event loop, the holds and resumes that waited
    // for their call, or for the sound device, to settle.
    void applyWantedHolds();
    bool createConference();
    bool canLeaveConference(int callId) const;
    void endConference();

    static LinphoneEngine::Stack *of(LinphoneCore *core);
    static void installCallbacks(LinphoneCoreCbs *callbacks);
    static void onCallStateChanged(LinphoneCore *core, LinphoneCall *call, LinphoneCallState state, const char *);
    static void onRegistrationState(LinphoneCore *core, LinphoneAccount *account, LinphoneRegistrationState state,
                                    const char *);
    static void onNotify(LinphoneCore *core, LinphoneEvent *, const char *event, const LinphoneContent *body);
    static void onSubscribeReceived(LinphoneCore *, LinphoneEvent *event, const char *, const LinphoneContent *);
    static void onDtmfReceived(LinphoneCore *core, LinphoneCall *call, int digit);
    static void onPlayerEof(LinphonePlayer *player);
    static void onTransferStateChanged(LinphoneCore *core, LinphoneCall *call, LinphoneCallState state);
    static void onPresenceReceived(LinphoneCore *core, LinphoneFriend *buddy);
};

// Text the library gives, or an empty text for none.
inline QString fromLibrary(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The library words every failure that came before any response as one
// "IO error". A host given by name was not found (the library resolves the
// name before it sends anything); a host given by address refused the
// connection. A stack status code, and its text.
std::pair<int, QString> failureBeforeAnyResponse(const LinphoneAddress *host);
