// The main window's side of the accounts: the account dialog and the flows
// it and the main menu drive. Each flow takes the active account out of the
// engine, changes the settings, shows the new active account on the dialer
// and the status bar, and registers it.
#include "ui/CmainDlg.h"

#include "app/Product.h"
#include "engine/EngineController.h"
#include "settings/AccountChanges.h"
#include "settings/AccountStore.h"
#include "settings/AppSettings.h"
#include "ui/AccountDlg.h"
#include "ui/Dialer.h"
#include "ui/MainMenuModel.h"
#include "ui/StatusBar.h"

void CmainDlg::openAccountDialog(int index, bool focusPassword)
{
    if (!accountDlg_) {
        accountDlg_ = new AccountDlg(settings_, this);
        connect(accountDlg_, &AccountDlg::saveRequested, this, &CmainDlg::saveAccount);
        connect(accountDlg_, &AccountDlg::removeRequested, this, &CmainDlg::removeAccount);
    }
    accountDlg_->load(index);
    accountDlg_->show();
    accountDlg_->raise();
    accountDlg_->activateWindow();
    if (focusPassword)
        accountDlg_->focusPassword();
}

// A phone without any account offers to add one, unless it is to stay
// quiet or works with the local account only.
void CmainDlg::inviteToAddAccount()
{
    if (hiddenMode_ || settings_.silent || settings_.accountId != 0 || settings_.enableLocalAccount)
        return;
    Account first;
    if (!AccountStore(settings_.file(), settings_.passwordProtection()).load(1, first))
        openAccountDialog(-1);
}

// A saved SIP account becomes the active one; the local account goes back
// into the engine as it now stands.
void CmainDlg::saveAccount(int index, const Account &account)
{
    accountDlg_ = nullptr;  // it goes by itself
    AccountChanges changes(settings_);
    if (index == 0) {
        changes.saveLocal(account);
        engine_->reAddLocalAccount();
        return;
    }
    engine_->unregisterActiveAccount();
    changes.saveAndActivate(index, account);
    showActiveAccount();
    engine_->registerActiveAccount();
}

void CmainDlg::removeAccount(int number)
{
    accountDlg_ = nullptr;  // it goes by itself
    const bool wasActive = number == settings_.accountId;
    if (wasActive)
        engine_->unregisterActiveAccount();
    AccountChanges(settings_).remove(number);
    showActiveAccount();
    if (wasActive)
        engine_->registerActiveAccount();
}

// Choosing the active account again leaves the phone without one.
void CmainDlg::activateAccount(int number)
{
    if (settings_.accountId != 0)
        engine_->unregisterActiveAccount();
    AccountChanges(settings_).activate(number);
    showActiveAccount();
    engine_->registerActiveAccount();
}

// The dialer's toggles and voicemail button, the account pane, and without
// an active account the plain title and status.
void CmainDlg::showActiveAccount()
{
    dialer_->rebuildStatusToggles();
    dialer_->setMessageWaiting(false);
    showAccountPane();
    if (settings_.accountId == 0) {
        setWindowTitle(kProductName);
        engine_->refreshStatus();
    }
}

void CmainDlg::showAccountPane()
{
    statusBar_->setAccountPane(settings_.accountId != 0 ? MainMenuModel::accountTitle(settings_.account)
                                                        : QString());
}
