// The main window's side of the calls: the call manager, the conversation
// window, the dialer and the incoming-call popups, and the commands other
// programs send.
#include "ui/CmainDlg.h"

#include "app/LanguagePack.h"
#include "app/Log.h"
#include "app/Product.h"
#include "app/RemoteCommand.h"
#include "calls/CallManager.h"
#include "calls/SoundTable.h"
#include "contacts/ContactLookup.h"
#include "contacts/ContactStore.h"
#include "conversation/MessagesDlg.h"
#include "engine/EngineController.h"
#include "settings/AppSettings.h"
#include "ui/Calls.h"
#include "ui/Dialer.h"
#include "ui/MainCallWindows.h"
#include "ui/OpenUrl.h"
#include "ui/RinginDlg.h"
#include "ui/RinginPopups.h"
#include "ui/StatusBar.h"
#include "ui/Transfer.h"

#include <QComboBox>
#include <QCursor>


// Builds the call side in dependency order. The contacts come first because the call manager, the
// conversation window and the popups all take `*contacts_`; the call manager follows because the
// three windows take `*callManager_`; the signals are wired once both ends exist. The engine, the
// history, the status bar and the page area must therefore be there before this runs.
// connectContacts() is left to the end because it hands `operations_` to the contacts page.
void CmainDlg::createCallHandling()
{
    createContacts();
    const QString soundFolder = SoundTable::folder(settings_.paths, QStringLiteral(BRISAVOZ_INSTALL_SOUNDSDIR));
    callManager_ = new CallManager(settings_, *engine_, *history_, *contacts_, hiddenMode_, soundFolder, this);
    messages_ = new MessagesDlg(settings_, *callManager_, *contacts_, hiddenMode_, {}, this);
    dialer_ = new Dialer(settings_, *callManager_);
    popups_ = new RinginPopups(settings_, *callManager_, *contacts_, *this);
    // Created after the call manager, so that it goes after it.
    callManager_->setWindows(new MainCallWindows(messages_, dialer_, popups_, this, this));
    // The dialer was created without a parent; it gets its owner here, as the window takes over
    // the pages it is given.
    setPhonePage(dialer_);
    setCallOperations(callManager_);

    connect(callManager_, &CallManager::statusText, statusBar_, &StatusBar::setStatus);
    // With `engine_` as the context object, Qt drops this connection when the engine is deleted,
    // so the lambda cannot run on an engine that is gone.
    connect(callManager_, &CallManager::refreshStatusRequested, engine_, [this] { engine_->refreshStatus(); });
    connect(callManager_, &CallManager::phoneTabRequested, this, [this] { selectTab(PhoneTab); });
    connect(callManager_, &CallManager::notice, this, [this](const QString &title, const QString &text) {
        showNotice(title, text);
    });
    connect(callManager_, &CallManager::missedCall, this, [this] { setMissedCall(true); });
    connect(callManager_, &CallManager::mainWindowRaiseRequested, this, [this] {
        bringToFront();
        restoreFromTray();
    });
    connect(callManager_, &CallManager::errorMessage, this, &CmainDlg::showError);
    connect(callManager_, &CallManager::callsChanged, dialer_, &Dialer::updateCallButtons);
    connect(callManager_, &CallManager::levelsRefreshRequested, dialer_, &Dialer::refreshLevels);

    connect(messages_, &MessagesDlg::callControlsChanged, dialer_, &Dialer::setCallControls);
    connect(messages_, &MessagesDlg::dialerNumberRequested, dialer_, &Dialer::setNumberBoxText);
    connect(messages_, &MessagesDlg::dialerClearRequested, dialer_, &Dialer::clearNumberBox);
    connect(messages_, &MessagesDlg::mainWindowToFrontRequested, this, [this] {
        bringToFront();
        restoreFromTray();
    });
    connect(messages_, &MessagesDlg::settingsChanged, this, [this] { settings_.saveLater(); });

    connect(dialer_, &Dialer::visitWebsiteRequested, this, [] { OpenUrl(QStringLiteral(BRISAVOZ_WEBSITE)); });
    connect(dialer_, &Dialer::mainMenuRequested, this, &CmainDlg::showMainMenu);
    connect(dialer_, &Dialer::hideWindowRequested, this, &QWidget::hide);
    connect(dialer_, &Dialer::settingsChanged, this, [this] { settings_.saveLater(); });
    // Written with save() at once, unlike the dialer's other settings, which go through
    // saveLater(). The setting is already stored when the status is refreshed.
    connect(dialer_, &Dialer::autoAnswerToggled, this, [this] {
        settings_.save();
        engine_->refreshStatus();
    });
    connect(dialer_, &Dialer::autoConferenceToggled, this, [this] {
        settings_.save();
        engine_->refreshStatus();
    });
    connect(dialer_, &Dialer::doNotDisturbToggled, this, [this] {
        engine_->setOwnPresence(true, false);
        settings_.save();
    });
    connect(dialer_, &Dialer::transferRequested, this, [this] { openTransferDialog(false); });
    connect(dialer_, &Dialer::conferenceMenuRequested, this, [this] { messages_->showCallMenu(true, QCursor::pos()); });
    connect(messages_, &MessagesDlg::transferDialogRequested, this, [this](bool invite) { openTransferDialog(invite); });
    // The dialog acts on the selected tab's call: it goes with it.
    connect(messages_, &MessagesDlg::selectedCallEnded, this, [this] {
        // `transfer_` is a QPointer: null until the dialog has been opened once, and null again
        // should the dialog be deleted.
        if (transfer_)
            transfer_->reject();
    });
    connect(engine_, &EngineController::messageWaitingChanged, dialer_, &Dialer::setMessageWaiting);

    connect(popups_, &RinginPopups::ringSoundStopRequested, callManager_, &CallManager::stopSound);
    connect(popups_, &RinginPopups::statusChanged, statusBar_, &StatusBar::setStatus);
    connect(popups_, &RinginPopups::noticeRequested, this,
            [this](const QString &title, const QString &text) { showNotice(title, text); });
    connect(popups_, &RinginPopups::declined, callManager_, &CallManager::rememberHandledCall);
    connect(this, &CmainDlg::restoredFromTray, popups_, &RinginPopups::showAll);
    // Calls that run silently kept their window out of sight until now.
    connect(this, &CmainDlg::restoredFromTray, this, [this] {
        // All three conditions must hold. With `silent` on, `singleMode` off and one active call
        // the window is shown; with no active call, or in single mode, restoring from the tray
        // leaves it as it is.
        if (settings_.silent && !settings_.singleMode && callManager_->countActiveCalls() > 0)
            messages_->show();
    });

    connect(this, &CmainDlg::openConversationRequested, this, [this](const QString &number, const QString &name) {
        // `number` and `name` are captured by value, so the callback does not depend on the
        // signal's references however late it runs.
        engine_->afterFirstStart(this, [this, number, name] { showConversation(number, name); });
    });
    // The other end of callRequest(): an address that had to wait for the account comes back here
    // with the registration and is dialled. An empty text places nothing.
    connect(engine_, &EngineController::registered, this, [this](const QString &pendingDialText) {
        if (!pendingDialText.isEmpty())
            placeCall(pendingDialText);
    });
    // The `&&` stops at an unavailable button and gives false without pressing it. Otherwise the
    // comma operator runs call() and then gives true, whatever the call comes to.
    setDialerCallButton([this] { return dialer_->callButtonAvailable() && (dialer_->call(), true); });
    // Without a popup the handler gives false, which leaves the key to the dialer's button and
    // then to the selected conversation. With one, Stop declines and every other key answers; only
    // the first popup is touched, so a second ringing call needs a second key press.
    setIncomingPopupMediaKeys([this](MediaKey key) {
        RinginDlg *popup = popups_->first();
        if (!popup)
            return false;
        if (key == MediaKey::Stop)
            popup->decline();
        else
            popup->answer();
        return true;
    });
    connectContacts();
}

