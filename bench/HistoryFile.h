#pragma once

#include "contacts/CallHistoryStore.h"
#include "settings/IniFile.h"

// A full call history in a settings file: 1000 slots with the ring wrapped
// in the middle (slot 499 written last), as after years of use.
inline void writeFullHistory(const QString &settingsPath)
{
    constexpr int kLastKey = 499;
    constexpr qint64 kNewest = 1765636800;
    IniFile file(settingsPath);
    file.open();
    for (int slot = 0; slot < CallHistoryStore::kSlots; ++slot) {
        // Slots after the last one written hold the oldest calls.
        const int age = (kLastKey - slot + CallHistoryStore::kSlots) % CallHistoryStore::kSlots;
        file.write(QStringLiteral("Calls"), QString::number(slot),
                   QStringLiteral("+4930123456%1;Caller Name %1;%2;%3;125;Normal call clearing")
                       .arg(slot)
                       .arg(slot % 3)
                       .arg(kNewest - age * 3600));
    }
    file.write(QStringLiteral("Settings"), QStringLiteral("callsLastKey"), QString::number(kLastKey));
    file.save();
}
