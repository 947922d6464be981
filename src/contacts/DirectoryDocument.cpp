/*
 * Turns a downloaded directory into store changes, and supplies the URL and the reload delay
 * around that download. The body is tried as strict JSON first and as XML when that fails; either
 * way it becomes a list of entries, each a contact plus a mask of the fields it supplied. The
 * merge then runs the entries through the store between a begin call and an end or abandon call,
 * and saves when something changed. The functions keep no state, so the caller chains them: build
 * the URL, fetch, parse, merge, read the delay.
 */
#include "contacts/UsersDirectory.h"

#include "app/HttpRequest.h"
#include "contacts/ContactStore.h"
#include "settings/Account.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <json/json.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr int kDefaultDelay = 3600;
constexpr int kMinimumDelay = 60;
constexpr int kMaximumDelay = 86400;

using DirectoryDocument::Entry;
using DirectoryDocument::Parsed;

// The mask starts empty and the directory flag is set without its bit, so keys ends up naming just
// the fields the document supplied.
Entry newEntry()
{
    Entry entry;
    entry.contact.directory = true;
    entry.keys = 0;
    return entry;
}

// Value and bit are set together: a field that is present but empty still counts as supplied,
// unlike one that is absent.
void setText(Entry &entry, ContactField field, const QString &value)
{
    *entry.contact.text(field) = value;
    entry.keys |= fieldBit(field);
}

// Number is left out because parseJson() gives it a fallback of its own.
constexpr ContactField kJsonTexts[] = {ContactField::Name,    ContactField::Firstname, ContactField::Lastname,
                                       ContactField::Phone,   ContactField::Mobile,    ContactField::Email,
                                       ContactField::Address, ContactField::City,      ContactField::State,
                                       ContactField::Zip,     ContactField::Comment,   ContactField::Id,
                                       ContactField::Info};

// Returns nullopt when the body is not JSON, which sends parse() on to XML. JSON of the wrong
// shape, such as a single object, returns a Parsed with merge false instead, so it is neither
// merged nor tried as XML.
std::optional<Parsed> parseJson(const QByteArray &body)
{
    Json::CharReaderBuilder builder;
    // Has to precede the stackLimit line, since strictMode() writes its own value for that
    // setting. Strict mode also rejects text after the array.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // A directory is an array of flat objects. The reader recurses once per
    // level and throws past its limit, so a hostile server's "[[[[..." is
    // cut short long before it can exhaust the stack.
    builder.settings_["stackLimit"] = 16;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(body.constData(), body.constData() + body.size(), &root, &errors))
            return std::nullopt;
    } catch (const Json::Exception &) {
        return std::nullopt;
    }
    Parsed parsed;
    if (!root.isArray() && !root.isNull())
        return parsed;
    parsed.merge = true;
    for (const Json::Value &element : root) {
        if (!element.isObject()) {
            // The entries read so far stay in the list; merge() sees the flag and abandons the
            // directory merge after passing them on.
            parsed.aborted = true;
            break;
        }
        Entry entry = newEntry();
        // A missing member reads as a null value, so it is treated like one of the wrong type: no
        // text and no bit.
        const auto text = [&](const char *member) -> std::optional<QString> {
            const Json::Value &value = element[member];
            if (!value.isString())
                return std::nullopt;
            return QString::fromUtf8(value.asCString());
        };
        for (ContactField field : kJsonTexts)
            if (const auto value = text(fieldName(field)))
                setText(entry, field, *value);
        // Without "number" the phone doubles as the number: {"phone": "100"} yields both Phone and
        // Number "100", as the loop above has already stored Phone.
        if (const auto number = text("number"))
            setText(entry, ContactField::Number, *number);
        else if (const auto phone = text("phone"))
            setText(entry, ContactField::Number, *phone);
        const Json::Value &presence = element["presence"];
        // Any non-zero integer turns presence on, 0 turns it off, and a string or a boolean leaves
        // the field unsupplied.
        if (presence.isInt() && !presence.isBool()) {
            entry.contact.presence = presence.asInt() != 0;
            entry.keys |= fieldBit(ContactField::Presence);
        }
        parsed.entries.push_back(std::move(entry));
    }
    return parsed;
}

