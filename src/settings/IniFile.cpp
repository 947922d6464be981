/*
 * Keeps a settings file in memory as sections of lines, with lower-case indexes for lookup, and
 * writes it back with untouched lines as they were. A change is applied to memory at once and also
 * recorded as an edit. save() compares the file's stamp with the last known one; if another
 * program changed the file, it is read again and the recorded edits are replayed on it. open()
 * sets up this state and comes before the other calls. If the file cannot be used, changes live in
 * memory only.
 */
#include "settings/IniFile.h"

#include "app/AtomicFile.h"
#include "app/ControlCharacters.h"
#include "app/EightBitText.h"
#include "app/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The byte order mark of little-endian UTF-16. A file that does not begin with it is read as 8-bit
// text.
const QByteArray kUtf16Mark("\xFF\xFE", 2);

// The code units as they stand, damaged ones included: the file is read and
// written again on every save, so nothing may be lost or replaced on the way.
QString decodeUtf16(const QByteArray &bytes, qsizetype offset)
{
    // An odd trailing byte belongs to no character: drop it.
    const qsizetype count = (bytes.size() - offset) / 2;
    // Seven bytes with offset 2 give two characters; the seventh byte is left out.
    QString text(count, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData() + offset, count, text.data());
    return text;
}

QByteArray encodeUtf16(const QString &text)
{
    QByteArray bytes = kUtf16Mark;
    bytes.resize(2 + text.size() * 2);
    // The units go in after the two bytes of the mark, low byte first on every host.
    qToLittleEndian<char16_t>(text.constData(), text.size(), bytes.data() + 2);
    return bytes;
}

// Lines end with CR LF, LF or CR; the text after the last line end, if any,
// is the last line.
std::vector<QString> splitLines(const QString &text)
{
    // For example, "a", CR LF, CR LF, "b" gives "a", an empty line and "b", while a line end at
    // the very end adds no empty line.
    std::vector<QString> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.push_back(text.mid(start, i - start));
        // CR LF is one line end. Counted as two, it would add an empty line after each line at
        // every rewrite.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.mid(start));
    return lines;
}

// The file as it is on disk now; Missing also for an empty file.
struct DiskText {
    enum State { Missing, Unusable, Read } state = Missing;
    QString text;
    bool eightBit = false;
};

DiskText readDiskText(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // Checked before opening: a directory or a pipe is no settings file, and the size limit keeps
    // a huge file from being read into memory.
    if (!info.isFile() || info.size() > IniFile::kMaxFileSize) {
        Log::write(1, "global", QStringLiteral("Settings file %1 is not usable").arg(path));
        return {DiskText::Unusable, {}, false};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::write(1, "global", QStringLiteral("Cannot read settings file %1").arg(path));
        return {DiskText::Unusable, {}, false};
    }
    const QByteArray bytes = file.readAll();
    // An empty file is treated as absent, so open() gives it its first content.
    if (bytes.isEmpty())
        return {};
    if (bytes.startsWith(kUtf16Mark))
        return {DiskText::Read, decodeUtf16(bytes, 2), false};
    return {DiskText::Read, decodeEightBitText(bytes), true};
}

// A line break in a name or value would start a line of its own in the file
// (a key, or a section header); other control characters have no place in it.
QString blankedControls(QString text)
{
    // Each character is replaced by one space, so the length stays the same.
    std::replace_if(text.begin(), text.end(), IsControlCharacter, QChar(u' '));
    return text;
}

