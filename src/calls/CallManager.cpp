/*
 * Places and ends calls, and hands engine events to the code that handles each kind. A dialed
 * string passes through makeCall, openConversation, callCurrentTab, callFromTab and
 * startStackCall; the selected tab carries address and tail from one half of that path to the
 * other. setWindows must have been called before a call is placed, since the path goes through the
 * windows. CallData is shared with the engine, so its fields are read and written under its lock.
 */
#include "calls/CallManager.h"

#include "app/Log.h"
#include "calls/CallTarget.h"
#include "calls/ErrorText.h"
#include "calls/IncomingCallPolicy.h"
#include "calls/SipAddress.h"
#include "contacts/CallHistory.h"
#include "contacts/ContactLookup.h"
#include "engine/EngineController.h"
#include "engine/SipEngine.h"
#include "engine/WindowMessage.h"
#include "settings/AppSettings.h"

namespace
{
// Compared with the UTF-8 length, so a non-ASCII character counts as more than one.
constexpr int kMaxUriBytes = 900;

// Gathered afresh for each use, because settings, transport and account ids may change between
// calls.
CallTargetContext targetContext(const AppSettings &settings, const EngineController &engine)
{
    return CallTargetContext{settings.account,
                             settings.accountId,
                             int(engine.transportKind()),
                             engine.isStarted(),
                             engine.activeAccountId(),
                             engine.localAccountId()};
}
}  // namespace

// The event commands get the engine's own event queue to hold and callInfo as their lookup, so a
// stopped engine looks to them like a call that has ended.
CallManager::CallManager(AppSettings &settings, EngineController &engine, CallHistory &history,
                         const ContactLookup &contacts, bool hiddenMode, const QString &soundFolder,
                         QObject *parent)
    : QObject(parent), settings_(settings), engine_(engine), history_(history), contacts_(contacts),
      hiddenMode_(hiddenMode), soundFolder_(soundFolder),
      commands_(&engine.events(), [this](int callId) { return callInfo(callId); }, *this)
{
    delayedAnswerTimer_.setSingleShot(true);
    connect(&delayedAnswerTimer_, &QTimer::timeout, this, &CallManager::delayedAnswer);
    durationTimer_.setInterval(1000);
    connect(&durationTimer_, &QTimer::timeout, this, &CallManager::showDuration);
    ringbackTimer_.setInterval(4500);
    // Sound 7 is started again every 4.5 seconds for as long as this timer runs.
    connect(&ringbackTimer_, &QTimer::timeout, this, [this] { playSound(7); });
    connect(&engine_, &EngineController::engineEvent, this, &CallManager::handleEvent);
}

// The map holds plain pointers, so timers still waiting to send digits are deleted here.
CallManager::~CallManager()
{
    for (auto &[callId, timer] : postDialTimers_)
        delete timer;
}

SipEngine &CallManager::sip() const
{
    return engine_.engine();
}

// Both are needed: the controller must have started the engine, and the engine itself must report
// that it runs.
bool CallManager::isEngineRunning() const
{
    return engine_.isStarted() && sip().isRunning();
}

// wParam carries the call id for most call events, while lParam and text hold what is specific to
// the message. Events that need an invite or a call snapshot are dropped when it is absent, and
// several others are dropped once the engine has stopped.
void CallManager::handleEvent(const EngineEvent &event)
{
    switch (event.message) {
    case UM_ON_INCOMING_CALL:
        if (event.invite)
            decideIncoming(event);
        break;
    case UM_ON_CALL_STATE:
        if (event.callInfo)
            onCallState(*event.callInfo, event.callData);
        break;
    case UM_ON_CALL_MEDIA_STATE:
        if (event.callInfo)
            onMediaState(*event.callInfo);
        break;
    case UM_CALL_TAB_CHECK:
        windows_->checkCallTab(event.wParam);
        break;
    case UM_ON_CALL_TRANSFER_STATUS:
        if (isEngineRunning())
            onTransferStatus(event.wParam, event.lParam, event.text);
        break;
    case UM_ON_CALL_REFER:
        if (isEngineRunning())
            onTransferRequest(event.wParam, event.text);
        break;
    case UM_ON_CALL_REPLACED:
        if (isEngineRunning() && event.callInfo)
            onCallReplaced(event.wParam, *event.callInfo);
        break;
    case UM_CALL_ANSWER:
        answerCall(event.wParam, event.lParam);
        break;
    case UM_CALL_HANGUP:
        if (isEngineRunning())
            hangUpCall(event.wParam);
        break;
    case UM_PLAY_SOUND:
        playSound(event.wParam, event.text);
        break;
    case UM_STOP_SOUND:
        stopSound();
        break;
    case UM_ON_DTMF_DIGIT:
        // Digits from the far end are heard as key tones.
        if (settings_.localDTMF && isEngineRunning())
            sip().playDtmfTones(QString(QChar(int(event.lParam))));
        break;
    case UM_ON_RECORDING_DONE:
        recordingDone(event.text);
        break;
    default:
        break;
    }
}

