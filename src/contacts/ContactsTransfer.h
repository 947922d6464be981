#pragma once

#include <QString>

class ContactStore;

// Moving contacts between the store and files: CSV both ways, with the
// column names of common address-book exports understood on import, and a
// copy of the contacts file as XML export.
namespace ContactsTransfer {

enum class ImportResult {
    Imported,       // every row went through the store
    Unreadable,     // the file could not be opened or holds no row
    UnknownFormat,  // no column for a number, a phone or a mobile
};

ImportResult importCsv(ContactStore &store, const QString &path);
// UTF-8 with the mark, a header row, then every contact in list order.
bool exportCsv(ContactStore &store, const QString &path);
// Replaces target with a copy of the contacts file.
bool exportXml(const QString &contactsFile, const QString &target);

// The name a save dialog's choice gets: the extension added when it has none.
QString withExtension(const QString &path, const QString &extension);

}  // namespace ContactsTransfer
