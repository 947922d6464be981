/*
 * Reads and writes rows of comma-separated text in either of two encodings. Reading loads the
 * whole file in open() and then moves a byte position through it line by line, while writing goes
 * straight to the file. Row splitting and quoting sit on top of the plain line functions. Both
 * directions share the encoding flag: opening for reading sets it from the content, creating keeps
 * its value, so it has to be chosen before the first write.
 */
#include "contacts/CCSVFile.h"

namespace {

const QByteArray kUtf16Mark("\xFF\xFE", 2);
const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);

}  // namespace

bool CCSVFile::open(const QString &path, Mode mode)
{
    // A reused object would otherwise keep the old content and position, and the file name must
    // not change while the file is open.
    close();
    file_.setFileName(path);
    if (mode == Mode::Create)
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    content_ = file_.readAll();
    unicode_ = content_.startsWith(kUtf16Mark);
    return true;
}

void CCSVFile::close()
{
    file_.close();
    content_.clear();
    position_ = 0;
}

bool CCSVFile::readString(QString &line)
{
    if (position_ == 0) {
        const QByteArray &mark = unicode_ ? kUtf16Mark : kUtf8Mark;
        if (content_.startsWith(mark))
            position_ = mark.size();
    }
    if (position_ >= content_.size())
        return false;
    qsizetype end = position_;
    // A search byte by byte would go wrong here: the units 0A41 and 0100 lie as 41 0A 00 01, with
    // 0A 00 across their border.
    if (unicode_) {
        // A line feed is the unit 0A 00, at an even distance from the start.
        while (end + 1 < content_.size() && !(content_[end] == '\n' && content_[end + 1] == '\0'))
            end += 2;
        // Without a final line feed the line runs to the end of the content, less an odd last
        // byte.
        const qsizetype length = std::min(end, content_.size()) - position_;
        line = QString::fromUtf16(reinterpret_cast<const char16_t *>(content_.constData() + position_), length / 2);
        position_ = end + 2;
    } else {
        // In UTF-8 the byte 0A is never part of a longer character, so searching the raw bytes is
        // enough.
        end = content_.indexOf('\n', position_);
        if (end < 0)
            end = content_.size();
        line = QString::fromUtf8(content_.constData() + position_, end - position_);
        position_ = end + 1;
    }
    if (line.endsWith(u'\r'))
        line.chop(1);
    return true;
}

bool CCSVFile::writeString(const QString &text)
{
    QByteArray bytes;
    if (unicode_)
        bytes = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    else
        bytes = text.toUtf8();
    if (writeMark_ && file_.pos() == 0)
        bytes.prepend(unicode_ ? kUtf16Mark : kUtf8Mark);
    return file_.write(bytes) == bytes.size();
}

bool CCSVFile::readData(QStringList &fields)
{
    QString line;
    if (!readString(line))
        return false;
    // A line of blanks alone becomes empty here and gives no field.
    fields = splitRow(line.trimmed());
    return true;
}

bool CCSVFile::writeData(const QStringList &fields)
{
    return writeString(joinRow(fields) + u'\n');
}

QStringList CCSVFile::splitRow(const QString &line)
{
    QStringList fields;
    qsizetype at = 0;
    const qsizetype length = line.size();
    while (at < length) {
        QString field;
        // Only a quote at the very start opens a quoted field: `"a ""b"", c",d` gives `a "b", c`
        // and `d`.
        if (line[at] == u'"') {
            ++at;
            while (at < length) {
                if (line[at] == u'"') {
                    if (at + 1 < length && line[at + 1] == u'"') {
                        field += u'"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            // The separator after the closing quote.
            if (at < length)
                ++at;
        } else {
            qsizetype comma = line.indexOf(u',', at);
            if (comma < 0)
                comma = length;
            field = line.mid(at, comma - at);
            // A comma at the end of the line adds no field: "a,,b," gives "a", "" and "b".
            at = comma + 1;
        }
        fields << field;
    }
    return fields;
}

QString CCSVFile::joinRow(const QStringList &fields)
{
    QString row;
    for (qsizetype index = 0; index < fields.size(); ++index) {
        if (index > 0)
            row += u',';
        const QString &field = fields[index];
        if (field.contains(u',') || field.contains(u'"'))
            row += u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"';
        else
            row += field;
    }
    return row;
}