// Attribute names come from fieldName(), the same names the JSON members use. Presence is on for
// exactly "1"; any other value turns it off but still sets its bit.
void readContactsElements(const pugi::xml_node &root, Parsed &parsed)
{
    constexpr ContactField kAttributes[] = {ContactField::Name,    ContactField::Number,  ContactField::Firstname,
                                            ContactField::Lastname, ContactField::Phone,  ContactField::Mobile,
                                            ContactField::Email,   ContactField::Address, ContactField::City,
                                            ContactField::State,   ContactField::Zip,     ContactField::Comment,
                                            ContactField::Id,      ContactField::Info};
    for (const pugi::xml_node &node : root.children("contact")) {
        Entry entry = newEntry();
        for (ContactField field : kAttributes)
            if (const pugi::xml_attribute attribute = node.attribute(fieldName(field)))
                setText(entry, field, QString::fromUtf8(attribute.value()));
        if (const pugi::xml_attribute presence = node.attribute("presence")) {
            entry.contact.presence = std::string_view(presence.value()) == "1";
            entry.keys |= fieldBit(ContactField::Presence);
        }
        parsed.entries.push_back(std::move(entry));
    }
}

// Reads units that sit directly in a Menu under the root. Phone1="100" Phone2="200" gives Number
// "100" and Phone "200".
void readYealinkPhoneBook(const pugi::xml_node &root, Parsed &parsed)
{
    const std::pair<const char *, ContactField> kAttributes[] = {
        {"Name", ContactField::Name}, {"Phone1", ContactField::Number},
        {"Phone2", ContactField::Phone}, {"Phone3", ContactField::Mobile}};
    for (const pugi::xml_node &menu : root.children("Menu")) {
        for (const pugi::xml_node &unit : menu.children("Unit")) {
            Entry entry = newEntry();
            for (const auto &[name, field] : kAttributes)
                if (const pugi::xml_attribute attribute = unit.attribute(name))
                    setText(entry, field, QString::fromUtf8(attribute.value()));
            parsed.entries.push_back(std::move(entry));
        }
    }
}

// The first child after `after` named one of the names, in this order of preference.
pugi::xml_node findAfter(const pugi::xml_node &parent, pugi::xml_node after, std::initializer_list<const char *> names)
{
    // The outer loop runs over the names, so a later "extension" beats an earlier "Telephone".
    for (const char *name : names) {
        for (pugi::xml_node node = after ? after.next_sibling() : parent.first_child(); node;
             node = node.next_sibling()) {
            if (node.type() == pugi::node_element && std::string_view(node.name()) == name)
                return node;
        }
    }
    return {};
}

// Fields are searched in the fixed order number, name, presence, info, each after the element
// found before it. In an entry with name first and extension second, the extension is taken and
// the name is no longer found.
void readDirectoryEntries(const pugi::xml_node &root, Parsed &parsed)
{
    for (const pugi::xml_node &node : root.children()) {
        const std::string_view name = node.name();
        if (node.type() != pugi::node_element || (name != "entry" && name != "DirectoryEntry"))
            continue;
        Entry entry = newEntry();
        pugi::xml_node cursor;
        // A miss leaves the cursor where it was, so an optional element that is absent does not
        // disturb the search for the next one.
        const auto next = [&](std::initializer_list<const char *> names) -> std::optional<QString> {
            const pugi::xml_node found = findAfter(node, cursor, names);
            if (!found)
                return std::nullopt;
            cursor = found;
            return QString::fromUtf8(found.child_value());
        };
        if (const auto number = next({"extension", "Telephone"}))
            setText(entry, ContactField::Number, *number);
        // The name only names new contacts: an existing one keeps its own.
        if (const auto name = next({"name", "Name"}))
            entry.contact.name = *name;
        if (const auto presence = next({"presence"})) {
            entry.contact.presence = *presence == u"1";
            entry.keys |= fieldBit(ContactField::Presence);
        }
        if (const auto info = next({"info"}))
            setText(entry, ContactField::Info, *info);
        parsed.entries.push_back(std::move(entry));
    }
}

Parsed parseXml(const QByteArray &body)
{
    Parsed parsed;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs during this conversion to QString, so hasError() means something only
    // afterwards. Stateless makes a sequence cut off at the end of the body count as an error.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return parsed;
    const QByteArray utf8 = text.toUtf8();
    pugi::xml_document document;
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return parsed;
    const pugi::xml_node root = document.document_element();
    if (!root)
        return parsed;
    // Set before the root's name is examined: a document without matching children merges as an
    // empty list, whereas one that failed to parse is not merged at all.
    parsed.merge = true;
    const std::string_view name = root.name();
    if (name == "contacts")
        readContactsElements(root, parsed);
    else if (name == "YealinkIPPhoneBook")
        readYealinkPhoneBook(root, parsed);
    else
        readDirectoryEntries(root, parsed);
    return parsed;
}

}  // namespace

