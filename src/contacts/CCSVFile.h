#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// A text file of comma-separated rows, UTF-8 (with or without the mark
// EF BB BF) or UTF-16 little endian with the mark FF FE. Rows are lines,
// ended by LF or CR LF; a field in double quotes may hold commas, and a
// doubled quote inside it stands for one quote. Quoted fields do not span lines.
class CCSVFile {
public:
    enum class Mode { Read, Create };

    // Read: the first two bytes FF FE make the file UTF-16. Create truncates.
    bool open(const QString &path, Mode mode);
    void close();

    bool isUnicode() const { return unicode_; }
    void setUnicode(bool unicode) { unicode_ = unicode; }
    // Write the byte-order mark when writing at the start of the file.
    void setWriteByteOrderMark(bool write) { writeMark_ = write; }

    // One line without its LF and a CR before it; false at the end of the file.
    bool readString(QString &line);
    bool writeString(const QString &text);

    // One row split into fields; an empty line gives no field. False at the end.
    bool readData(QStringList &fields);
    // One row, ended by a single LF; fields with a comma or a quote are quoted.
    bool writeData(const QStringList &fields);

    // The fields of one line, by the reading rules.
    static QStringList splitRow(const QString &line);
    static QString joinRow(const QStringList &fields);

private:
    QFile file_;
    QByteArray content_;  // of a file opened for reading
    qsizetype position_ = 0;
    bool unicode_ = false;
    bool writeMark_ = false;
};
