#pragma once

#include "calls/CallCommandWait.h"
#include "calls/CallOperations.h"
#include "calls/CallWindows.h"
#include "calls/Mp3Encoder.h"
#include "calls/RecordingFile.h"
#include "engine/EngineEvent.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

struct AppSettings;
class CallHistory;
class ContactLookup;
class EngineController;
class SipEngine;
struct IncomingInvite;

// The program's calls: placing and ending them, the incoming-call decision,
// what each call state means for the windows, the history, sounds, digits,
// recordings and event commands. It lives beside the main window and talks
// to the engine through the engine controller only.
class CallManager : public QObject, public CallOperations {
    Q_OBJECT
public:
    CallManager(AppSettings &settings, EngineController &engine, CallHistory &history, const ContactLookup &contacts,
                bool hiddenMode, const QString &soundFolder, QObject *parent = nullptr);
    ~CallManager() override;

    // The windows the calls show in; created by the main window after this.
    void setWindows(CallWindows *windows) { windows_ = windows; }

    // Engine events the engine controller passes on.
    void handleEvent(const EngineEvent &event);

    // Opens (or finds) the conversation tab of a dial string; with forCall
    // the conversation window may stay hidden for the call about to start.
    // False when the dial string names no party that can be called.
    bool openConversation(const QString &dialString, const QString &name, bool forCall);

    // Sounds by number: 0 and 1 take a file; any unknown number stops.
    void playSound(int number, const QString &file = {});
    void stopSound();

    // The SIP Call-ID of a call the user declined: the same INVITE again is refused.
    void rememberHandledCall(const QString &sipCallId);

    // CallOperations
    bool isEngineRunning() const override;
    bool makeCall(const QString &dialString, bool video) override;
    void callFromTab(bool video, std::shared_ptr<CallData> data) override;
    void hangUpCall(int callId) override;
    void hangUpCallAndConference(int callId) override;
    void hangUpAllCalls(bool keepHeld) override;
    int countActiveCalls() const override;
    void postAnswerCall(int callId, int how) override;
    void answerRingingCall() override;
    std::optional<CallInfo> callInfo(int callId) const override;
    std::shared_ptr<CallData> callData(int callId) const override;
    int selectedTabCallId() const override;
    void sendDtmf(int callId, const QString &digits) override;
    bool isRecording(int callId) const override;
    void toggleRecording(int callId) override;
    void toggleHold(int callId) override;
    void transferCall(int callId, const QString &target) override;
    void attendedTransfer(int callId, int otherCallId) override;
    void inviteToConference(const QString &target) override;
    void mergeCalls(int callId, int otherCallId) override;
    void mergeAll(int callId) override;
    void separate(int callId) override;
    void separateAll(int callId) override;
    ConferenceRules::Menus callMenus(int callId) const override;
    void applySpeakerLevel(int level, bool muted) override;
    void applyMicrophoneLevel(int level, bool muted) override;
    std::optional<SignalLevels> signalLevels() const override;

signals:
    // A call could not be placed; the text goes to a message box.
    void errorMessage(const QString &text);
    // A status text with its icon for the main window's status line.
    void statusText(const QString &text, int icon);
    // The status line goes back to the registration status.
    void refreshStatusRequested();
    void phoneTabRequested();
    // The notice of an ended call or of an automatic answer (title, text).
    void notice(const QString &title, const QString &text);
    void missedCall();
    // Raise the main window as a click on the tray icon does.
    void mainWindowRaiseRequested();
    // The headset's lamps: off-hook while calls are active, ringing while popups are open.
    void callActivityChanged(bool active, bool ringing);
    // The audio levels of the dialer's sliders apply again.
    void levelsRefreshRequested();
    // The dialer's call-dependent controls follow.
    void callsChanged(bool active);

private:
    SipEngine &sip() const;
    // Part of placing a call.
    void callCurrentTab(bool video);
    int startStackCall(const QString &uri, bool video, int *status, std::shared_ptr<CallData> data);
    void showPlacementError(int status);
    void useConfiguredDevices();

    // Incoming calls.
    void decideIncoming(const EngineEvent &event);
    void decideIncomingAfterCommand(const CallInfo &call, const IncomingInvite &invite,
                                    const std::shared_ptr<CallData> &data);
    void ringIncoming(const CallInfo &call, const QString &callerUser);
    void presentIncoming(int callId);
    void answerCall(int callId, int how);
    void autoAnswerNow(int callId);
    void rejectBusy(int callId, const QString &reason);
    void delayedAnswer();

    // Call states.
    void onCallState(const CallInfo &info, const std::shared_ptr<CallData> &data);
    // The rest of a reported state once its commands have run; a disconnected
    // call runs its own command halfway.
    void showCallState(const CallInfo &info, const std::shared_ptr<CallData> &data);
    void finishCallState(const CallInfo &info, const std::optional<CallTab> &tab, const QString &stateText);
    void updateRingback(const CallInfo &info);
    void showDuration();
    void sendPostDialDigits(int callId);
    void recordHistory(const CallInfo &info, const std::optional<CallTab> &tab);
    void startRecording(const std::shared_ptr<CallData> &data, const CallInfo &info);
    void stopRecording(const std::shared_ptr<CallData> &data);
    void recordingDone(const QString &wavPath);
    void onMediaState(const CallInfo &info);

    // Hold, conference and transfers.
    QList<ConferenceRules::Call> callTable() const;
    void apply(const ConferenceRules::Actions &actions);
    // The engine mixes the members, unless the conference is on hold.
    void updateMix();
    void resumeCall(int callId);
    void holdCall(int callId);
    void leaveConference(int callId);
    // A member has ended: a conference of two is over.
    void memberEnded(int callId);
    QByteArray transferTargetUri(const QString &text) const;
    void onTransferStatus(int callId, int code, const QString &status);
    void onTransferRequest(int callId, const QString &referTo);
    // The old call's tab names the party that took its place, and the new call is answered.
    void onCallReplaced(int replacedCallId, const CallInfo &replacing);
    bool focusFollows() const;

    AppSettings &settings_;
    EngineController &engine_;
    CallHistory &history_;
    const ContactLookup &contacts_;
    const bool hiddenMode_;
    CallWindows *windows_ = nullptr;

    QString lastHandledCallId_;     // SIP Call-ID answered or declined last
    int delayedAnswerCall_ = -1;
    QTimer delayedAnswerTimer_;     // timer 1317
    QTimer durationTimer_;          // timer 1309
    QTimer ringbackTimer_;          // timer 1306
    QList<int> ringbackCalls_;
    std::map<int, QTimer *> postDialTimers_;  // one per call, keyed by call id
    std::map<QString, RecordingFile> recordings_;  // by WAV file, until it is complete
    Mp3Encoder mp3Encoder_;
    QString soundFolder_;  // of the built-in sounds
    bool conferenceHeld_ = false;  // the members are held as a whole
    CallCommandWait commands_;  // event commands; the handling goes on after them
};