QString unquoted(QString value)
{
    // One pair of quotes is taken off. The size check keeps a value that is a single quote
    // character from counting as both ends.
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        return value.mid(1, value.size() - 2);
    return value;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

// Starts afresh: changes not yet saved are dropped along with the old content.
IniFile::OpenResult IniFile::open()
{
    clear();
    edits_.clear();
    dirty_ = false;
    writable_ = true;

    // Taken before reading. If the file changes between the two steps, the stamp is already out of
    // date and save() reads the file again.
    stamp_ = stampOf(path_);
    const DiskText disk = readDiskText(path_);
    if (disk.state == DiskText::Unusable) {
        writable_ = false;
        return OpenResult::Unusable;
    }
    if (disk.state == DiskText::Missing) {
        const QString initial = QStringLiteral("[Settings]");
        // Memory gets the same content that goes to disk, so the two agree under the new stamp.
        parse(initial);
        if (!AtomicFile::write(path_, encodeUtf16(initial))) {
            Log::write(1, "global", QStringLiteral("Cannot create settings file %1").arg(path_));
            writable_ = false;
            return OpenResult::Unusable;
        }
        stamp_ = stampOf(path_);
        return OpenResult::Created;
    }
    parse(disk.text);
    // Older versions wrote 8-bit text: convert the file in place, once.
    if (disk.eightBit) {
        // The text is written as it was read, not rebuilt from the sections. A failure here is not
        // final, since every later save() writes UTF-16 too.
        if (AtomicFile::write(path_, encodeUtf16(disk.text)))
            stamp_ = stampOf(path_);
        else
            Log::write(1, "global", QStringLiteral("Cannot convert settings file %1").arg(path_));
    }
    return OpenResult::Existed;
}

// Leaves edits_ and dirty_ alone, because save() clears the content just before it replays those
// edits.
void IniFile::clear()
{
    preamble_.clear();
    sections_.clear();
    sectionIndex_.clear();
}

// Every line is kept, with or without meaning, so that serialize() can give it back.
void IniFile::parse(const QString &text)
{
    Section *current = nullptr;
    for (const QString &rawLine : splitLines(text)) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // For "[Account1]" the bracket closes at 9, so 8 characters are taken. Without a
            // closing bracket the rest of the line is the name.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            sections_.push_back({name, rawLine, {}, {}});
            // Adding a section can move the whole vector, so the pointer is taken anew after each
            // one.
            current = &sections_.back();
            sectionIndex_.insert(name.toLower(), int(sections_.size() - 1));  // first one wins below
            continue;
        }
        if (!current) {
            preamble_.push_back(rawLine);
            continue;
        }
        Line entry{{}, {}, rawLine};
        const qsizetype equals = line.indexOf(u'=');
        // A line without "=", or with nothing before it, gets no key and lives on only as raw
        // text.
        if (equals > 0) {
            entry.key = line.left(equals).trimmed();
            entry.value = line.mid(equals + 1).trimmed();
        }
        current->lines.push_back(std::move(entry));
    }
    reindexSections();
}

void IniFile::Section::reindex()
{
    index.clear();
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (!lines[i].key.isEmpty())
            index.insert(lines[i].key.toLower(), i);  // the first of equal keys wins
}

// The index holds positions in sections_, so it must be rebuilt whenever sections are erased or
// renamed.
void IniFile::reindexSections()
{
    sectionIndex_.clear();
    for (int i = int(sections_.size()) - 1; i >= 0; --i) {
        sections_[i].reindex();
        sectionIndex_.insert(sections_[i].name.toLower(), i);
    }
}

// The pointer holds only until sections_ next grows or shrinks.
IniFile::Section *IniFile::findSection(const QString &name)
{
    const auto it = sectionIndex_.constFind(name.toLower());
    return it == sectionIndex_.cend() ? nullptr : &sections_[*it];
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    return const_cast<IniFile *>(this)->findSection(name);
}

// No value means that the key is absent; a key with nothing after "=" gives an empty string. The
// length limit applies after the quotes are gone.
std::optional<QString> IniFile::read(const QString &section, const QString &key, int maxLength) const
{
    const Section *s = findSection(section);
    if (!s)
        return std::nullopt;
    const auto it = s->index.constFind(key.toLower());
    if (it == s->index.cend())
        return std::nullopt;
    return unquoted(s->lines[*it].value).left(maxLength);
}

// A bare header does not count. A newly created file, which has only "[Settings]", gives false
// here, and AppSettings relies on that when it looks for an old account.
bool IniFile::hasSection(const QString &section) const
{
    const Section *s = findSection(section);
    return s && !s->index.isEmpty();
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    if (const Section *s = findSection(section))
        for (const Line &line : s->lines)
            if (!line.key.isEmpty())
                result.append(line.key);
    return result;
}

void IniFile::write(const QString &section, const QString &key, const QString &value)
{
    record({Edit::Write, blankedControls(section), blankedControls(key), blankedControls(value)});
}

void IniFile::remove(const QString &section, const QString &key)
{
    record({Edit::Remove, section, key, {}});
}

void IniFile::removeSection(const QString &section)
{
    record({Edit::RemoveSection, section, {}, {}});
}

void IniFile::renameSection(const QString &from, const QString &to)
{
    record({Edit::RenameSection, from, blankedControls(to), {}});
}

void IniFile::record(Edit edit)
{
    // An edit that changes nothing is not recorded, so writing equal values causes no disk access
    // at save().
    if (!apply(edit))
        return;
    dirty_ = true;
    // For an unusable file save() never gets to replay anything, so no edits are collected.
    if (writable_)
        edits_.push_back(std::move(edit));
}

// Shared by new changes and by the replay in save(). The result tells whether memory changed.
bool IniFile::apply(const Edit &edit)
{
    switch (edit.kind) {
    case Edit::Write:
        return applyWrite(edit.section, edit.key, edit.value);
    case Edit::Remove:
        return applyRemove(edit.section, edit.key);
    case Edit::RemoveSection:
        return applyRemoveSection(edit.section);
    case Edit::RenameSection:
        // For a rename, the key field carries the new section name.
        return applyRename(edit.section, edit.key);
    }
    return false;
}

