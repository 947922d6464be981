#pragma once

#include "contacts/CallHistoryEntry.h"

#include <QList>

#include <functional>
#include <vector>

class IniFile;

// The call history in the settings file: a ring of slots "0" to "999" in
// section "Calls", each holding "number;name;type;time;duration;info" or
// "null", and `callsLastKey` in "Settings", the slot the last addition took.
// Every change is saved at once.
class CallHistoryStore
{
public:
    static constexpr int kSlots = 1000;

    explicit CallHistoryStore(IniFile &file);

    // The stored entries that accept lets through, newest first, each with its
    // slot as key. Also finds the slot of the newest entry, which the next
    // addition follows when `callsLastKey` is missing.
    std::vector<CallHistoryEntry> load(const std::function<bool(const CallHistoryEntry &)> &accept);

    // Gives entry the slot after the last one, writes it there and records
    // the slot in `callsLastKey`.
    void add(CallHistoryEntry &entry);
    // Rewrites the entry's slot; an entry without number is stored as "null".
    void store(const CallHistoryEntry &entry);
    // Stores "null" in the slots; the keys themselves stay.
    void erase(const QList<int> &keys);

private:
    int storedLastKey() const;

    IniFile &file_;
    int lastKey_ = -1;  // the slot written or found last, for a missing `callsLastKey`
};
