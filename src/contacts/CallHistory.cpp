/*
 * Keeps the list of calls in step with the settings file and tells listeners before and after the
 * rows change. Reports about a call find their row by Call-ID, which first empties the filter and
 * may reread all rows. Each edit is written to the entry's slot at once. Rows hold only what
 * passed the filter, so a row index and a slot number are different things, and an index is good
 * only until the rows next change.
 */
#include "contacts/CallHistory.h"

#include "calls/FormatDuration.h"
#include "calls/SipAddress.h"
#include "settings/Account.h"

#include <algorithm>

namespace {

std::tm localTime(qint64 time)
{
    const std::time_t seconds = time;
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// One comparable number for a local calendar day: tm_year 124, tm_mon 2 and tm_mday 5 give
// 20240305.
int dayOf(const std::tm &local)
{
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// Today's calls show only their time, older ones date and time, in the
// C library's words for the user's locale.
QString timeText(qint64 time, int today)
{
    const std::tm local = localTime(time);
    char buffer[128];
    // A text too long for the buffer gives length 0 and so an empty cell.
    const size_t length = std::strftime(buffer, sizeof buffer, dayOf(local) == today ? "%X" : "%c", &local);
    return QString::fromLocal8Bit(buffer, qsizetype(length));
}

// The number a caller is listed (and called back) under: the bare user on
// the account's own domain, without the dialing prefix the account adds.
QString callNumber(const SipAddress &address, const Account &account)
{
    // A bare "200" has no "@", so the parser leaves it in host; it is returned whole, with no
    // prefix removed.
    if (address.user.isEmpty())
        return address.host + address.parameters + address.tail;
    const bool ownDomain = address.host.isEmpty() || address.host == account.domain;
    QString number = address.parameters.isEmpty() && ownDomain
                         ? address.user + address.tail
                         : address.user + u'@' + address.host + address.parameters + address.tail;
    // The prefix goes from both forms: with domain "pbx" and prefix "9", 9200@pbx is listed as
    // "200" and 9200@other as "200@other".
    if (!account.dialingPrefix.isEmpty() && number.startsWith(account.dialingPrefix))
        number.remove(0, account.dialingPrefix.size());
    return number;
}

// The filter must already be in lower case, as only the entry's side is lowered here.
bool passes(const CallHistoryEntry &entry, const QString &lowerFilter)
{
    return lowerFilter.isEmpty() || entry.name.toLower().contains(lowerFilter) ||
           entry.number.toLower().contains(lowerFilter);
}

QString cellText(const CallHistory::Row &row, int column)
{
    switch (column) {
    case CallHistory::Name:
        return row.entry.name;
    case CallHistory::Number:
        return row.entry.number;
    case CallHistory::Time:
        return row.timeText;
    case CallHistory::Duration:
        return FormatDuration(row.entry.duration, false);
    case CallHistory::Info:
        return row.entry.info;
    }
    return {};
}

}  // namespace

CallHistory::CallHistory(IniFile &file, Clock now, QObject *parent)
    : QObject(parent), store_(file), now_(std::move(now))
{
}

// Listeners to the first signal still see the old rows, those to the second the new ones. apply
// must not announce another change, or the pairs would interleave.
template <class Apply>
void CallHistory::announce(Change change, Apply &&apply)
{
    emit aboutToChange(change);
    apply();
    emit changed(change);
}

template <class Edit>
void CallHistory::update(int row, Edit &&edit)
{
    announce({Change::Update, row}, [&] {
        edit(rows_[row].entry);
        store_.store(rows_[row].entry);
    });
}

void CallHistory::load()
{
    // Set before any row is built, since the time texts depend on it.
    today_ = dayOf(localTime(now_()));
    const QString lowerFilter = filter_.toLower();
    announce({Change::Reset}, [&] {
        rows_.clear();
        for (CallHistoryEntry &entry :
             store_.load([&](const CallHistoryEntry &entry) { return passes(entry, lowerFilter); })) {
            // The file holds no Call-ID. A slot not written in this run has none in the map and
            // gets an empty one.
            entry.callId = callIds_.value(entry.key);
            // Made before the entry is moved into the row.
            QString text = timeText(entry.time, today_);
            rows_.push_back({std::move(entry), std::move(text)});
        }
        sortRows();
    });
}

void CallHistory::setFilter(const QString &text)
{
    // find() comes through here with every report, so an unchanged filter must not cost a reread
    // of the file.
    if (text == filter_)
        return;
    filter_ = text;
    load();
}

void CallHistory::add(const QString &callId, const QString &address, const QString &name, int type,
                      const Account &account)
{
    // A known Call-ID never gets a second row. Missed followed by Incoming becomes Incoming;
    // Incoming followed by Missed stays as it is.
    if (const int row = find(callId); row >= 0) {
        if (rows_[row].entry.type == CallHistoryEntry::Missed && type != CallHistoryEntry::Missed)
            update(row, [&](CallHistoryEntry &entry) { entry.type = type; });
        return;
    }

    const qint64 now = now_();
    // After midnight the older rows need their date before a row of the new day joins them.
    refreshTimeTexts(now);
    const SipAddress parts = ParseSipAddress(address);
    if (parts.user.isEmpty() && parts.host.isEmpty())
        return;

    CallHistoryEntry entry;
    entry.callId = callId;
    entry.name = name;
    entry.number = callNumber(parts, account);
    entry.type = type;
    entry.time = now;
    // The store picks the slot and sets entry.key, which the lines below rely on.
    store_.add(entry);
    callIds_.insert(entry.key, callId);

    // The slot's previous entry is gone from the file; its row must not
    // delete the new one later.
    const auto reused = std::find_if(rows_.begin(), rows_.end(),
                                     [&](const Row &row) { return row.entry.key == entry.key; });
    if (reused != rows_.end())
        removeRow(int(reused - rows_.begin()));

    QString text = timeText(now, today_);
    announce({Change::Insert, 0}, [&] { rows_.insert(rows_.begin(), {std::move(entry), std::move(text)}); });
}

void CallHistory::setDuration(const QString &callId, int seconds)
{
    if (const int row = find(callId); row >= 0)
        update(row, [&](CallHistoryEntry &entry) { entry.duration = seconds; });
}

void CallHistory::setInfo(const QString &callId, const QString &text)
{
    if (const int row = find(callId); row >= 0)
        update(row, [&](CallHistoryEntry &entry) { entry.info = text; });
}

int CallHistory::find(const QString &callId)
{
    setFilter(QString());
    // Rows read from the file of an earlier run have no Call-ID to match.
    if (callId.isEmpty())
        return -1;
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const Row &row) { return row.entry.callId == callId; });
    return it == rows_.end() ? -1 : int(it - rows_.begin());
}

