#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The settings file: UTF-16LE text with the mark FF FE, "key=value" lines
// under "[section]" headers, read and written with the rules of the Windows
// private-profile functions the file format comes from:
// section and key names match without regard to case, values are trimmed,
// a pair of double quotes around a whole value is dropped, values read are
// cut to 255 characters. Lines the program does not know are kept as they
// stand. Changes stay in memory until save(), which reads the file again and
// applies them to what it holds at that moment, so lines and sections
// written meanwhile by anyone else stay; the result replaces the file through
// a temporary file. Names and values never carry line breaks or other
// control characters into the file: each one is written as a blank.
class IniFile {
public:
    enum class OpenResult {
        Existed,     // a non-empty file was read (and converted, if it was 8-bit)
        Created,     // the file was missing or empty and has been created
        Unusable,    // cannot be read or created: defaults apply, nothing is written
    };

    static constexpr int kMaxValueLength = 255;
    // A settings file is a few hundred kilobytes at most; anything far larger
    // is not ours to parse or to overwrite.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    explicit IniFile(QString path);

    OpenResult open();
    const QString &path() const { return path_; }

    std::optional<QString> read(const QString &section, const QString &key,
                                int maxLength = kMaxValueLength) const;
    bool hasSection(const QString &section) const;  // true when it holds at least one key
    QStringList keys(const QString &section) const;

    void write(const QString &section, const QString &key, const QString &value);
    void remove(const QString &section, const QString &key);
    void removeSection(const QString &section);
    // Gives a section a new name in place; an existing section of that name goes.
    void renameSection(const QString &from, const QString &to);

    // Writes the changes made since the last save into the file as it is now.
    // False when it could not be written; the file on disk is then left as it
    // was and the changes are tried again by the next save.
    bool save();
    bool isDirty() const { return dirty_; }

private:
    struct Line {
        QString key;      // empty for lines that hold no key (comments, junk)
        QString value;
        QString raw;      // the line as read; empty once the entry was changed
    };
    struct Section {
        QString name;
        QString rawHeader;
        std::vector<Line> lines;
        QHash<QString, int> index;  // lower-case key -> line
        void reindex();
    };

    // One change, as the program made it, to be made again on the file read
    // at save time.
    struct Edit {
        enum Kind { Write, Remove, RemoveSection, RenameSection } kind;
        QString section;
        QString key;    // the new name for RenameSection
        QString value;
    };

    bool apply(const Edit &edit);  // false when nothing changed
    bool applyWrite(const QString &section, const QString &key, const QString &value);
    bool applyRemove(const QString &section, const QString &key);
    bool applyRemoveSection(const QString &section);
    bool applyRename(const QString &from, const QString &to);
    void record(Edit edit);
    void clear();
    void parse(const QString &text);
    QString serialize() const;
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    void reindexSections();

    QString path_;
    std::vector<QString> preamble_;  // lines before the first section header
    std::vector<Section> sections_;
    QHash<QString, int> sectionIndex_;
    std::vector<Edit> edits_;  // since the last save
    bool dirty_ = false;
    bool writable_ = true;
    // The file as last read or written here: a save reads it again only when
    // it changed since (edited by hand or by another program).
    struct Stamp {
        qint64 size = -1, inode = -1, device = -1, modifiedNs = -1, changedNs = -1;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);
    Stamp stamp_;
};
