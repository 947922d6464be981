#pragma once

#include "calls/ConferenceRules.h"
#include "engine/CallData.h"
#include "engine/CallInfo.h"

#include <QString>

#include <memory>
#include <optional>

// What the windows ask of the call handling. The main window's call manager
// implements it over the SIP engine; the windows never talk to the engine.
class CallOperations {
public:
    virtual ~CallOperations() = default;

    virtual bool isEngineRunning() const = 0;

    // Placing and ending calls.
    virtual bool makeCall(const QString &dialString, bool video) = 0;
    // Calls the party of the selected conversation tab; `data` may be null.
    virtual void callFromTab(bool video, std::shared_ptr<CallData> data) = 0;
    virtual void hangUpCall(int callId) = 0;
    virtual void hangUpCallAndConference(int callId) = 0;
    virtual void hangUpAllCalls(bool keepHeld) = 0;
    // Calls that are not unanswered incoming calls.
    virtual int countActiveCalls() const = 0;

    // Answers a ringing call (how = 0 audio, > 0 video) or refuses it with
    // the status -how. Runs later, in the order of the main window's events.
    virtual void postAnswerCall(int callId, int how) = 0;
    // Answers the call that rings (popup, F2, headset, "/answer").
    virtual void answerRingingCall() = 0;

    // What the engine knows of a call; empty when it has no such call.
    virtual std::optional<CallInfo> callInfo(int callId) const = 0;
    virtual std::shared_ptr<CallData> callData(int callId) const = 0;

    // The call of the selected conversation tab, -1 when none.
    virtual int selectedTabCallId() const = 0;

    // Digits to a call; -1 only plays the local key tones.
    virtual void sendDtmf(int callId, const QString &digits) = 0;

    virtual bool isRecording(int callId) const = 0;
    // Starts recording the call, or stops a running recording.
    virtual void toggleRecording(int callId) = 0;

    // Hold or resume a confirmed call, with its conference.
    virtual void toggleHold(int callId) = 0;

    // Transfers: blind to a dial string or address, attended to another call's party.
    virtual void transferCall(int callId, const QString &target) = 0;
    virtual void attendedTransfer(int callId, int otherCallId) = 0;
    // The local conference.
    virtual void inviteToConference(const QString &target) = 0;
    virtual void mergeCalls(int callId, int otherCallId) = 0;
    virtual void mergeAll(int callId) = 0;
    virtual void separate(int callId) = 0;
    virtual void separateAll(int callId) = 0;
    // What the Transfer and Conference menus offer for a call.
    virtual ConferenceRules::Menus callMenus(int callId) const = 0;

    // Audio levels of the dialer's sliders (0-100) and mute buttons.
    virtual void applySpeakerLevel(int level, bool muted) = 0;
    virtual void applyMicrophoneLevel(int level, bool muted) = 0;
    // Signal levels of the running calls, 0-100 each; empty without call media.
    struct SignalLevels {
        int microphone = 0;
        int speaker = 0;
    };
    virtual std::optional<SignalLevels> signalLevels() const = 0;
};