void CmainDlg::openTransferDialog(bool invite, const QString &number)
{
    // The signal is connected only together with a new dialog. Connecting at each opening would
    // pile up connections, and one chosen target would then be handled several times.
    if (!transfer_) {
        transfer_ = new Transfer(messages_);
        // The mode comes with the signal, so one connection serves both uses of the dialog. The
        // call to transfer is looked up when the target is chosen, not when the dialog opens: it
        // is the call of the tab selected at that moment.
        connect(transfer_, &Transfer::targetChosen, this, [this](Transfer::Mode mode, const QString &target) {
            if (mode == Transfer::Mode::Invite)
                callManager_->inviteToConference(target);
            else
                callManager_->transferCall(callManager_->selectedTabCallId(), target);
        });
    }
    // Every contact is offered, whatever the contacts page filters.
    contactStore_->clearFilter();
    // Gathered anew at each opening, because the dialog is kept between uses and would otherwise
    // offer the contacts of an earlier time. The filter has to be cleared before this loop, and it
    // is cleared in the store itself, not just for the dialog.
    Transfer::Contacts contacts;
    for (const Contact *contact : contactStore_->all())
        contacts.emplace_back(contact->name, contact->number);
    transfer_->openFor(invite ? Transfer::Mode::Invite : Transfer::Mode::Transfer, contacts, number);
}

