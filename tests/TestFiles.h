#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Settings files as the program writes them: FF FE, then UTF-16LE.
inline QByteArray utf16File(const QString &text)
{
    return QByteArray("\xFF\xFE", 2)
           + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The text of a settings file, without its mark; empty when it is not UTF-16.
inline QString readUtf16File(const QString &path)
{
    const QByteArray bytes = readBytes(path);
    if (!bytes.startsWith("\xFF\xFE"))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}