// True means the request was accepted, not that a call exists: before the first start it is only
// queued, and later a failure in callFromTab shows in the tab's status. The queued request runs
// through all the checks again.
bool CallManager::makeCall(const QString &dialString, bool video)
{
    // Asked for while the engine is still on its way: placed once it is up.
    if (!engine_.firstStartDone()) {
        engine_.afterFirstStart(this, [this, dialString, video] { makeCall(dialString, video); });
        return true;
    }
    if (settings_.singleMode && countActiveCalls() > 0) {
        emit phoneTabRequested();
        return false;
    }
    // One valid account, the active or the local one, is enough to go on. Otherwise the error
    // depends on whether the settings file has an "Account1" section: disabled if so, not found if
    // not.
    if (!sip().isAccountValid(engine_.activeAccountId()) && !sip().isAccountValid(engine_.localAccountId())) {
        const bool accountOneExists = settings_.file().hasSection(QStringLiteral("Account1"));
        showPlacementError(accountOneExists ? StackStatus::AccountDisabled : StackStatus::AccountNotFound);
        return false;
    }
    // The tab must be open first, because callCurrentTab takes its target from the selected tab
    // and not from the dial string.
    if (!openConversation(dialString, QString(), true))
        return false;
    callCurrentTab(video);
    return true;
}

// Both URI checks come before the tab is opened, so a refused dial string leaves no tab behind.
// The tail, split off by DialStringToUri, is stored with the tab for callFromTab to pick up.
bool CallManager::openConversation(const QString &dialString, const QString &name, bool forCall)
{
    QString tail;
    const QString uri = DialStringToUri(targetContext(settings_, engine_), dialString, &tail);
    if (uri.toUtf8().size() > kMaxUriBytes) {
        showPlacementError(StackStatus::UriTooLong);
        return false;
    }
    if (!sip().isCallableUri(uri)) {
        showPlacementError(StackStatus::InvalidUri);
        return false;
    }
    // The name shown is the caller's choice first, then the contact's name, then the dial string
    // as typed.
    QString shownName = name;
    if (shownName.isEmpty())
        shownName = contacts_.contactName(uri);
    if (shownName.isEmpty())
        shownName = dialString;
    // Only a tab opened for a call may leave the window hidden: in single mode, or in silent mode
    // while the main window is not visible.
    const bool stayHidden = forCall && (settings_.singleMode || (settings_.silent && !windows_->mainWindowVisible()));
    const std::optional<CallTab> tab = windows_->openTab(uri, shownName, true, nullptr, nullptr, stayHidden);
    if (tab)
        windows_->setTail(tab->address, tail);
    return tab.has_value();
}

void CallManager::callCurrentTab(bool video)
{
    if (settings_.singleMode && countActiveCalls() > 0) {
        emit phoneTabRequested();
        return;
    }
    const std::optional<CallTab> tab = windows_->selectedTab();
    // A call id of -1 marks a tab without a call; a tab that already has one is not called again.
    if (!tab || tab->callId != -1)
        return;
    callFromTab(video, std::make_shared<CallData>());
}

// Calls the party of the selected tab. Passing in data lets a caller set fields such as
// inConference beforehand; with null, fresh data is made.
void CallManager::callFromTab(bool video, std::shared_ptr<CallData> data)
{
    const std::optional<CallTab> tab = windows_->selectedTab();
    if (!tab)
        return;
    if (!data)
        data = std::make_shared<CallData>();
    {
        // The block ends the lock before startStackCall, which locks the same data again.
        std::lock_guard lock(data->lock);
        data->displayName = tab->name;
        // One leading comma is dropped and later ones stay: ",,12" leaves ",12" to be sent as
        // digits.
        data->pendingDtmf = tab->tail.startsWith(QLatin1Char(',')) ? tab->tail.mid(1) : tab->tail;
    }
    // This value stands as the reason if the call fails without a status being set.
    int status = StackStatus::InvalidRequestUri;
    const int callId = startStackCall(QStringLiteral("sip:") + tab->address + tab->uriParameters, video, &status, data);

    const SipAddress address = ParseSipAddress(tab->address);
    QString number;
    if (address.user.isEmpty()) {
        number = address.host;
    } else {
        number = address.user;
        // The host is left out only for the account's own domain without URI parameters: user 100
        // there is stored as "100", and elsewhere as "100@host".
        if (address.host != settings_.account.domain || !tab->uriParameters.isEmpty())
            number += QLatin1Char('@') + address.host;
    }
    // Stored before the result is looked at, so a failed call is remembered as the last number
    // too.
    settings_.lastCallNumber = number + tab->uriParameters + tab->tail;
    settings_.lastCallHasVideo = video;
    settings_.saveLater();

    if (callId != -1) {
        {
            // The id exists only after the engine has accepted the call, hence a second, separate
            // lock.
            std::lock_guard lock(data->lock);
            data->callId = callId;
        }
        windows_->setTabCall(tab->address, callId);
        return;
    }
    // This failure leaves the tab's call status alone and raises no message here.
    if (status == StackStatus::CannotResolve)
        return;
    windows_->setCallStatus(tab->address, ErrorText(status), false);
    if (settings_.singleMode)
        emit errorMessage(ErrorText(status));
}

