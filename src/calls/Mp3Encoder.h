#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

// Turns finished WAV recordings (16-bit PCM, mono or stereo) into MP3 files
// with LAME, on a worker thread. The MP3 is written to a temporary file in
// the same folder and put under its final name only when complete, so the
// final name never shows a partial file; the WAV is removed once the MP3 stands.
// On failure the WAV stays and no MP3 appears.
class Mp3Encoder : public QObject
{
    Q_OBJECT
public:
    explicit Mp3Encoder(QObject *parent = nullptr);
    // Waits for encodings still running.
    ~Mp3Encoder() override;

    // Returns at once; `finished` tells the outcome.
    void start(const QString &wavPath, const QString &mp3Path);

    // The encoding itself, on the calling thread. Failures are logged.
    static bool encode(const QString &wavPath, const QString &mp3Path);

signals:
    // Emitted from the worker thread; connected receivers get it queued.
    void finished(const QString &mp3Path, bool ok);

private:
    QThreadPool pool_;
};