bool IniFile::applyWrite(const QString &section, const QString &key, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        sections_.push_back({section, QStringLiteral("[%1]").arg(section), {}, {}});
        sectionIndex_.insert(section.toLower(), int(sections_.size() - 1));
        s = &sections_.back();
    }
    const auto it = s->index.constFind(key.toLower());
    if (it != s->index.cend()) {
        Line &line = s->lines[*it];
        // Compared with the text as it stands in the file, quotes included, so writing x over "x"
        // counts as a change.
        if (line.value == value)
            return false;
        line.value = value;
        // Without its raw text the line is put together again from key and value. The key keeps
        // the spelling it has in the file.
        line.raw.clear();
        return true;
    }
    // A new key goes after the section's last key, before blank lines and
    // comments that separate it from the next section.
    auto position = s->lines.end();
    // In a section with one key, a blank line and a comment without "=", the new key lands at
    // position 1, right after the first.
    while (position != s->lines.begin() && std::prev(position)->key.isEmpty())
        --position;
    // Must be found out before the insert, which makes the old iterators invalid.
    const bool appended = position == s->lines.end();
    position = s->lines.insert(position, {key, value, {}});
    // At the end no other line moves, so one new entry is enough. Anywhere else the later
    // positions shift and the index is rebuilt.
    if (appended)
        s->index.insert(key.toLower(), int(position - s->lines.begin()));
    else
        s->reindex();
    return true;
}

bool IniFile::applyRemove(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return false;
    const QString lowerKey = key.toLower();
    // Takes out every line with this key. If only the first went, a duplicate further down would
    // come into force.
    if (std::erase_if(s->lines, [&](const Line &line) { return line.key.toLower() == lowerKey; }) == 0)
        return false;
    s->reindex();
    return true;
}

bool IniFile::applyRemoveSection(const QString &section)
{
    const QString lowerName = section.toLower();
    // Sections of the same name all go, for the same reason as duplicate keys.
    if (std::erase_if(sections_, [&](const Section &s) { return s.name.toLower() == lowerName; }) == 0)
        return false;
    reindexSections();
    return true;
}

bool IniFile::applyRename(const QString &from, const QString &to)
{
    // Renaming a section to its own name must stop here, or the next step would delete it.
    if (!findSection(from) || from.compare(to, Qt::CaseInsensitive) == 0)
        return false;
    applyRemoveSection(to);
    // Looked up only after the removal, which may have moved the sections. The renamed section
    // keeps its place and its lines.
    Section *s = findSection(from);
    s->name = to;
    s->rawHeader = QStringLiteral("[%1]").arg(to);
    reindexSections();
    return true;
}

// Untouched lines come back as read, apart from their line ends, which all become CR LF.
QString IniFile::serialize() const
{
    QString text;
    text.reserve(64 * 1024);
    const auto appendLine = [&text](const QString &line) {
        text += line;
        text += u"\r\n";
    };
    for (const QString &line : preamble_)
        appendLine(line);
    for (const Section &s : sections_) {
        appendLine(s.rawHeader);
        // Empty raw text has two meanings: with a key the line was written here, without one it is
        // a blank line.
        for (const Line &line : s.lines)
            appendLine(line.raw.isEmpty() && !line.key.isEmpty() ? line.key + u'=' + line.value : line.raw);
    }
    return text;
}

bool IniFile::save()
{
    if (!dirty_)
        return true;
    if (!writable_) {
        Log::write(1, "global", QStringLiteral("Settings not saved: %1 is not usable").arg(path_));
        return false;
    }
    // The file may have changed since it was read (edited by hand while the
    // phone runs): the changes made here go onto the file as it is now. A
    // file that is gone is written again from what is known here.
    // Unchanged since it was last read or written here, it holds what is
    // in memory less the changes, which are applied already.
    const Stamp before = stampOf(path_);
    // Suppose volumeRing was changed here and another key was added by hand: the new file is read,
    // then volumeRing is written into it, and both changes survive.
    if (before.size < 0 || !(before == stamp_)) {
        const DiskText disk = readDiskText(path_);
        if (disk.state == DiskText::Unusable)
            return false;
        if (disk.state == DiskText::Read) {
            clear();
            parse(disk.text);
            // The order of recording matters, as when one account section is removed and the next
            // is renamed into its place. apply() is used because record() would extend the list
            // during the loop.
            for (const Edit &edit : edits_)
                apply(edit);
        }
    }
    // On failure the edits and the dirty flag stay, so the next save() tries again.
    if (!AtomicFile::write(path_, encodeUtf16(serialize()))) {
        Log::write(1, "global", QStringLiteral("Cannot write settings file %1").arg(path_));
        return false;
    }
    // Without the new stamp, the next save() would take this write for a change from outside.
    stamp_ = stampOf(path_);
    edits_.clear();
    dirty_ = false;
    return true;
}

IniFile::Stamp IniFile::stampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Several marks are compared because one alone can miss a change: a replaced file usually has
    // another inode, and an edit whose modification time was set back still has a new change time.
    return {qint64(info.st_size), qint64(info.st_ino), qint64(info.st_dev),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}
