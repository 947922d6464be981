/*
 * Keeps the contacts in list order and holds two views of them made of plain pointers: an index by
 * number for updates, and the rows that pass the filter. Changes run inside a batch, and when the
 * outermost batch ends the rows are rebuilt and reset() is emitted. Emptying the filter can reread
 * the file and replace contact objects, so operations do that before they take pointers or counts.
 * Presence reports find their contact by its key, which survives a reread for a contact that stays
 * subscribed.
 */
#include "contacts/ContactStore.h"

#include "contacts/ContactsFile.h"
#include "contacts/PresenceSubscriptions.h"
#include "settings/IniFile.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

const QString kLegacySection = QStringLiteral("Contacts");

// The name a contact gets from its first and last name.
QString composedName(const Contact &contact)
{
    // "Ann" and "Lee" give "Ann Lee"; "Ann" in both fields gives just "Ann". With only a last name
    // the leading space is trimmed away.
    const QString name = contact.firstname != contact.lastname ? contact.firstname + u' ' + contact.lastname
                                                               : contact.firstname;
    return name.trimmed();
}

constexpr ContactFields kStoredFields =
    fieldBit(ContactField::Name) | fieldBit(ContactField::Number) | fieldBit(ContactField::Firstname)
    | fieldBit(ContactField::Lastname) | fieldBit(ContactField::Phone) | fieldBit(ContactField::Mobile)
    | fieldBit(ContactField::Email) | fieldBit(ContactField::Address) | fieldBit(ContactField::City)
    | fieldBit(ContactField::State) | fieldBit(ContactField::Zip) | fieldBit(ContactField::Comment)
    | fieldBit(ContactField::Id);

}  // namespace

// Changes of the contacts go between aboutToReset() and reset(); nested
// changes announce once.
ContactStore::Batch::Batch(ContactStore &store) : store_(store)
{
    // The depth is raised before the signal goes out, so a change made by a receiver joins this
    // batch.
    if (store_.batchDepth_++ == 0)
        emit store_.aboutToReset();
}

ContactStore::Batch::~Batch()
{
    if (--store_.batchDepth_ == 0) {
        // The rows come before the signal, since the views read them in answer to reset() and the
        // old pointers may be gone.
        store_.rebuildRows();
        emit store_.reset();
    }
}

ContactStore::ContactStore(QString filePath, IniFile *legacySettings, QObject *parent)
    : QObject(parent), filePath_(std::move(filePath)), legacySettings_(legacySettings)
{
}

ContactStore::~ContactStore() = default;

void ContactStore::readFile()
{
    // No value means the file could not be opened, and only then is the old section imported. A
    // file that opens but holds nothing usable gives an empty list.
    std::optional<std::vector<Contact>> read = ContactsFile::read(filePath_);
    bool importedLegacy = false;
    if (!read) {
        read = legacySettings_ ? ContactsFile::readLegacySection(*legacySettings_) : std::vector<Contact>();
        importedLegacy = true;
    }
    // Contacts still subscribed keep their object, and with it their state.
    std::unordered_map<QString, std::unique_ptr<Contact>> subscribed;
    if (subscriptionsActive_) {
        for (auto &contact : contacts_) {
            // Only the first watched contact of a number is kept. Another one with that number
            // ends its subscription here, as its object goes with the clear below.
            if (contact->presence && !subscribed.contains(contact->number))
                subscribed.emplace(contact->number, std::move(contact));
            else if (contact->presence)
                unsubscribe(*contact);
        }
    }
    contacts_.clear();
    byNumber_.clear();
    for (const Contact &fromFile : *read) {
        // Each contact goes to the top: the file's last contact comes first.
        auto kept = subscribed.find(fromFile.number);
        // The entry is found but null when the file names the number twice: the first contact took
        // the kept object, the second becomes a new one.
        if (kept == subscribed.end() || !kept->second) {
            insertNew(fromFile);
            continue;
        }
        std::unique_ptr<Contact> contact = std::move(kept->second);
        Contact state = *contact;
        *contact = fromFile;
        // The assignment overwrote what the file does not store, so it is put back. The key must
        // stay the same, or reports of the running subscription would no longer find the contact.
        contact->presenceImage = state.presenceImage;
        contact->ringing = state.ringing;
        contact->info = state.info;
        contact->key = state.key;
        if (!contact->presence)
            unsubscribe(state);
        contacts_.push_front(std::move(contact));
        indexNumber(contacts_.front().get());
    }
    // Subscribed contacts that left the file lose their subscription.
    for (auto &[number, contact] : subscribed)
        if (contact)
            unsubscribe(*contact);
    if (importedLegacy) {
        if (legacySettings_ && legacySettings_->hasSection(kLegacySection)) {
            legacySettings_->removeSection(kLegacySection);
            legacySettings_->save();
        }
        // The import is written out even when it is empty, so that the next start finds a contacts
        // file.
        save();
    }
    rememberFileState();
    // The file knows nothing of the chosen sorting, so it is applied again; with column -1 this
    // returns without a change.
    sort(sortColumn_, sortOrder_);
}