namespace DirectoryDocument {

Parsed parse(const QByteArray &body)
{
    if (std::optional<Parsed> json = parseJson(body))
        return *json;
    return parseXml(body);
}

bool merge(ContactStore &store, const Parsed &document)
{
    if (!document.merge)
        return false;
    store.beginDirectoryMerge();
    bool changed = false;
    // addOrUpdate() must come first in the expression, or the entries after the first change would
    // be skipped.
    for (const Entry &entry : document.entries)
        changed = store.addOrUpdate(entry.contact, false, false, entry.keys) || changed;
    if (document.aborted) {
        store.abandonDirectoryMerge();
        return false;
    }
    // endDirectoryMerge() is on the left for the same reason: it has to run even when changed is
    // already true.
    if (store.endDirectoryMerge() > 0 || changed) {
        store.save();
        return true;
    }
    return false;
}

// Runs in two passes: the "%" sequences in one scan, then the named placeholders. Values put in
// for "%s" go in as they are, while {username} and {password} are URL-encoded.
QString buildUrl(const QString &urlTemplate, const Account &account, int accountId, qint64 now)
{
    const QString arguments[] = {account.username, account.password, account.server};
    QString url;
    int used = 0;
    for (qsizetype at = 0; at < urlTemplate.size(); ++at) {
        const QChar c = urlTemplate[at];
        const QChar next = at + 1 < urlTemplate.size() ? urlTemplate[at + 1] : QChar();
        // Arguments are used up in order, and a fourth "%s" becomes nothing. Stepping over both
        // characters makes "%%s" come out as a literal "%s".
        if (c == u'%' && next == u's') {
            url += used < 3 ? arguments[used] : QString();
            ++used;
            ++at;
        } else if (c == u'%' && next == u'%') {
            url += u'%';
            ++at;
        } else {
            url += c;
        }
    }
    url.replace(QStringLiteral("{time}"), QString::number(now));
    // Account id 0 gives "localhost" for {server} and empty text for the user and password
    // placeholders, whatever the account holds. The "%s" values are not affected.
    const bool local = accountId == 0;
    url.replace(QStringLiteral("{server}"), local ? QStringLiteral("localhost") : account.server);
    url.replace(QStringLiteral("{username}"),
                local ? QString() : UrlEncode(account.username.toUtf8()));
    url.replace(QStringLiteral("{password}"),
                local ? QString() : UrlEncode(account.password.toUtf8()));
    url.replace(QStringLiteral("{md5_password}"),
                local ? QString()
                      : QString::fromLatin1(
                            QCryptographicHash::hash(account.password.toUtf8(), QCryptographicHash::Md5).toHex()));
    return url;
}

// Expects raw headers with CR LF line ends. "max-age=30" gives 60, "max-age=600" gives 600, and a
// missing, zero or non-numeric value gives 3600.
int reloadDelaySeconds(const QByteArray &headers)
{
    const QByteArray lower = headers.toLower();
    qint64 delay = 0;
    // The leading CR LF ties the match to the start of a line, and the status line ahead of the
    // headers means the first header has one too.
    const qsizetype header = lower.indexOf("\r\ncache-control:");
    if (header >= 0) {
        const qsizetype start = header + 2;
        qsizetype end = lower.indexOf("\r\n", start);
        const QByteArray line = lower.mid(start, end < 0 ? -1 : end - start);
        const qsizetype maxAge = line.indexOf("max-age=");
        if (maxAge >= 0) {
            // Stops once the value passes the maximum, so a long run of digits cannot overflow:
            // "99999999999" ends at 99999 and is clamped to 86400.
            for (qsizetype at = maxAge + 8; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))
                                            && delay <= kMaximumDelay;
                 ++at)
                delay = delay * 10 + (line[at] - '0');
        }
    }
    if (delay < 1)
        return kDefaultDelay;
    return int(std::clamp<qint64>(delay, kMinimumDelay, kMaximumDelay));
}

bool dependsOnAccount(const QString &urlTemplate)
{
    // A plain text test in which any "{" counts, so a template with just {time} also answers true.
    return urlTemplate.contains(QStringLiteral("%s")) || urlTemplate.contains(u'{');
}

}  // namespace DirectoryDocument
