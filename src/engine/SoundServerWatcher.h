#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The sound server's default devices, by their descriptions: the names the
// SIP library gives its devices. Empty when the server has none.
struct SoundServerDefaults {
    QString playback;
    QString capture;
    bool operator==(const SoundServerDefaults &) const = default;
};

// Follows the sound server (PulseAudio, or PipeWire speaking its protocol)
// from construction to destruction, on a thread of its own, and reports on
// the watcher's thread whenever its devices or its default devices change.
// It never waits for the server: an absent server is tried again now and
// then, and one that comes back counts as a change.
class SoundServerWatcher : public QObject {
    Q_OBJECT
public:
    explicit SoundServerWatcher(QObject *parent = nullptr);
    ~SoundServerWatcher() override;

    // As of the last devicesChanged().
    SoundServerDefaults defaults() const { return defaults_; }

signals:
    void devicesChanged();

private:
    class Connection;

    SoundServerDefaults defaults_;
    std::unique_ptr<Connection> connection_;
};
