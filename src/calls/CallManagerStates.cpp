// What each reported call state means for the windows, the history, the
// sounds, the commands and the digits still to dial.
#include "calls/CallManager.h"

#include "calls/CallStateText.h"
#include "calls/CallTarget.h"
#include "calls/SipAddress.h"
#include "contacts/CallHistory.h"
#include "contacts/ContactLookup.h"
#include "engine/EngineController.h"
#include "engine/SipEngine.h"
#include "engine/WindowMessage.h"
#include "settings/AppSettings.h"

namespace
{
// Early also occurs on outgoing calls, so code that means a ringing incoming call has to test the
// role as well.
bool isRinging(CallState state)
{
    return state == CallState::Incoming || state == CallState::Early;
}

// Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
int roundedSeconds(qint64 ms)
{
    return int((ms + 500) / 1000);
}
}  // namespace

// False only when silent is set and the main window is not visible; then a call state does not
// take the focus.
bool CallManager::focusFollows() const
{
    return !(settings_.silent && !windows_->mainWindowVisible());
}

// Handles the engine's side of a state at once, then leads to showCallState and finishCallState.
// For Calling and Confirmed those wait for the user's commands, so they work on the copied info of
// this report, and the engine may be further on by then.
void CallManager::onCallState(const CallInfo &info, const std::shared_ptr<CallData> &data)
{
    const QString user = ParseSipAddress(info.remoteInfo).user;
    // Starting or answering a call holds the others, unless they may run beside it.
    if (info.state == CallState::Calling || info.state == CallState::Connecting)
        resumeCall(info.id);
    // The flag is copied out so that the lock is free again: updateMix reads the same flag through
    // isMember, which takes that lock.
    bool member = false;
    if (data) {
        std::lock_guard lock(data->lock);
        member = data->inConference;
    }
    if (info.state == CallState::Confirmed && member)
        updateMix();  // an invited member joins once it answers
    if (info.state == CallState::Disconnected && member)
        memberEnded(info.id);
    switch (info.state) {
    case CallState::Calling:
        commands_.runForCall(info, settings_.cmdOutgoingCall, user, [this, info, data] { showCallState(info, data); });
        return;
    case CallState::Confirmed: {
        // The recording starts with the call, not after its commands.
        if (settings_.autoRecording)
            startRecording(data, info);
        // For an outgoing call the answer command is empty. The start command sits in the callback
        // of the first, so the two run in order and the windows follow after both.
        const QString answerCommand = info.role == CallRole::Callee ? settings_.cmdCallAnswer : QString();
        commands_.runForCall(info, answerCommand, user, [this, info, data, user] {
            commands_.runForCall(info, settings_.cmdCallStart, user, [this, info, data] { showCallState(info, data); });
        });
        return;
    }
    default:
        showCallState(info, data);
        return;
    }
}

void CallManager::showCallState(const CallInfo &info, const std::shared_ptr<CallData> &data)
{
    const SipAddress remote = ParseSipAddress(info.remoteInfo);
    const bool incoming = info.role == CallRole::Callee;
    const bool ended = info.state == CallState::Disconnected;
    const QString stateText = CallStateText(info);

    if (info.state == CallState::Confirmed) {
        // Shown at once, so that the display does not wait for the first tick of the timer.
        showDuration();
        durationTimer_.start();
        bool digitsWaiting = false;
        if (data) {
            std::lock_guard lock(data->lock);
            digitsWaiting = !data->pendingDtmf.isEmpty();
        }
        if (digitsWaiting) {
            // A reference into the map: a first use creates an empty slot, which the new timer
            // then fills. A repeated Confirmed finds the same timer and starts its second afresh,
            // so the digits are not scheduled twice.
            QTimer *&timer = postDialTimers_[info.id];
            if (!timer) {
                // The timer has no parent and belongs to the map; finishCallState deletes it when
                // the call ends.
                timer = new QTimer;
                timer->setSingleShot(true);
                const int callId = info.id;
                connect(timer, &QTimer::timeout, this, [this, callId] { sendPostDialDigits(callId); });
            }
            timer->start(1000);
        }
    }
    // Single mode is left out here because finishCallState sets its status text.
    if (!settings_.singleMode) {
        if (ended)
            emit refreshStatusRequested();
        else if (info.state != CallState::Confirmed)
            emit statusText(stateText, incoming ? 155 : 157);
    }
    if (!incoming)
        updateRingback(info);

    bool autoAnswered = false;
    if (data) {
        std::lock_guard lock(data->lock);
        autoAnswered = data->autoAnswered;
    }
    // The focus stays put while a call rings or ends and in single mode. An automatic answer keeps
    // it away too, unless bringToFrontOnIncoming is set.
    bool focus = !(isRinging(info.state) || ended || settings_.singleMode || !focusFollows());
    if (autoAnswered && !settings_.bringToFrontOnIncoming)
        focus = false;
    // An outgoing call in single mode is shown from the start until it ends; in the other cases a
    // tab is shown only from Connecting on. In Calling, for example, openTab gets false as its
    // last argument in single mode and true otherwise.
    bool show;
    if (!settings_.singleMode)
        show = info.state == CallState::Connecting || info.state == CallState::Confirmed;
    else if (!incoming)
        show = !ended;
    else
        show = info.state == CallState::Connecting || info.state == CallState::Confirmed;

    const std::optional<CallTab> tab = windows_->openTab(info.remoteInfo, QString(), focus, &info, data, !show);
    if (!ended) {
        // With AC set, a newly Confirmed call is merged with the other Confirmed calls, before the
        // final update of the windows.
        if (info.state == CallState::Confirmed && !settings_.singleMode && settings_.AC)
            mergeAll(info.id);
        finishCallState(info, tab, stateText);
        return;
    }

    // Status 200 is a normal end and gets a sound. In single mode other ends give a notice, except
    // a 487 and an incoming call refused with 486, 600 or 603: an outgoing call that meets 486 is
    // reported, an incoming one is not.
    if (info.lastStatus == 200) {
        playSound(4);
    } else if (settings_.singleMode && info.lastStatus != 487
               && !(incoming && (info.lastStatus == 486 || info.lastStatus == 600 || info.lastStatus == 603))) {
        emit notice(tab ? tab->name : remote.user, stateText);
    }
    stopRecording(data);
    // The tab lets go of the call before the command runs: closed meanwhile
    // it hangs up nothing, and the id, free for a new call, names no tab.
    const QString tabAddress = tab ? tab->address : QString();
    windows_->callEnded(info);
    const bool busy = info.lastStatus == 486 || info.lastStatus == 600 || info.lastStatus == 603;
    commands_.run(busy ? settings_.cmdCallBusy : settings_.cmdCallEnd, remote.user,
                  [this, info, stateText, tabAddress] {
                      // Looked up again by address, since the tab may have been closed while the
                      // command ran. Without a tab the history and sounds are still brought up to
                      // date.
                      const std::optional<CallTab> tab = tabAddress.isEmpty() ? std::nullopt : windows_->tabOf(tabAddress);
                      finishCallState(info, tab, stateText);
                  });
}

