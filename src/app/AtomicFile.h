#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's content so that a crash or a power loss at any moment
// leaves either the old or the new file: the bytes go to a temporary file
// beside it and reach the disk, the temporary file is renamed over the old
// one, and then the folder's new entry reaches the disk too. The file is
// readable by its owner only: these files hold accounts and contacts.
// Temporary files that a killed save left beside the file go at the next
// save, once they are old enough not to belong to a save under way.
namespace AtomicFile {

constexpr int kLeftoverAgeSeconds = 30;

bool write(const QString &path, const QByteArray &bytes);

}  // namespace AtomicFile