void ContactStore::load()
{
    Batch batch(*this);
    readFile();
}

bool ContactStore::save()
{
    clearFilter();
    const bool written = ContactsFile::write(filePath_, all());
    // Taken after the write, so that the store's own write does not look like a change on disk.
    rememberFileState();
    return written;
}

std::vector<const Contact *> ContactStore::all() const
{
    std::vector<const Contact *> contacts;
    contacts.reserve(contacts_.size());
    for (const auto &contact : contacts_)
        contacts.push_back(contact.get());
    return contacts;
}

// Puts a copy at the top of the list under a fresh key, with any presence state of the source
// dropped. The returned pointer stays good while the list grows or is sorted, because only the
// owning pointers move.
Contact *ContactStore::insertNew(const Contact &from)
{
    auto contact = std::make_unique<Contact>(from);
    contact->presenceImage = ImageNotSubscribed;
    contact->ringing = false;
    contact->stale = false;
    contact->key = nextKey_++;
    contacts_.push_front(std::move(contact));
    indexNumber(contacts_.front().get());
    return contacts_.front().get();
}

bool ContactStore::addOrUpdate(const Contact &given, bool save, bool noLookup, ContactFields keys,
                               const QString &previousNumber)
{
    // Done before any row is looked up: emptying the filter may reread the file and delete
    // contacts. It also leaves save() below with no filter to empty.
    if (save)
        clearFilter();
    Contact contact = given;
    // Without a number the mobile counts before the phone, and without a name the number stands
    // in. Mobile "200" and phone "100" with no names give number "200" and name "200".
    if (contact.number.isEmpty())
        contact.number = !contact.mobile.isEmpty() ? contact.mobile : contact.phone;
    if (contact.number.isEmpty())
        return false;
    if (contact.name.isEmpty())
        contact.name = composedName(contact);
    if (contact.name.isEmpty())
        contact.name = contact.number;

    Batch batch(*this);
    if (!noLookup) {
        const QString &match = previousNumber.isEmpty() ? contact.number : previousNumber;
        std::vector<Contact *> rows;
        const auto range = byNumber_.equal_range(match);
        // The matches are gathered first because update() may change a number, which erases and
        // inserts index entries while they would be walked.
        for (auto it = range.first; it != range.second; ++it)
            rows.push_back(it->second);
        if (!rows.empty()) {
            bool changed = false;
            for (Contact *row : rows)
                changed = update(*row, contact, keys) || changed;
            if (save && changed)
                this->save();
            return changed;
        }
    }

    // A new contact takes over its given fields whatever keys says; keys limits updates only.
    const Contact *added = insertNew(contact);
    if (save)
        this->save();
    if (!noLookup) {
        if (added->presence)
            subscribe(*added);
        else
            unsubscribe(*added);
    }
    return true;
}

bool ContactStore::update(Contact &row, const Contact &from, ContactFields keys)
{
    // Being named is enough to survive a directory merge, even when no field differs.
    row.stale = false;
    bool changed = false;
    for (ContactField field : kTextFields) {
        if (!(keys & fieldBit(field)) || *row.text(field) == *from.text(field))
            continue;
        if (field == ContactField::Number) {
            // The index entry is found under the old number, so it must go before the number
            // changes and return afterwards.
            unindexNumber(&row);
            row.number = from.number;
            indexNumber(&row);
        } else {
            *row.text(field) = *from.text(field);
        }
        changed = true;
    }
    if ((keys & fieldBit(ContactField::Presence)) && row.presence != from.presence) {
        // Set before the call, since subscribe() ignores a contact whose presence flag is off.
        row.presence = from.presence;
        changed = true;
        if (row.presence)
            subscribe(row);
        else
            unsubscribe(row);
    }
    // The text is shown, not stored: it changes nothing.
    if ((keys & fieldBit(ContactField::Info)) && !row.presence)
        row.info = from.info;
    return changed;
}

const Contact *ContactStore::findByNumber(const QString &number)
{
    clearFilter();
    // Walks the list rather than the index, because among contacts sharing a number the index does
    // not tell which comes first in the list.
    for (const auto &contact : contacts_)
        if (contact->number == number)
            return contact.get();
    return nullptr;
}