// The last step for each state shown. For an ended call it runs after the busy or end command,
// when windows_->callEnded has already been told.
void CallManager::finishCallState(const CallInfo &info, const std::optional<CallTab> &tab, const QString &stateText)
{
    const bool incoming = info.role == CallRole::Callee;
    const bool ended = info.state == CallState::Disconnected;
    if (ended) {
        // 487 on an incoming call means it was cancelled before an answer.
        if (incoming && info.lastStatus == 487)
            emit missedCall();
        // Timer and slot go together, so a new call that gets the same id starts without an old
        // timer.
        if (auto timer = postDialTimers_.find(info.id); timer != postDialTimers_.end()) {
            delete timer->second;
            postDialTimers_.erase(timer);
        }
    }
    recordHistory(info, tab);

    if (settings_.singleMode) {
        if (ended) {
            const std::optional<CallTab> selected = windows_->selectedTab();
            // The number is cleared if no tab is selected, or the selected one has no call or had
            // this one. A number that belongs to another call stays.
            if (!selected || selected->callId == info.id || selected->callId == -1)
                windows_->clearDialerNumber();
            emit refreshStatusRequested();
        } else {
            if (info.state != CallState::Confirmed)
                emit statusText(stateText, incoming ? 155 : 157);
            emit phoneTabRequested();
            windows_->updateDialerCallButtons();
        }
    } else if (ended) {
        windows_->updateDialerCallButtons();
    }
    if (tab && !stateText.isEmpty())
        windows_->setCallStatus(tab->address, stateText, isRinging(info.state));

    if (incoming && !isRinging(info.state)) {
        if (windows_->popupsOpen()) {
            // A call that ends after a conversation is spared the stop: its ringing is long over,
            // and stopping would cut off the end sound that showCallState has just started.
            windows_->closePopup(info.id);  // the last one going stops the ring
        } else if (!(ended && info.connectDurationMs > 0)) {
            stopSound();
        }
    }
    const bool active = countActiveCalls() > 0;
    emit callsChanged(active);
    emit callActivityChanged(active, windows_->popupsOpen());
}

