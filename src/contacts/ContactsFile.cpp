/*
 * Converts contacts between their stored forms and Contact objects. The XML file is read and
 * written through the same list of text fields, so both directions agree on the attribute names,
 * with the two flags handled apart. The older form, one settings line per contact, can only be
 * read.
 */
#include "contacts/ContactsFile.h"

#include "app/AtomicFile.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <sstream>

namespace {

const QString kLegacySection = QStringLiteral("Contacts");

bool isValidUtf8(const QByteArray &bytes)
{
    // The decoder works only when its result is turned into a string, so the conversion is forced
    // before the error is asked for. Stateless makes a character cut off at the end count as an
    // error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes).operator QString();
    return !decoder.hasError();
}

QString attribute(const pugi::xml_node &node, const char *name)
{
    // A missing attribute reads as an empty text.
    return QString::fromUtf8(node.attribute(name).value());
}

}  // namespace

namespace ContactsFile {

std::optional<std::vector<Contact>> read(const QString &path)
{
    QFile file(path);
    // No value, unlike an empty list, tells the caller that the file could not be opened.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

std::vector<Contact> parse(const QByteArray &bytes)
{
    std::vector<Contact> contacts;
    // Bytes that are not UTF-8, broken XML or another root element give an empty list, not a
    // partial one.
    if (!isValidUtf8(bytes))
        return contacts;
    pugi::xml_document document;
    if (!document.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default, pugi::encoding_utf8))
        return contacts;
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "contacts")
        return contacts;
    for (const pugi::xml_node &node : root.children("contact")) {
        Contact contact;
        for (ContactField field : kTextFields)
            *contact.text(field) = attribute(node, fieldName(field));
        // The number is what contacts are looked up by, so an entry without one is dropped.
        if (contact.number.isEmpty())
            continue;
        contact.presence = std::string_view(node.attribute("presence").value()) == "1";
        contact.directory = std::string_view(node.attribute("directory").value()) == "1";
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

bool write(const QString &path, const std::vector<const Contact *> &contacts)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("contacts");
    for (const Contact *contact : contacts) {
        pugi::xml_node node = root.append_child("contact");
        for (ContactField field : kTextFields)
            node.append_attribute(fieldName(field)).set_value(contact->text(field)->toUtf8().constData());
        node.append_attribute("presence").set_value(contact->presence ? "1" : "0");
        node.append_attribute("directory").set_value(contact->directory ? "1" : "0");
    }
    std::ostringstream text;
    // Written by hand for its exact form and line end; format_no_declaration keeps pugixml from
    // adding a second one.
    text << "<?xml version=\"1.0\"?>\r\n";
    document.save(text, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);

    const std::string bytes = text.str();
    return AtomicFile::write(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

std::vector<Contact> readLegacySection(const IniFile &settings)
{
    std::vector<Contact> contacts;
    for (int index = 0;; ++index) {
        const std::optional<QString> value = settings.read(kLegacySection, QString::number(index), 0x7fffffff);
        // The keys must run on from "0" without a gap: with "0", "1" and "3" only the first two
        // are read.
        if (!value)
            break;
        // number;name;presence;directory
        const QStringList parts = value->split(u';');
        Contact contact;
        contact.number = parts.value(0);
        // "100;Ann;1;0" is Ann at 100, watched, not from the directory. A bare "100" becomes both
        // number and name, and parts that are absent leave the flags off.
        contact.name = parts.size() > 1 ? parts.value(1) : *value;
        contact.presence = parts.value(2) == u"1";
        contact.directory = parts.value(3) == u"1";
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

}  // namespace ContactsFile
