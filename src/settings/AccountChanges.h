#pragma once

struct Account;
struct AppSettings;

// The user's account changes as they reach the settings: numbering, which
// account is active and its copy in memory. Each change is written to the
// file at once. The caller takes the active account out of the engine
// before a change and registers it again afterwards.
class AccountChanges {
public:
    explicit AccountChanges(AppSettings &settings);

    // Stores a SIP account under its number, or a new one (-1) under the
    // first free number, and makes it the active account. Returns its number.
    int saveAndActivate(int number, Account account);
    // Stores the local account and reloads its copy in memory.
    void saveLocal(Account account);
    // Removes account n (n >= 1); the following accounts move down one place
    // and `accountId` follows the active one. When the removed account was
    // active, account 1 becomes active, or none when no account is left.
    void remove(int number);
    // Makes account n active, or none when n is the active account already.
    void activate(int number);

private:
    void loadActive(int number);
    void save();

    AppSettings &settings_;
};