QString ContactStore::findNameByUri(const QString &uri)
{
    clearFilter();
    if (!numberToUri_ || uri.isEmpty())
        return {};
    // The contact's number is converted, not the URI taken apart, so both sides have the same form
    // when they are compared.
    for (const auto &contact : contacts_)
        if (numberToUri_(contact->number) == uri)
            return contact->name;
    return {};
}

bool ContactStore::removeNumbers(const QStringList &numbers)
{
    clearFilter();
    const QSet<QString> doomed(numbers.begin(), numbers.end());
    const std::size_t before = contacts_.size();
    {
        // The batch closes before save(), so the views are told of the removal first.
        Batch batch(*this);
        removeWhere([&](const Contact &contact) { return doomed.contains(contact.number); });
    }
    if (contacts_.size() == before)
        return false;
    save();
    return true;
}

// Removes matching contacts and ends their subscriptions. Until a batch ends, rows_ still points
// to the deleted contacts, so the caller must have a batch open.
void ContactStore::removeWhere(const std::function<bool(const Contact &)> &condition)
{
    bool removed = false;
    for (auto &contact : contacts_) {
        if (!condition(*contact))
            continue;
        if (subscriptionsActive_)
            unsubscribe(*contact);
        contact.reset();
        removed = true;
    }
    if (!removed)
        return;
    // The loop above left null pointers, which must go before anything walks the list. The index
    // is then built anew, as it held pointers to the deleted contacts.
    std::erase_if(contacts_, [](const std::unique_ptr<Contact> &contact) { return !contact; });
    byNumber_.clear();
    for (auto &contact : contacts_)
        indexNumber(contact.get());
}

void ContactStore::beginDirectoryMerge()
{
    clearFilter();
    if (mergeDepth_++ == 0)
        emit filterEnabledChanged(false);
    // The merge's changes announce once, when it ends.
    if (batchDepth_++ == 0)
        emit aboutToReset();
    // Marks what came from the directory; update() takes the mark off again. Contacts the user
    // added are not marked and so cannot be removed by the merge.
    for (auto &contact : contacts_)
        if (contact->directory)
            contact->stale = true;
}

int ContactStore::endDirectoryMerge()
{
    clearFilter();
    const std::size_t before = contacts_.size();
    // Must run before the merge is closed, which clears the marks. If 5 contacts came from the
    // directory and 3 were named again, 2 go and 2 is returned.
    removeWhere([](const Contact &contact) { return contact.stale; });
    abandonDirectoryMerge();
    return int(before - contacts_.size());
}

void ContactStore::abandonDirectoryMerge()
{
    // Without an open merge this does nothing, so the depths cannot fall below zero.
    if (mergeDepth_ == 0)
        return;
    for (auto &contact : contacts_)
        contact->stale = false;
    if (--batchDepth_ == 0) {
        rebuildRows();
        emit reset();
    }
    if (--mergeDepth_ == 0)
        emit filterEnabledChanged(true);
}

void ContactStore::subscribe(const Contact &contact)
{
    if (!subscriptionsActive_ || !subscriptions_ || !contact.presence)
        return;
    if (const int status = subscriptions_->subscribe(contact); status != 0)
        emit subscribeFailed(status);
}

void ContactStore::unsubscribe(const Contact &contact)
{
    if (subscriptionsActive_ && subscriptions_ && subscriptions_->isStackRunning())
        subscriptions_->unsubscribe(contact);
}

void ContactStore::subscribeAll()
{
    if (subscriptionsActive_)
        return;
    clearFilter();
    // Set before the loop, since subscribe() does nothing while subscriptions are inactive.
    subscriptionsActive_ = true;
    for (const auto &contact : contacts_)
        subscribe(*contact);
}

void ContactStore::unsubscribeAll()
{
    if (subscriptions_ && subscriptions_->isStackRunning())
        subscriptions_->unsubscribeAll();
    for (auto &contact : contacts_)
        contact->presenceImage = ImageNotSubscribed;
    subscriptionsActive_ = false;
    // Without rows the range would run from 0 to -1, so nothing is emitted.
    if (!rows_.empty())
        emit rowsChanged(0, int(rows_.size()) - 1);
}

bool ContactStore::applyPresence(int key, int image, bool ringing, const QString &statusText)
{
    auto found = std::find_if(contacts_.begin(), contacts_.end(),
                              [key](const std::unique_ptr<Contact> &contact) { return contact->key == key; });
    // A report can arrive for a contact that has been removed since; its key is then unknown.
    if (found == contacts_.end())
        return false;
    Contact &contact = **found;
    contact.presenceImage = image;
    contact.ringing = ringing;
    // "?" only fills an empty text. "In a meeting" stays when "?" arrives, but any other text,
    // even an empty one, replaces it.
    if (contact.info.isEmpty() || statusText != u"?")
        contact.info = statusText;
    // A contact hidden by the filter has no row to redraw, though its new state is kept.
    for (int row = 0; row < int(rows_.size()); ++row)
        if (rows_[size_t(row)] == &contact)
            emit rowsChanged(row, row);
    return contact.ringing;
}

