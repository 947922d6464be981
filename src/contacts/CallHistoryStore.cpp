#include "contacts/CallHistoryStore.h"

#include "settings/IniFile.h"
#include "settings/KeyTable.h"

#include <array>
#include <iterator>

namespace {

const QString kCalls = QStringLiteral("Calls");
const QString kSettings = QStringLiteral("Settings");
const QString kCallsLastKey = QStringLiteral("callsLastKey");
const QString kNull = QStringLiteral("null");

// The first five ";" close number, name, type, time and duration; info runs
// to the next ";" or the end. Fields whose ";" is missing keep their start
// values, and number and name start as the whole value.
CallHistoryEntry parseEntry(const QString &value)
{
    CallHistoryEntry entry;
    entry.number = entry.name = value;

    std::array<QStringView, 5> fields;
    qsizetype closed = 0;
    qsizetype start = 0;
    for (; closed < qsizetype(fields.size()); ++closed) {
        const qsizetype end = value.indexOf(u';', start);
        if (end < 0)
            break;
        fields[closed] = QStringView(value).sliced(start, end - start);
        start = end + 1;
    }
    if (closed > 0)
        entry.number = fields[0].toString();
    if (closed > 1)
        entry.name = fields[1].toString();
    if (closed > 2)
        entry.type = KeyTable::parseInt(fields[2].toString());
    if (closed > 3)
        entry.time = KeyTable::parseInt(fields[3].toString());
    if (closed > 4) {
        entry.duration = KeyTable::parseInt(fields[4].toString());
        entry.info = value.sliced(start).section(u';', 0, 0);
    }
    if (entry.type < CallHistoryEntry::Outgoing || entry.type > CallHistoryEntry::Missed)
        entry.type = CallHistoryEntry::Outgoing;
    return entry;
}

QString formatEntry(const CallHistoryEntry &entry)
{
    if (entry.number.isEmpty())
        return kNull;
    return QStringLiteral("%1;%2;%3;%4;%5;%6")
        .arg(entry.number, entry.name, QString::number(entry.type), QString::number(qint32(entry.time)),
             QString::number(entry.duration), entry.info);
}

}  // namespace

CallHistoryStore::CallHistoryStore(IniFile &file) : file_(file) {}

int CallHistoryStore::storedLastKey() const
{
    const std::optional<QString> value = file_.read(kSettings, kCallsLastKey);
    const int key = value ? KeyTable::parseInt(*value) : -1;
    // A slot outside the ring would send the next entry outside it too.
    return key >= 0 && key < kSlots ? key : -1;
}

std::vector<CallHistoryEntry>
CallHistoryStore::load(const std::function<bool(const CallHistoryEntry &)> &accept)
{
    lastKey_ = -1;
    const int storedLast = storedLastKey();
    qint64 newest = 0;

    // A ring written in time order reads as a rising run up to the newest
    // slot, then the older rest. Each part is shown in reverse, newest first.
    std::vector<CallHistoryEntry> rising, rest;
    qint64 top = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::optional<QString> value = file_.read(kCalls, QString::number(slot));
        if (!value || value->isEmpty()) {
            // Gaps below the last written slot are deleted keys; above it the ring ends.
            if (slot >= storedLast)
                break;
            continue;
        }
        if (*value == kNull)
            continue;
        CallHistoryEntry entry = parseEntry(*value);
        entry.key = slot;
        if (entry.time > newest) {
            newest = entry.time;
            lastKey_ = slot;
        }
        if (!accept(entry))
            continue;
        if (rest.empty() && entry.time >= top) {
            top = entry.time;
            rising.push_back(std::move(entry));
        } else {
            rest.push_back(std::move(entry));
        }
    }

    std::vector<CallHistoryEntry> entries;
    entries.reserve(rising.size() + rest.size());
    std::move(rising.rbegin(), rising.rend(), std::back_inserter(entries));
    std::move(rest.rbegin(), rest.rend(), std::back_inserter(entries));
    return entries;
}

void CallHistoryStore::add(CallHistoryEntry &entry)
{
    if (const int stored = storedLastKey(); stored != -1)
        lastKey_ = stored;
    lastKey_ = lastKey_ + 1 < kSlots ? lastKey_ + 1 : 0;
    entry.key = lastKey_;
    file_.write(kCalls, QString::number(entry.key), formatEntry(entry));
    file_.write(kSettings, kCallsLastKey, QString::number(entry.key));
    file_.save();
}

void CallHistoryStore::store(const CallHistoryEntry &entry)
{
    file_.write(kCalls, QString::number(entry.key), formatEntry(entry));
    file_.save();
}

void CallHistoryStore::erase(const QList<int> &keys)
{
    for (const int key : keys)
        file_.write(kCalls, QString::number(key), kNull);
    file_.save();
}
