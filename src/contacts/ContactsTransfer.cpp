/*
 * Maps CSV columns to contact fields through one table that serves both directions. Import
 * resolves the header row to column positions once, then turns each row into a contact plus a mask
 * of the fields it carried, and hands both to the store. Export writes the table's names and then
 * one row per contact in the same column order. XML export is a plain file copy that does not
 * involve the store.
 */
#include "contacts/ContactsTransfer.h"

#include "contacts/CCSVFile.h"
#include "contacts/ContactStore.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <optional>

namespace {

struct Column {
    ContactField field;
    const char *written;
    // Alternative headers understood on import; unused places are null, which columnNamed() skips.
    std::array<const char *, 2> accepted;
};

// The order of the exported columns.
constexpr std::array<Column, 15> kColumns{{
    {ContactField::Name, "Name", {}},
    {ContactField::Number, "Number", {"Primary Phone"}},
    {ContactField::Firstname, "First Name", {"Given Name"}},
    {ContactField::Lastname, "Last Name", {"Family Name"}},
    {ContactField::Phone, "Phone Number", {"Home Phone", "Phone 2 - Value"}},
    {ContactField::Mobile, "Mobile Number", {"Mobile Phone", "Phone 1 - Value"}},
    {ContactField::Email, "E-mail Address", {"E-mail 1 - Value"}},
    {ContactField::Address, "Address", {"Home Address"}},
    {ContactField::City, "City", {"Home City"}},
    {ContactField::State, "State", {"Home State"}},
    {ContactField::Zip, "Postal Code", {"Home Postal Code"}},
    {ContactField::Comment, "Comment", {"Notes"}},
    {ContactField::Id, "Id", {}},
    {ContactField::Presence, "Presence", {}},
    {ContactField::Directory, "Directory", {}},
}};

bool columnNamed(const Column &column, const QString &header)
{
    const auto same = [&](const char *name) {
        return name && header.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    };
    return same(column.written) || same(column.accepted[0]) || same(column.accepted[1]);
}

}  // namespace

namespace ContactsTransfer {

ImportResult importCsv(ContactStore &store, const QString &path)
{
    store.clearFilter();
    CCSVFile file;
    if (!file.open(path, CCSVFile::Mode::Read))
        return ImportResult::Unreadable;
    QStringList header;
    if (!file.readData(header))
        return ImportResult::Unreadable;

    // Position of each table column in this file, -1 when absent. The first matching header wins:
    // "Family Name,Primary Phone" gives Lastname 0 and Number 1.
    std::array<int, kColumns.size()> index;
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        index[column] = -1;
        for (int at = 0; at < header.size(); ++at) {
            if (columnNamed(kColumns[column], header[at])) {
                index[column] = at;
                break;
            }
        }
    }
    // The enum value serves as the position in kColumns here, so Number, Phone and Mobile must
    // stand in the table at their enum values.
    const auto found = [&](ContactField field) { return index[std::size_t(field)] >= 0; };
    if (!found(ContactField::Number) && !found(ContactField::Phone) && !found(ContactField::Mobile))
        return ImportResult::UnknownFormat;

    bool changed = false;
    QStringList row;
    // Needs a name: an unnamed temporary would end at once, while this one lives until the
    // function returns, after save().
    const ContactStore::Batch batch(store);
    while (file.readData(row)) {
        Contact contact;
        ContactFields keys = 0;
        for (std::size_t column = 0; column < kColumns.size(); ++column) {
            const int at = index[column];
            // A row may be shorter than the header; the missing cells leave their bits out of
            // keys.
            if (at < 0 || at >= row.size())
                continue;
            const ContactField field = kColumns[column].field;
            if (field == ContactField::Presence)
                contact.presence = row[at] == u"1";
            else if (field == ContactField::Directory)
                contact.directory = row[at] == u"1";
            else
                *contact.text(field) = row[at];
            keys |= fieldBit(field);
        }
        // The call stands before "|| changed" so that short-circuiting cannot skip the remaining
        // rows after the first change.
        changed = store.addOrUpdate(contact, false, false, keys) || changed;
    }
    if (changed)
        store.save();
    return ImportResult::Imported;
}

bool exportCsv(ContactStore &store, const QString &path)
{
    store.clearFilter();
    CCSVFile file;
    if (!file.open(path, CCSVFile::Mode::Create))
        return false;
    file.setWriteByteOrderMark(true);
    QStringList header;
    for (const Column &column : kColumns)
        header << QString::fromLatin1(column.written);
    bool written = file.writeData(header);
    for (const Contact *contact : store.all()) {
        QStringList row;
        for (const Column &column : kColumns) {
            if (column.field == ContactField::Presence)
                row << QString::number(int(contact->presence));
            else if (column.field == ContactField::Directory)
                row << QString::number(int(contact->directory));
            else
                row << *contact->text(column.field);
        }
        // Later rows are still written after a failure, but a single failed row makes the result
        // false.
        written = file.writeData(row) && written;
    }
    file.close();
    return written;
}

bool exportXml(const QString &contactsFile, const QString &target)
{
    // QFile::copy() refuses to overwrite, so an existing target has to go first. The result of
    // remove() is ignored because it is also false when there was no target.
    QFile::remove(target);
    return QFile::copy(contactsFile, target);
}

QString withExtension(const QString &path, const QString &extension)
{
    // Looks at the file name alone: "/my.dir/list" with "csv" becomes "/my.dir/list.csv", while
    // "list.txt" stays as it is.
    return QFileInfo(path).suffix().isEmpty() ? path + u'.' + extension : path;
}

}  // namespace ContactsTransfer