// Parses the text once and hands the action to the call manager, the dialer or the window, so
// createCallHandling() must have run before. Only Transfer, Dtmf and Call use `command.text`. The
// switch has no default: an action added to RemoteCommand does nothing until it gets a case here.
void CmainDlg::processCommand(const QString &text)
{
    const RemoteCommand command = RemoteCommand::parse(text);
    switch (command.action) {
    case RemoteCommand::Action::None:
        return;
    case RemoteCommand::Action::Minimize:
        // Hidden altogether, not reduced to an icon in the task bar.
        hide();
        return;
    case RemoteCommand::Action::Answer:
        callManager_->answerRingingCall();
        return;
    case RemoteCommand::Action::HangUpAll:
        callManager_->hangUpAllCalls(false);
        return;
    case RemoteCommand::Action::Hold:
        // The command names no call, so hold, like transfer below, acts on the call of the
        // selected conversation tab.
        callManager_->toggleHold(callManager_->selectedTabCallId());
        return;
    case RemoteCommand::Action::Transfer:
        callManager_->transferCall(callManager_->selectedTabCallId(), command.text);
        return;
    case RemoteCommand::Action::MicMute:
        dialer_->toggleMicrophoneMute();
        return;
    case RemoteCommand::Action::SpeakerMute:
        dialer_->toggleSpeakerMute();
        return;
    case RemoteCommand::Action::MicUp:
        dialer_->microphoneUp();
        return;
    case RemoteCommand::Action::MicDown:
        dialer_->microphoneDown();
        return;
    case RemoteCommand::Action::SpeakerUp:
        dialer_->speakerUp();
        return;
    case RemoteCommand::Action::SpeakerDown:
        dialer_->speakerDown();
        return;
    case RemoteCommand::Action::Dtmf:
        dialer_->enterDigits(command.text);
        return;
    case RemoteCommand::Action::Call:
        callRequest(command.text);
        return;
    }
}

// A call asked for from outside waits while the account registers.
void CmainDlg::callRequest(const QString &address)
{
    selectTab(PhoneTab);
    // A phone started hidden stays out of sight.
    if (!hiddenMode_) {
        bringToFront();
        restoreFromTray();
    }
    SipEngine &sip = engine_->engine();
    // Tells whether the account that would carry the call can do so now; if not, the address is
    // parked further down.
    bool placeNow;
    if (settings_.accountId < 1) {
        placeNow = sip.isAccountValid(engine_->localAccountId());
        // With no active account and the local one switched off there is nothing to wait for, so
        // the request is dropped. A local account that is enabled but not yet valid lets the
        // address wait instead.
        if (!placeNow && !settings_.enableLocalAccount)
            return;
    } else {
        const SipEngine::AccountInfo info = sip.accountInfo(engine_->activeAccountId());
        // An account that does not register can call as soon as it is valid. One that does must
        // have got 200, the SIP success code: with 401, for example, the address waits, with 200
        // it is dialled at once.
        placeNow = sip.isAccountValid(engine_->activeAccountId())
                   && (!info.hasRegistration || info.statusCode == 200);
    }
    if (placeNow)
        placeCall(address);
    else
        engine_->setPendingDialText(address);
}

// The Message command shows the party's tab, in front even when it was open.
void CmainDlg::showConversation(const QString &number, const QString &name)
{
    // openConversation() stands first in the condition so that it runs in hidden mode too; only
    // bringing the window forward is skipped there.
    if (!callManager_->openConversation(number, name, false) || hiddenMode_)
        return;
    // raise() alone does not bring back a minimized window.
    if (messages_->isMinimized())
        messages_->showNormal();
    messages_->raise();
    messages_->activateWindow();
}

void CmainDlg::placeCall(const QString &address)
{
    // Requests placed at once and those that waited for registration both end here, so the address
    // is turned into a number in this one place. An empty result leaves the number box untouched
    // and calls nobody.
    const QString number = RemoteCommand::numberToPlace(address);
    if (number.isEmpty())
        return;
    dialer_->setNumberBoxText(number);
    callManager_->makeCall(number, false);
}
