/*
 * Saves bytes by filling and syncing a sibling temporary file, renaming it over the target,
 * clearing old leftovers and syncing the folder. A failure up to the rename leaves the target
 * untouched. After the rename, false means only that the folder could not be synced: the new
 * content is already in place.
 */
#include "app/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take only part of the bytes: if 4096 of 10000 go out, the next round starts at
        // the remaining 5904. Empty input never gets here and counts as success.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

bool syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// mkstemp's names: the file's name, a dot and six letters or digits.
bool isTemporaryOf(const QString &name, const QString &target)
{
    constexpr int kSuffix = 6;
    if (name.size() != target.size() + 1 + kSuffix || !name.startsWith(target + u'.'))
        return false;
    return std::all_of(name.end() - kSuffix, name.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
}

void removeLeftovers(const QFileInfo &target)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-AtomicFile::kLeftoverAgeSeconds);
    const QDir folder = target.absoluteDir();
    // Hidden is needed because the temporary file of a target whose name starts with a dot is
    // hidden too.
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (isTemporaryOf(file.fileName(), target.fileName()) && file.lastModified().toUTC() < before)
            QFile::remove(file.absoluteFilePath());
    }
}

}  // namespace

bool AtomicFile::write(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // Being in the target's folder keeps the rename within one file system. mkostemp replaces the
    // X's in this buffer, so it then holds the real name.
    QByteArray temporary = target + ".XXXXXX";
    // mkstemp creates the file for its owner only, which the rename keeps.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Synced before the rename, or a power loss could leave the new name pointing at missing
    // content.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close comes first so that the descriptor is released even after a failed write.
    if (::close(fd) != 0 || !written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    removeLeftovers(QFileInfo(path));
    return syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
}
