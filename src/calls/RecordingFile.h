#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Where a call is recorded. The recorder always writes WAV; for the MP3
// format the finished WAV is then encoded (Mp3Encoder) to `finalPath` and
// removed.
struct RecordingFile {
    QString wavPath;
    QString finalPath; // wavPath itself for the WAV format

    bool needsMp3() const { return wavPath != finalPath; }

    struct Call {
        QDateTime localTime; // when the recording starts
        QString remoteUser;
        bool incoming = false;
        QString accountLabel; // empty without a numbered account
        QString localUser;    // user part of the local address
    };

    // recordingPath: the setting; a relative one lies below baseFolder (the
    // program's data folder). recordingFormat: "wav", anything else is MP3.
    // Creates the folder; a failure shows when the recorder cannot write.
    // A name whose WAV or final file exists, or that `inUse` says is planned
    // already (a recording not yet finished), gets "-2", "-3", ... added.
    static RecordingFile plan(const Call &call, const QString &recordingPath, const QString &baseFolder,
                              const QString &recordingFormat,
                              const std::function<bool(const QString &path)> &inUse = {});

    // "%Y%m%d-%H%M%S-user-incoming|outgoing-label" with the characters that
    // are unsafe in file names replaced by "_".
    static QString baseName(const Call &call);
};