bool ContactStore::blinkStep()
{
    bool anyRinging = false;
    for (int row = 0; row < int(rows_.size()); ++row) {
        if (rows_[size_t(row)]->ringing) {
            anyRinging = true;
            emit rowsChanged(row, row);
        }
    }
    if (!anyRinging) {
        // Rows that stopped ringing show their image again.
        const bool wasBlank = blinkPhase_;
        blinkPhase_ = false;
        // Which rows stopped ringing is no longer known, so all are redrawn, once; later steps
        // find the phase already off.
        if (wasBlank && !rows_.empty())
            emit rowsChanged(0, int(rows_.size()) - 1);
        return false;
    }
    blinkPhase_ = !blinkPhase_;
    return true;
}

int ContactStore::shownImage(const Contact &contact) const
{
    // The phase has been toggled after the rows were redrawn for it.
    return contact.ringing && !blinkPhase_ ? int(ImageBlank) : contact.presenceImage;
}

// May replace contact objects through setFilter(), so a pointer taken before this call must not be
// used after it. With no filter set it neither rereads nor signals.
void ContactStore::clearFilter()
{
    if (filter_.isEmpty())
        return;
    setFilter(QString());
    emit filterReset();
}

void ContactStore::setFilter(const QString &text)
{
    if (text == filter_)
        return;
    // Both texts are set before the batch ends, because its end builds the rows with them.
    filter_ = text;
    lowerFilter_ = text.toLower();
    Batch batch(*this);
    if (fileChangedOnDisk())
        readFile();
}

bool ContactStore::passesFilter(const Contact &contact) const
{
    return lowerFilter_.isEmpty() || contact.name.toLower().contains(lowerFilter_)
           || contact.number.toLower().contains(lowerFilter_);
}

void ContactStore::rebuildRows()
{
    // The rows point into contacts_ without owning anything, so this must follow each change of
    // that list before the rows are read again.
    rows_.clear();
    rows_.reserve(contacts_.size());
    for (const auto &contact : contacts_)
        if (passesFilter(*contact))
            rows_.push_back(contact.get());
}

void ContactStore::sort(int column, Qt::SortOrder order)
{
    // Remembered even when the column is out of range, so that after -1 a reread keeps its own
    // order. The present order is not undone.
    sortColumn_ = column;
    sortOrder_ = order;
    if (column < 0 || column >= ColumnCount)
        return;
    Batch batch(*this);
    const auto key = [column](const Contact &contact) -> const QString & {
        return column == NameColumn ? contact.name : column == NumberColumn ? contact.number : contact.info;
    };
    // Stable, so contacts with equal keys keep their earlier order, also when descending.
    std::stable_sort(contacts_.begin(), contacts_.end(),
                     [&](const std::unique_ptr<Contact> &a, const std::unique_ptr<Contact> &b) {
                         const int compared = key(*a).compare(key(*b), Qt::CaseInsensitive);
                         return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
                     });
}

QString ContactStore::text(int row, int column) const
{
    // The row must lie between 0 and rowCount() - 1; it is not checked here.
    const Contact &contact = *rows_[size_t(row)];
    switch (column) {
    case NameColumn: return contact.name;
    case NumberColumn: return contact.number;
    case InfoColumn: return contact.info;
    }
    return {};
}

void ContactStore::indexNumber(Contact *contact)
{
    byNumber_.emplace(contact->number, contact);
}

void ContactStore::unindexNumber(Contact *contact)
{
    const auto range = byNumber_.equal_range(contact->number);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == contact) {
            // Only this contact's entry goes; others with the same number stay. The erased
            // iterator cannot be advanced, hence the return.
            byNumber_.erase(it);
            return;
        }
    }
}

bool ContactStore::fileChangedOnDisk() const
{
    const QFileInfo file(filePath_);
    // A missing file does not count as changed, so the contacts in memory stay.
    return file.exists() && (file.lastModified() != fileModified_ || file.size() != fileSize_);
}

void ContactStore::rememberFileState()
{
    const QFileInfo file(filePath_);
    fileModified_ = file.exists() ? file.lastModified() : QDateTime();
    // No real file has size -1, so one that appears later counts as changed.
    fileSize_ = file.exists() ? file.size() : -1;
}
