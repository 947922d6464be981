/*
 * Moves the settings record between memory and the "Settings" section with one key table for both
 * directions. Loading reads the table, remembers the text found for each key, sets up password
 * protection and then settles which account is active, moving an account from the old layout into
 * a section of its own. Saving compares each value with the remembered text and passes on only the
 * differences. load() has to run before passwordProtection() is used, since it creates the object
 * behind it.
 */
#include "settings/AppSettings.h"

#include "settings/AccountStore.h"
#include "settings/KeyTable.h"

#include <array>

namespace {

using Key = KeyTable::Key<AppSettings>;
using KeyTable::BoolRule;
using S = AppSettings;

const QString kSettings = QStringLiteral("Settings");

// The keys of "Settings" in the order they are written.
const std::array kKeys = std::to_array<Key>({
    {"accountId", &S::accountId},
    {"singleMode", &S::singleMode},
    {"ringingSound", &S::ringingSound},
    {"volumeRing", &S::volumeRing},
    {"audioRingDevice", &S::audioRingDevice, BoolRule::Number, true},
    {"audioOutputDevice", &S::audioOutputDevice, BoolRule::Number, true},
    {"audioInputDevice", &S::audioInputDevice, BoolRule::Number, true},
    {"micAmplification", &S::micAmplification},
    {"swLevelAdjustment", &S::swLevelAdjustment},
    {"audioCodecs", &S::audioCodecs},
    {"VAD", &S::VAD},
    {"EC", &S::EC},
    {"forceCodec", &S::forceCodec},
    {"rport", &S::rport, BoolRule::NotZero},
    {"sourcePort", &S::sourcePort},
    {"rtpPortMin", &S::rtpPortMin},
    {"rtpPortMax", &S::rtpPortMax},
    {"dnsSrvNs", &S::dnsSrvNs},
    {"dnsSrv", &S::dnsSrv, BoolRule::IsOne},
    {"STUN", &S::STUN},
    {"enableSTUN", &S::enableSTUN, BoolRule::IsOne},
    {"recordingPath", &S::recordingPath},
    {"recordingFormat", &S::recordingFormat},
    {"autoRecording", &S::autoRecording, BoolRule::IsOne},
    {"DTMFMethod", &S::DTMFMethod, BoolRule::Number, false, 3},
    {"autoAnswer", &S::autoAnswer},
    {"autoAnswerDelay", &S::autoAnswerDelay},
    {"denyIncoming", &S::denyIncoming},
    {"usersDirectory", &S::usersDirectory},
    {"defaultAction", &S::defaultAction},
    {"usersDirectoryInsecure", &S::usersDirectoryInsecure},
    {"enableMediaButtons", &S::enableMediaButtons},
    {"localDTMF", &S::localDTMF},
    {"enableLog", &S::enableLog},
    {"bringToFrontOnIncoming", &S::bringToFrontOnIncoming},
    {"enableLocalAccount", &S::enableLocalAccount, BoolRule::IsOne},
    {"randomAnswerBox", &S::randomAnswerBox},
    {"callWaiting", &S::callWaiting},
    {"updatesInterval", &S::updatesInterval},
    {"checkUpdatesTime", &S::checkUpdatesTime},
    {"noResize", &S::noResize, BoolRule::IsOne},
    {"userAgent", &S::userAgent},
    {"autoHangUpTime", &S::autoHangUpTime},
    {"maxConcurrentCalls", &S::maxConcurrentCalls},
    {"noIgnoreCall", &S::noIgnoreCall, BoolRule::IsOne},
    {"cmdOutgoingCall", &S::cmdOutgoingCall},
    {"cmdIncomingCall", &S::cmdIncomingCall},
    {"cmdCallRing", &S::cmdCallRing},
    {"cmdCallAnswer", &S::cmdCallAnswer},
    {"cmdCallBusy", &S::cmdCallBusy},
    {"cmdCallStart", &S::cmdCallStart},
    {"cmdCallEnd", &S::cmdCallEnd},
    {"silent", &S::silent, BoolRule::IsOne},
    {"portKnockerHost", &S::portKnockerHost},
    {"portKnockerPorts", &S::portKnockerPorts},
    {"mainX", &S::mainX},
    {"mainY", &S::mainY},
    {"mainW", &S::mainW},
    {"mainH", &S::mainH},
    {"messagesX", &S::messagesX},
    {"messagesY", &S::messagesY},
    {"messagesW", &S::messagesW},
    {"messagesH", &S::messagesH},
    {"ringinX", &S::ringinX},
    {"ringinY", &S::ringinY},
    {"callsWidth0", &S::callsWidth0},
    {"callsWidth1", &S::callsWidth1},
    {"callsWidth2", &S::callsWidth2},
    {"callsWidth3", &S::callsWidth3},
    {"callsWidth4", &S::callsWidth4},
    {"contactsWidth0", &S::contactsWidth0},
    {"contactsWidth1", &S::contactsWidth1},
    {"contactsWidth2", &S::contactsWidth2},
    {"volumeOutput", &S::volumeOutput},
    {"volumeInput", &S::volumeInput},
    {"activeTab", &S::activeTab},
    {"AA", &S::AA},
    {"AC", &S::AC},
    {"DND", &S::DND},
    {"alwaysOnTop", &S::alwaysOnTop},
    {"lastCallNumber", &S::lastCallNumber},
    {"lastCallHasVideo", &S::lastCallHasVideo, BoolRule::IsOne},
});

// Keys of the single account that older versions kept in "Settings".
const std::array kLegacyAccountKeys = {
    "server", "proxy", "SRTP", "transport", "publicAddr", "publish", "STUN", "ICE",
    "allowRewrite", "domain", "authID", "username", "passwordSize", "password", "id", "displayName",
};

}  // namespace