void CallHistory::remove(QList<int> rows)
{
    // From the highest index down, each removal leaves the remaining indexes valid: {2, 5, 2}
    // becomes 5, 2. Sorting also puts duplicates side by side, as std::unique needs.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> keys;
    for (const int row : rows) {
        if (row < 0 || row >= int(rows_.size()))
            continue;
        // Key and Call-ID are taken care of while the row still exists. Forgetting the Call-ID
        // keeps later reports from finding the call again.
        keys.append(rows_[row].entry.key);
        callIds_.remove(rows_[row].entry.key);
        removeRow(row);
    }
    // Erased together, so the file is saved once and not for each row.
    store_.erase(keys);
}

void CallHistory::removeRow(int row)
{
    announce({Change::Remove, row}, [&] { rows_.erase(rows_.begin() + row); });
}

void CallHistory::refreshTimeTexts(qint64 now)
{
    const int today = dayOf(localTime(now));
    if (today == today_)
        return;
    today_ = today;
    announce({Change::TimeTexts}, [&] {
        for (Row &row : rows_)
            row.timeText = timeText(row.entry.time, today_);
    });
}

void CallHistory::sort(int column, Qt::SortOrder order)
{
    // Remembered, because load() sorts the reread rows the same way.
    sortColumn_ = column;
    sortOrder_ = order;
    announce({Change::Reset}, [&] { sortRows(); });
}

void CallHistory::sortRows()
{
    if (sortColumn_ < 0)
        return;
    // Time texts do not sort by time, so the Time column compares the stored value.
    const auto less = [this](const Row &a, const Row &b) {
        if (sortColumn_ == Time)
            return a.entry.time < b.entry.time;
        // Compares the shown text by character code, so "Zoe" comes before "adam".
        return cellText(a, sortColumn_) < cellText(b, sortColumn_);
    };
    // Descending order swaps the arguments instead of reversing the result, so rows that compare
    // equal keep their order both ways.
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(rows_.begin(), rows_.end(), less);
    else
        std::stable_sort(rows_.begin(), rows_.end(), [&](const Row &a, const Row &b) { return less(b, a); });
}

QString CallHistory::text(int row, int column) const
{
    return cellText(rows_[row], column);
}

CallHistory::Action CallHistory::defaultAction(const QString &setting, bool singleMode)
{
    if (setting == u"call")
        return Action::Call;
    // With no setting the mode decides; any text other than "call" means Message.
    if (setting.isEmpty())
        return singleMode ? Action::Call : Action::Message;
    return Action::Message;
}
