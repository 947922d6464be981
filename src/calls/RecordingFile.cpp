#include "calls/RecordingFile.h"

#include <QDir>

namespace
{

// Characters replaced by "_" so the peer's user part or the label can never
// name another folder or hide an extension.
QString safeForFileName(QString name)
{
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
    return safeForFileName(
        QStringLiteral("%1-%2-%3-%4")
            .arg(call.localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")), call.remoteUser,
                 call.incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing"), fourth));
}

RecordingFile RecordingFile::plan(const Call &call, const QString &recordingPath, const QString &baseFolder,
                                  const QString &recordingFormat)
{
    const QString folder = folderOf(recordingPath, baseFolder);
    QDir().mkpath(folder);
    const QString stem = folder + baseName(call);
    const QString wavPath = stem + QStringLiteral(".wav");
    return {wavPath, recordingFormat == u"wav" ? wavPath : stem + QStringLiteral(".mp3")};
}
