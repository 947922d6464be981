#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

// The fuzzer's bytes as a Qt byte array (copied: Qt may keep a reference).
inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The bytes as a file, for readers that take a path: one file per process,
// rewritten for every input. In memory where possible: the writers sync
// every file to the disk, which would slow the fuzzer to a crawl.
inline QString fuzzFile(const uint8_t *data, size_t size, const char *name)
{
    static const QString folder = [] {
        const QDir base(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath());
        const QString path = base.filePath(QStringLiteral("brisavoz-fuzz-%1").arg(getpid()));
        QDir().mkpath(path);
        return path;
    }();
    const QString path = folder + u'/' + QString::fromLatin1(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

// Two texts from one input, split at the first zero byte.
inline std::pair<QString, QString> fuzzTextPair(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero < 0)
        return {QString::fromUtf8(bytes), QString()};
    return {QString::fromUtf8(bytes.left(zero)), QString::fromUtf8(bytes.mid(zero + 1))};
}