// Returns the engine's call id, or -1 with the reason in status. The account is chosen by
// PrepareCallTarget from the URI and the current accounts.
int CallManager::startStackCall(const QString &uri, bool video, int *status, std::shared_ptr<CallData> data)
{
    const PreparedTarget target = PrepareCallTarget(targetContext(settings_, engine_), uri);
    if (!target.ok) {
        const bool accountOneExists = settings_.file().hasSection(QStringLiteral("Account1"));
        *status = accountOneExists ? StackStatus::AccountDisabled : StackStatus::AccountNotFound;
        return -1;
    }
    // Copied out so that the lock is not held while other calls are hung up.
    bool inConference;
    {
        std::lock_guard lock(data->lock);
        inConference = data->inConference;
    }
    // Single mode ends the other calls first, held ones included, but a call that joins a
    // conference must leave its members connected.
    if (settings_.singleMode && !inConference)
        hangUpAllCalls(false);
    useConfiguredDevices();
    Q_UNUSED(video);  // voice only: the engine places audio calls
    // Hiding the caller id follows the account the call really goes out on.
    const bool hideCallerId = target.viaLocal ? settings_.localAccount.hideCID : settings_.account.hideCID;
    return sip().makeCall(target.engineAccount, target.uri, hideCallerId, std::move(data), status);
}

void CallManager::showPlacementError(int status)
{
    emit errorMessage(ErrorText(status));
}

void CallManager::useConfiguredDevices()
{
    engine_.useConfiguredDevices();
}

void CallManager::hangUpCall(int callId)
{
    if (!isEngineRunning())
        return;
    const std::optional<CallInfo> info = sip().callInfo(callId);
    // Without details the state cannot be judged, so a plain hang-up is still passed to the
    // engine.
    if (!info) {
        sip().hangUp(callId);
        return;
    }
    // An unanswered outgoing call, or an answer not yet acknowledged, ends at
    // once in the program even when the CANCEL cannot go out yet.
    const bool unansweredOutgoing = info->role == CallRole::Caller && info->state == CallState::Calling;
    const bool unacknowledged = info->role == CallRole::Callee && info->state == CallState::Connecting;
    // 487 is SIP's "Request Terminated"; other calls are hung up without a chosen code.
    if (unansweredOutgoing || unacknowledged)
        sip().hangUp(callId, 487);
    else
        sip().hangUp(callId);
}

// Ends the other conference members along with this call, but only if it is a confirmed member
// itself; otherwise just this one call ends. Members go through hangUpCall, which does not look at
// the conference, and the given call goes last.
void CallManager::hangUpCallAndConference(int callId)
{
    if (!isEngineRunning())
        return;
    const std::shared_ptr<CallData> data = sip().callData(callId);
    const std::optional<CallInfo> info = sip().callInfo(callId);
    bool inConference = false;
    if (data) {
        std::lock_guard lock(data->lock);
        inConference = data->inConference;
    }
    if (inConference && info && info->state == CallState::Confirmed) {
        for (int other : sip().calls()) {
            if (other == callId)
                continue;
            const std::shared_ptr<CallData> otherData = sip().callData(other);
            if (!otherData)
                continue;
            bool member;
            {
                // Released again before hangUpCall, so no member's lock is held while the engine
                // ends a call.
                std::lock_guard lock(otherData->lock);
                member = otherData->inConference;
            }
            if (member)
                hangUpCall(other);
        }
    }
    hangUpCall(callId);
}

void CallManager::hangUpAllCalls(bool keepHeld)
{
    if (!isEngineRunning())
        return;
    for (int callId : sip().calls()) {
        const std::optional<CallInfo> info = sip().callInfo(callId);
        // Incoming calls still ringing are left for the user to decide, and calls whose details
        // are gone are skipped.
        if (!info || IsUnansweredIncoming(*info))
            continue;
        // Only calls held from this side are spared by keepHeld.
        if (keepHeld && info->mediaStatus == MediaStatus::LocalHold)
            continue;
        hangUpCall(callId);
    }
}

int CallManager::countActiveCalls() const
{
    if (!isEngineRunning())
        return 0;
    QList<CallInfo> calls;
    for (int callId : sip().calls()) {
        // A call may have gone since the list was taken; it is then left out of the count.
        if (const std::optional<CallInfo> info = sip().callInfo(callId))
            calls << *info;
    }
    return CountActiveCalls(calls);
}

// A stopped engine and an unknown id both give an empty result, so callers need no separate check.
std::optional<CallInfo> CallManager::callInfo(int callId) const
{
    if (!isEngineRunning())
        return std::nullopt;
    return sip().callInfo(callId);
}

std::shared_ptr<CallData> CallManager::callData(int callId) const
{
    return isEngineRunning() ? sip().callData(callId) : nullptr;
}

int CallManager::selectedTabCallId() const
{
    // Before setWindows there are no windows to ask. The result -1 therefore covers no windows, no
    // selected tab and a tab without a call.
    const std::optional<CallTab> tab = windows_ ? windows_->selectedTab() : std::nullopt;
    return tab ? tab->callId : -1;
}
