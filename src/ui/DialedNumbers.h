#pragma once

#include <QStringList>

class IniFile;

// The dialled-number history of the number box: most recent first, at most
// ten numbers as typed, kept in the settings file's [Dialed] section under
// the keys "0", "1", ... without gaps.
class DialedNumbers {
public:
    static constexpr int kMaxNumbers = 10;

    // Reads keys "0", "1", ... up to the first missing one.
    void load(const IniFile &file);
    // Replaces the whole section with the list and writes the file.
    void save(IniFile &file) const;

    // Puts a number that was called at the top; a new number pushes the
    // oldest out of a full list.
    void remember(const QString &number);

    const QStringList &numbers() const { return numbers_; }

private:
    QStringList numbers_;
};
