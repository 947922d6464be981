/*
 * Chooses the paths for a recording: the folder comes from the setting, the name from the call's
 * time, peer, direction and label. Names are tried in turn until neither the WAV nor the final
 * file is taken. The folder is created on the way, but no file is, so two plans made before
 * recording starts are kept apart only by inUse.
 */
#include "calls/RecordingFile.h"

#include <QDir>
#include <QFileInfo>

namespace
{

constexpr int kMaxSameNames = 1000;

// Characters replaced by "_" so the peer's user part or the label can never
// name another folder or hide an extension.
QString safeForFileName(QString name)
{
    // Replaces one character by one, so "a.b" becomes "a_b"; the real extension is added
    // afterwards.
    for (QChar &c : name) {
        if (QStringView(u"/\\?%*:|<>. \"").contains(c))
            c = u'_';
    }
    return name;
}

QString folderOf(const QString &recordingPath, const QString &baseFolder)
{
    QString folder =
        QDir::isAbsolutePath(recordingPath) ? recordingPath : QDir(baseFolder).filePath(recordingPath);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

QString RecordingFile::baseName(const Call &call)
{
    const QString fourth = call.accountLabel.isEmpty() ? call.localUser : call.accountLabel;
    // Passing all four values in one arg() call keeps a "%1" inside a user part from being filled
    // in as a placeholder.
    return safeForFileName(
        QStringLiteral("%1-%2-%3-%4")
            .arg(call.localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")), call.remoteUser,
                 call.incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing"), fourth));
}

RecordingFile RecordingFile::plan(const Call &call, const QString &recordingPath, const QString &baseFolder,
                                  const QString &recordingFormat, const std::function<bool(const QString &path)> &inUse)
{
    const QString folder = folderOf(recordingPath, baseFolder);
    QDir().mkpath(folder);
    const QString base = folder + baseName(call);
    const auto taken = [&inUse](const QString &path) { return QFileInfo::exists(path) || (inUse && inUse(path)); };
    RecordingFile file;
    // Two recordings in one second (recording stopped and started again)
    // would otherwise share a name.
    for (int number = 1; number <= kMaxSameNames; ++number) {
        const QString stem = number == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(number);
        file.wavPath = stem + QStringLiteral(".wav");
        file.finalPath = recordingFormat == u"wav" ? file.wavPath : stem + QStringLiteral(".mp3");
        // Both paths are checked because a finished MP3 recording has lost its WAV, yet its name
        // is still in use.
        if (!taken(file.wavPath) && !taken(file.finalPath))
            break;
    }
    return file;
}
