#pragma once

#include "settings/IniFile.h"

#include <optional>
#include <span>
#include <variant>

// One declaration per settings key: its name, the record field it fills and
// how its text reads. A record's default member values are the defaults for
// absent keys, so each default is stated once, in the record.
namespace KeyTable {

enum class BoolRule {
    Number,    // a decimal number, non-zero is true; empty keeps the default
    IsOne,     // true only for exactly "1"
    NotZero,   // true unless exactly "0"
};

template <class Record>
struct Key {
    const char *name;
    std::variant<QString Record::*, bool Record::*, int Record::*> field;
    BoolRule rule = BoolRule::Number;
    bool quoted = false;      // written in double quotes so outer blanks survive
    int maxValue = -1;        // when set, values outside 0..maxValue are written as 0
};

// Decimal integer the way the C library's atoi reads it: leading blanks,
// a sign, digits up to the first other character; no digits gives 0.
int parseInt(const QString &text);

template <class Record>
void read(const IniFile &file, const QString &section, const Key<Record> &key, Record &record)
{
    const std::optional<QString> value = file.read(section, QString::fromLatin1(key.name));
    if (!value)
        return;
    if (auto text = std::get_if<QString Record::*>(&key.field)) {
        record.**text = *value;
    } else if (auto flag = std::get_if<bool Record::*>(&key.field)) {
        switch (key.rule) {
        case BoolRule::Number:
            if (!value->isEmpty())
                record.**flag = parseInt(*value) != 0;
            break;
        case BoolRule::IsOne:
            record.**flag = *value == u"1";
            break;
        case BoolRule::NotZero:
            record.**flag = *value != u"0";
            break;
        }
    } else if (!value->isEmpty()) {
        record.*std::get<int Record::*>(key.field) = parseInt(*value);
    }
}

// The text a field is written as.
template <class Record>
QString formatted(const Key<Record> &key, const Record &record)
{
    if (auto text = std::get_if<QString Record::*>(&key.field))
        return key.quoted ? u'"' + record.**text + u'"' : record.**text;
    if (auto flag = std::get_if<bool Record::*>(&key.field))
        return record.**flag ? QStringLiteral("1") : QStringLiteral("0");
    int number = record.*std::get<int Record::*>(key.field);
    if (key.maxValue >= 0 && (number < 0 || number > key.maxValue))
        number = 0;
    return QString::number(number);
}

// The text as it stands in the file, in the form formatted() gives.
template <class Record>
std::optional<QString> stored(const IniFile &file, const QString &section, const Key<Record> &key)
{
    const std::optional<QString> value = file.read(section, QString::fromLatin1(key.name));
    if (value && key.quoted)
        return u'"' + *value + u'"';
    return value;
}

template <class Record>
void write(IniFile &file, const QString &section, const Key<Record> &key, const Record &record)
{
    file.write(section, QString::fromLatin1(key.name), formatted(key, record));
}

template <class Record>
void readAll(const IniFile &file, const QString &section, std::span<const Key<Record>> keys, Record &record)
{
    for (const Key<Record> &key : keys)
        read(file, section, key, record);
}

template <class Record>
void writeAll(IniFile &file, const QString &section, std::span<const Key<Record>> keys, const Record &record)
{
    for (const Key<Record> &key : keys)
        write(file, section, key, record);
}

}  // namespace KeyTable
