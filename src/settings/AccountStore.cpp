/*
 * Translates between Account records and their sections in the settings file. Reading goes through
 * two key tables with the credentials handled between them, and then corrects out-of-range
 * intervals; writing follows the same order. A number counts as taken only while its section
 * loads, and both the search for a free number and the renumbering after a removal rest on that
 * test. Reading can also change the file's memory, because an older password form is replaced on
 * the way.
 */
#include "settings/AccountStore.h"

#include "settings/KeyTable.h"

#include <array>

namespace {

using Key = KeyTable::Key<Account>;
using KeyTable::BoolRule;

// Written before the credentials, in this order.
const std::array<Key, 4> kLeadingKeys{{
    {"label", &Account::label},
    {"server", &Account::server},
    {"proxy", &Account::proxy},
    {"domain", &Account::domain},
}};

const Key kUsername{"username", &Account::username};

// Written after the credentials, in this order.
const std::array<Key, 15> kTrailingKeys{{
    {"authID", &Account::authID},
    {"displayName", &Account::displayName},
    {"dialingPrefix", &Account::dialingPrefix},
    {"dialPlan", &Account::dialPlan},
    {"hideCID", &Account::hideCID, BoolRule::IsOne},
    {"voicemailNumber", &Account::voicemailNumber},
    {"transport", &Account::transport},
    {"publicAddr", &Account::publicAddr},
    {"SRTP", &Account::SRTP},
    {"registerRefresh", &Account::registerRefresh},
    {"keepAlive", &Account::keepAlive},
    {"publish", &Account::publish, BoolRule::IsOne},
    {"ICE", &Account::ICE, BoolRule::IsOne},
    {"allowRewrite", &Account::allowRewrite, BoolRule::IsOne},
    {"disableSessionTimer", &Account::disableSessionTimer, BoolRule::IsOne},
}};

// The stored password may be longer than an ordinary value.
constexpr int kMaxPasswordText = 1040;

// The password stays out of the key tables because its stored text is not the field's value.
const QString kPassword = QStringLiteral("password");
const QString kPasswordSize = QStringLiteral("passwordSize");

}  // namespace

// Keeps references only, so the file and the protection must outlive the store.
AccountStore::AccountStore(IniFile &file, const PasswordProtection &protection)
    : file_(file), protection_(protection)
{
}

QString AccountStore::sectionName(int number)
{
    return QStringLiteral("Account%1").arg(number);
}

Account AccountStore::loadFromSection(const QString &section, Account account)
{
    KeyTable::readAll<Account>(file_, section, kLeadingKeys, account);
    KeyTable::read<Account>(file_, section, kUsername, account);
    KeyTable::readAll<Account>(file_, section, kTrailingKeys, account);
    account.password = readPassword(section);
    // Nothing in the file records this flag; an empty username stands for it. The next save of
    // such an account writes both credentials empty again.
    account.credentialsStored = !account.username.isEmpty();
    // Zero or less means unset, while a small positive value is raised: 0 gives 300, 5 gives 10
    // and 60 stays.
    if (account.registerRefresh <= 0)
        account.registerRefresh = 300;
    else if (account.registerRefresh < 10)
        account.registerRefresh = 10;
    if (account.keepAlive <= 0)
        account.keepAlive = 15;
    return account;
}

// The record is overwritten even when the result is false, so pass a scratch one where the old
// content matters.
bool AccountStore::load(int number, Account &account)
{
    const QString section = sectionName(number);
    if (number == 0) {
        account = loadFromSection(section, Account::localDefaults());
        return true;
    }
    account = loadFromSection(section);
    return file_.hasSection(section) && !account.domain.isEmpty();
}

// Tries the forms from newest to oldest: the protected text, then binary data with its size key,
// then clear text. The last two are rewritten in the newest form.
QString AccountStore::readPassword(const QString &section)
{
    const QString stored = file_.read(section, kPassword, kMaxPasswordText).value_or(QString());
    if (stored.isEmpty())
        return {};
    if (!protection_.isAvailable())
        return stored;
    if (const auto password = protection_.unprotect(stored))
        return *password;

    // An older form: binary data with a checksum, or a password typed in clear.
    QString password = stored;
    const QString sizeText = file_.read(section, kPasswordSize).value_or(QString());
    // The size key marks the binary form. Without it the stored text itself is taken as the
    // password.
    if (!sizeText.isEmpty()) {
        int size = KeyTable::parseInt(sizeText);
        if (size < 1)
            size = 16;
        const auto bytes = PasswordProtection::readProfileStruct(stored, size);
        const auto decrypted = bytes ? protection_.unprotectBytes(*bytes) : std::nullopt;
        if (!decrypted)
            return stored;  // unreadable: keep the stored text untouched
        password = *decrypted;
    }
    // The new form is made before the old one is touched, so when protect() gives nothing both
    // keys stay as they were.
    if (const auto rewritten = protection_.protect(password)) {
        file_.write(section, kPassword, *rewritten);
        file_.remove(section, kPasswordSize);
    }
    return password;
}

QString AccountStore::protectedForm(const QString &password) const
{
    if (password.isEmpty())
        return {};
    return protection_.protect(password).value_or(password);
}

void AccountStore::save(int number, const Account &account)
{
    const QString section = sectionName(number);
    KeyTable::writeAll<Account>(file_, section, kLeadingKeys, account);
    if (account.credentialsStored) {
        KeyTable::write<Account>(file_, section, kUsername, account);
        file_.write(section, kPassword, protectedForm(account.password));
    } else {
        // Empty values are written over the old ones, so credentials saved earlier do not stay in
        // the section.
        file_.write(section, kUsername.name, QString());
        file_.write(section, kPassword, QString());
    }
    KeyTable::writeAll<Account>(file_, section, kTrailingKeys, account);
}

void AccountStore::removeSection(int number)
{
    file_.removeSection(sectionName(number));
}

// With accounts 1 and 2 loading and no section 3, the result is 3. A section without a domain
// counts as free as well.
int AccountStore::firstFreeNumber()
{
    Account probe;
    int number = 1;
    while (load(number, probe))
        ++number;
    return number;
}

int AccountStore::remove(int number, int activeNumber)
{
    // The sections move as they stand, so keys of other versions and the
    // stored passwords travel with their account.
    // Moving stops at the first section that does not load (no domain);
    // accounts past it keep their numbers.
    Account next;
    // The section must go first, to make room for the next one. Removing 2 of 1 to 4 renames 3 to
    // 2, then 4 to 3, and stops at 5.
    removeSection(number);
    int k = number + 1;
    for (; load(k, next); ++k)
        file_.renameSection(sectionName(k), sectionName(k - 1));
    const int firstNotMoved = k;

    // The old number may now belong to another account, so account 1 is chosen if it loads.
    if (activeNumber == number)
        return load(1, next) ? 1 : 0;
    // In the example above firstNotMoved is 5: active 4 becomes 3, while active 1 and active 7
    // stay.
    if (activeNumber > number && activeNumber < firstNotMoved)
        return activeNumber - 1;
    return activeNumber;
}
