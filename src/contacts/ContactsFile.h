#pragma once

#include "contacts/Contact.h"

#include <QString>

#include <optional>
#include <vector>

class IniFile;

// "Contacts.xml": the declaration line, then the root `contacts` with one
// empty `contact` element per contact, every stored field as an attribute.
namespace ContactsFile {

// The contacts of the file in file order; nullopt when the file cannot be
// opened. A file that is not UTF-8 or not a contacts document reads as empty.
std::optional<std::vector<Contact>> read(const QString &path);
// Parses the bytes of a contacts file; the same rules as read().
std::vector<Contact> parse(const QByteArray &bytes);
// Replaces the file through a temporary file; false when it could not be written.
bool write(const QString &path, const std::vector<const Contact *> &contacts);

// The contacts of the settings file's old "Contacts" section, keys "0", "1",
// ... up to the first missing one; empty when there is none.
std::vector<Contact> readLegacySection(const IniFile &settings);

}  // namespace ContactsFile
