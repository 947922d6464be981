#pragma once

#include "settings/Account.h"
#include "settings/IniFile.h"
#include "settings/PasswordProtection.h"

// The account sections "Account%d" of the settings file: SIP accounts are
// numbered 1, 2, 3 ... without gaps, the local account is number 0.
// Changes are written into the file's memory; the caller saves the file.
class AccountStore {
public:
    AccountStore(IniFile &file, const PasswordProtection &protection);

    static QString sectionName(int number);

    // Fills the record (defaults for missing keys). True when the section has
    // a key and a domain; the local account (0) always loads.
    bool load(int number, Account &account);
    // The same keys read from any section, e.g. "Settings" of older versions.
    Account loadFromSection(const QString &section, Account defaults = {});
    void save(int number, const Account &account);
    void removeSection(int number);

    // The number a new account gets: the first one that does not load.
    int firstFreeNumber();

    // Removes account n and moves the following ones down one place.
    // Returns the active account number afterwards: unchanged below n and
    // past an account without domain (where the moving stops), one lower for
    // a moved one (the same account), and for the deleted active account 1
    // when accounts remain, else 0.
    int remove(int number, int activeNumber);

private:
    QString readPassword(const QString &section);
    QString protectedForm(const QString &password) const;

    IniFile &file_;
    const PasswordProtection &protection_;
};