// An incoming call is entered as Missed while it rings and as Incoming when Confirmed, under the
// same Call-ID. At the end the duration, the row and the closing text are written, with or without
// a tab.
void CallManager::recordHistory(const CallInfo &info, const std::optional<CallTab> &tab)
{
    const bool incoming = info.role == CallRole::Callee;
    if (tab) {
        const QString address = tab->address + tab->uriParameters + tab->tail;
        if (incoming && isRinging(info.state))
            history_.add(info.callIdHeader, address, tab->name, CallHistoryEntry::Missed, settings_.account);
        else if (incoming && info.state == CallState::Confirmed)
            history_.add(info.callIdHeader, address, tab->name, CallHistoryEntry::Incoming, settings_.account);
        else if (!incoming && info.state == CallState::Calling)
            history_.add(info.callIdHeader, address, tab->name, CallHistoryEntry::Outgoing, settings_.account);
    }
    if (info.state != CallState::Disconnected)
        return;
    history_.setDuration(info.callIdHeader, roundedSeconds(info.connectDurationMs));
    const SipAddress remote = ParseSipAddress(info.remoteInfo);
    const CallTargetContext context{settings_.account, settings_.accountId, 0, isEngineRunning(),
                                    engine_.activeAccountId(), engine_.localAccountId()};
    QString name = contacts_.contactName(BuildSipUri(context, remote.user, false, QString(), true));
    // The contact's name wins; after that the first of display name, user and host that is not
    // empty is kept, as later ones no longer find the name empty.
    for (const QString &fallback : {remote.name, remote.user, remote.host}) {
        if (name.isEmpty())
            name = fallback;
    }
    const QString address = remote.user.isEmpty() ? remote.host : remote.user + QLatin1Char('@') + remote.host;
    // A call that ends before it got its row (an outgoing one that failed at
    // once), or whose answer was never recorded (it ended while the answer's
    // commands ran): an answered call is no missed call.
    int type = CallHistoryEntry::Missed;
    // The test uses milliseconds, not the rounded duration: an incoming call of 400 ms has a
    // duration of 0 seconds but still counts as Incoming.
    if (info.role == CallRole::Caller)
        type = CallHistoryEntry::Outgoing;
    else if (info.connectDurationMs > 0)
        type = CallHistoryEntry::Incoming;
    history_.add(info.callIdHeader, address, name, type, settings_.account);
    history_.setInfo(info.callIdHeader, CallStateText(info));
}

// One tone serves all waiting calls, so the first one in the list starts it and the last one to
// leave stops it. If calls 3 and 4 both ring and 3 is answered, the tone goes on for 4.
void CallManager::updateRingback(const CallInfo &info)
{
    // Early media is the far end's own ringback or announcement: it ends ours.
    const bool waitsInRinging = info.lastStatus == 180 && info.state == CallState::Early && !info.earlyMedia;
    if (waitsInRinging) {
        // A repeated 180 for the same call must not enter it twice or start the tone again.
        if (!ringbackCalls_.contains(info.id)) {
            ringbackCalls_ << info.id;
            if (ringbackCalls_.size() == 1) {
                playSound(7);
                ringbackTimer_.start();
            }
        }
        return;
    }
    // The first test makes sure that this call was in the list. Otherwise a state of a call that
    // never had our ringback would find the list empty and stop some other sound.
    if (ringbackCalls_.removeAll(info.id) > 0 && ringbackCalls_.isEmpty()) {
        ringbackTimer_.stop();
        engine_.events().post({UM_STOP_SOUND, 0, 0, {}, {}, {}, {}});
    }
}

// Runs when a call is Confirmed and then by timer. Calls without CallData keep -1 as their
// connected seconds.
void CallManager::showDuration()
{
    std::vector<ConfirmedCall> confirmed;
    if (isEngineRunning()) {
        for (int callId : sip().calls()) {
            const std::optional<CallInfo> info = sip().callInfo(callId);
            if (!info || info->state != CallState::Confirmed)
                continue;
            ConfirmedCall call{info->connectDurationMs, -1, false};
            if (const std::shared_ptr<CallData> data = sip().callData(callId)) {
                std::lock_guard lock(data->lock);
                call.connectedSeconds = data->connectedSeconds;
                call.mediaSecure = data->mediaSecure;
            }
            confirmed.push_back(call);
        }
    }
    const StatusText display = CallDurationText(confirmed);
    // No text means there is no duration to show, so the timer stops itself; showCallState starts
    // it again with the next Confirmed call.
    if (display.text.isEmpty()) {
        durationTimer_.stop();
        return;
    }
    emit statusText(display.text, display.icon);
}

// Sends one group of the waiting digits for each run of the timer until none are left. A call that
// has ended or lost its data sends nothing more.
void CallManager::sendPostDialDigits(int callId)
{
    auto timer = postDialTimers_.find(callId);
    if (timer == postDialTimers_.end())
        return;
    timer->second->stop();
    const std::optional<CallInfo> info = callInfo(callId);
    const std::shared_ptr<CallData> data = callData(callId);
    if (!info || info->state == CallState::Disconnected || !data)
        return;
    DtmfGroup group;
    {
        std::lock_guard lock(data->lock);
        // The rest is stored back under the same lock that covers the read, so no digit is sent
        // twice. The lock is released before the engine sends.
        group = NextDtmfGroup(data->pendingDtmf);
        data->pendingDtmf = group.rest;
    }
    if (!group.group.isEmpty())
        sendDtmf(callId, group.group);
    // Depends on the rest alone: an empty group sends nothing, yet the digits after it still get
    // their turn once the delay is over.
    if (!group.rest.isEmpty())
        timer->second->start(group.nextDelayMs());
}
