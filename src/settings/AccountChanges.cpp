/*
 * Applies account edits in one pattern: change the sections through a short-lived AccountStore,
 * bring the active number and the copy in memory into line, then write to disk. The copies are
 * read back from the store, so they carry the corrections a load makes.
 */
#include "settings/AccountChanges.h"

#include "settings/AccountStore.h"
#include "settings/AppSettings.h"

AccountChanges::AccountChanges(AppSettings &settings) : settings_(settings)
{
}

int AccountChanges::saveAndActivate(int number, Account account)
{
    AccountStore store(settings_.file(), settings_.passwordProtection());
    if (number < 1)
        number = store.firstFreeNumber();
    account.credentialsStored = true;
    store.save(number, account);
    loadActive(number);
    save();
    return number;
}

void AccountChanges::saveLocal(Account account)
{
    AccountStore store(settings_.file(), settings_.passwordProtection());
    account.credentialsStored = true;
    store.save(0, account);
    store.load(0, settings_.localAccount);
    save();
}

void AccountChanges::remove(int number)
{
    AccountStore store(settings_.file(), settings_.passwordProtection());
    const bool wasActive = number == settings_.accountId;
    const int active = store.remove(number, settings_.accountId);
    if (wasActive)
        loadActive(active);
    else
        settings_.accountId = active;  // the same account, perhaps under a lower number
    save();
}

void AccountChanges::activate(int number)
{
    // Works as a switch: with account 2 active, activate(2) leads to 0 and activate(3) to 3.
    loadActive(number == settings_.accountId ? 0 : number);
    save();
}

void AccountChanges::loadActive(int number)
{
    settings_.accountId = number;
    if (number == 0) {
        settings_.account = Account();
        return;
    }
    // A section without keys or without a domain does not load; accountId then falls back to 0.
    if (!AccountStore(settings_.file(), settings_.passwordProtection()).load(number, settings_.account))
        settings_.accountId = 0;
}

// Account sections first, then the settings with `accountId`.
void AccountChanges::save()
{
    // settings_.save() saves the file again, which does nothing when this save succeeded and no
    // setting changed.
    settings_.file().save();
    settings_.save();
}