// The order matters: defaults that depend on the paths come before the table is read, and the
// password key before the accounts.
void AppSettings::load(const AppPaths &appPaths)
{
    paths = appPaths;
    startTime = QDateTime::currentDateTime();
    // Set before the table is read, so that a path in the file can replace it.
    recordingPath = paths.defaultRecordingsFolder;

    // This replaces the IniFile object, so a reference taken from file() earlier does not refer to
    // the new one.
    file_ = std::make_shared<IniFile>(paths.settingsFile);
    // An unusable file gives false here too, as a newly created one does.
    settingsFileExisted = file_->open() == IniFile::OpenResult::Existed;

    KeyTable::readAll<AppSettings>(*file_, kSettings, kKeys, *this);
    // The text from the file is remembered, not the value in the record. An absent key therefore
    // differs from its default and is written by the next save().
    savedValues_.clear();
    for (const Key &key : kKeys)
        savedValues_.push_back(KeyTable::stored(*file_, kSettings, key));
    if (const auto key = file_->read(kSettings, QStringLiteral("passwordKey")); key && !key->isEmpty())
        passwordKey = *key;
    // resolveActiveAccount() dereferences this pointer, and the key must be final by now because
    // it is handed over here.
    protection_ = std::make_shared<PasswordProtection>(passwordKey);

    resolveActiveAccount();
    file_->save();  // passwords rewritten in the current form, migrated account
}

void AppSettings::resolveActiveAccount()
{
    AccountStore accounts(*file_, *protection_);
    // The key is read directly because the record cannot tell a missing accountId from a stored 0,
    // and only a missing or empty one leads to the old layout.
    const std::optional<QString> stored = file_->read(kSettings, QStringLiteral("accountId"));
    if (stored && !stored->isEmpty()) {
        accountId = KeyTable::parseInt(*stored);
        // Number 0 is the local account. With that switched off, a stored 0 becomes 1, and goes
        // back to 0 if account 1 does not load.
        if (accountId == 0 && !enableLocalAccount)
            accountId = 1;
        if (accountId != 0 && !accounts.load(accountId, account))
            accountId = 0;
    } else {
        // Older versions kept their one account in "Settings" itself.
        const bool hadKeys = file_->hasSection(kSettings);
        // The account and hadKeys are both taken before the loop below, which removes the keys
        // they depend on. A password that reading rewrites in "Settings" is removed there too.
        account = accounts.loadFromSection(kSettings);
        for (const char *key : kLegacyAccountKeys)
            file_->remove(kSettings, QString::fromLatin1(key));
        accountId = 0;
        // The old account needs a domain, the same condition under which account 1 will load at
        // the next start.
        if (hadKeys && !account.domain.isEmpty()) {
            accounts.save(1, account);
            accountId = 1;
            // Written at once so that the next start finds the number and does not search the old
            // layout again.
            file_->write(kSettings, QStringLiteral("accountId"), QStringLiteral("1"));
        } else {
            account = Account();
        }
    }
    // The result needs no check, since number 0 loads even without a section.
    accounts.load(0, localAccount);
}

void AppSettings::save()
{
    // A key the program did not change keeps what the file holds now, even
    // when that was edited by hand since.
    savedValues_.resize(kKeys.size());
    // Before any load the remembered list is filled with empty entries by the resize, so every key
    // counts as changed.
    for (size_t i = 0; i < kKeys.size(); ++i) {
        const QString value = KeyTable::formatted(kKeys[i], *this);
        // A key that was absent differs even from an empty value, so it is written as an empty
        // key.
        if (savedValues_[i] == value)
            continue;
        file_->write(kSettings, QString::fromLatin1(kKeys[i].name), value);
        // Updated before the disk is written. If that write fails, the file object still holds the
        // change and tries again at its next save.
        savedValues_[i] = value;
    }
    file_->save();
}

// With a hook installed the change stays only in this record until save() runs.
void AppSettings::saveLater()
{
    if (deferredSaveHook)
        deferredSaveHook();
    else
        save();
}
