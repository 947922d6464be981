#pragma once

#include "contacts/Contact.h"

#include <QDateTime>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class IniFile;
class PresenceSubscriptions;

// The phone book: every contact in list order, the rows the filter lets
// through, and the rules by which contacts are added, updated, found and
// removed. "Contacts.xml" is rewritten after each saved change; a filter
// change rebuilds the rows, from the file when it changed on disk. Every
// operation on all contacts empties the filter first, and filterReset()
// tells the filter box.
class ContactStore : public QObject {
    Q_OBJECT
public:
    enum Column { NameColumn, NumberColumn, InfoColumn, ColumnCount };
    // Changes made while one lives reach the views once, when the last one ends.
    class Batch;

    // legacySettings: the settings file whose old "Contacts" section is
    // imported when the contacts file cannot be opened; may be null.
    ContactStore(QString filePath, IniFile *legacySettings, QObject *parent = nullptr);
    ~ContactStore() override;

    // Turns a contact's number into the URI that calls to it use.
    void setNumberToUri(std::function<QString(const QString &)> numberToUri) { numberToUri_ = std::move(numberToUri); }
    void setSubscriptions(PresenceSubscriptions *subscriptions) { subscriptions_ = subscriptions; }

    // Rereads every contact from the file (or the old settings section).
    void load();
    // Writes every contact to the file; false when it could not be written.
    bool save();

    // Adds a contact or updates those with its number (with previousNumber
    // when given), copying the fields in keys. True when a contact was added
    // or a field changed.
    bool addOrUpdate(const Contact &contact, bool save, bool noLookup, ContactFields keys,
                     const QString &previousNumber = {});
    // The first contact with exactly this number, in list order; null when none.
    const Contact *findByNumber(const QString &number);
    // The name of the first contact whose number calls this URI; empty when none.
    QString findNameByUri(const QString &uri);
    // Removes every contact with one of these numbers; true when any went.
    bool removeNumbers(const QStringList &numbers);

    // The users directory's merge: between the two calls the filter is off;
    // contacts from the directory that the document did not name go at the end.
    void beginDirectoryMerge();
    int endDirectoryMerge();
    // Ends a merge that was broken off: nothing is removed.
    void abandonDirectoryMerge();

    // Presence subscriptions: all at once when the account registers, none
    // after the account or the stack goes.
    void subscribeAll();
    void unsubscribeAll();
    // A new stack has no subscriptions: forget them without asking it.
    void forgetSubscriptions() { subscriptionsActive_ = false; }
    bool subscriptionsActive() const { return subscriptionsActive_; }
    // What a subscription reports; true when the contact rings.
    bool applyPresence(int key, int image, bool ringing, const QString &statusText);
    // One step of the blinking of ringing contacts; false when none rings.
    bool blinkStep();
    int shownImage(const Contact &contact) const;

    // Filter: a contact shows when its lower-cased name or number contains the text.
    const QString &filter() const { return filter_; }
    void setFilter(const QString &text);
    // Empties the filter before an operation on all contacts; filterReset() follows.
    void clearFilter();
    bool filterEnabled() const { return mergeDepth_ == 0; }

    // column -1 keeps the list order.
    void sort(int column, Qt::SortOrder order);

    // The rows the filter lets through.
    int rowCount() const { return int(rows_.size()); }
    const Contact &row(int index) const { return *rows_[size_t(index)]; }
    // All contacts, in list order.
    std::vector<const Contact *> all() const;
    QString text(int row, int column) const;

signals:
    void aboutToReset();
    void reset();
    void rowsChanged(int first, int last);
    // The filter was emptied by an operation; the box follows.
    void filterReset();
    void filterEnabledChanged(bool enabled);
    // The stack refused a subscription, with this status (StackStatus).
    void subscribeFailed(int status);

private:
    Contact *insertNew(const Contact &contact);
    bool update(Contact &row, const Contact &from, ContactFields keys);
    void subscribe(const Contact &contact);
    void unsubscribe(const Contact &contact);
    void readFile();
    void rebuildRows();
    void announceReset();
    void removeWhere(const std::function<bool(const Contact &)> &condition);
    void indexNumber(Contact *contact);
    void unindexNumber(Contact *contact);
    bool passesFilter(const Contact &contact) const;
    bool fileChangedOnDisk() const;
    void rememberFileState();

    QString filePath_;
    IniFile *legacySettings_;
    PresenceSubscriptions *subscriptions_ = nullptr;
    std::function<QString(const QString &)> numberToUri_;
    std::deque<std::unique_ptr<Contact>> contacts_;  // list order
    std::unordered_multimap<QString, Contact *> byNumber_;
    std::vector<const Contact *> rows_;
    QString filter_;
    QString lowerFilter_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int nextKey_ = 1;
    int mergeDepth_ = 0;
    int batchDepth_ = 0;
    bool resetPending_ = false;
    bool subscriptionsActive_ = false;
    bool blinkPhase_ = false;
    QDateTime fileModified_;
    qint64 fileSize_ = -1;
};

class ContactStore::Batch {
public:
    explicit Batch(ContactStore &store);
    ~Batch();
    Q_DISABLE_COPY_MOVE(Batch)

private:
    ContactStore &store_;
};
