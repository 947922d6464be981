#pragma once

#include <QDBusConnection>
#include <QObject>

// The keys of a keyboard's media row that the phone acts on.
enum class MediaKey { Play, Pause, PlayPause, Stop };

// A media player object on the session bus (MPRIS), through which the
// desktop hands the keyboard's media keys to the phone. It plays nothing;
// it only reports the keys.
class MprisPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kObjectPath = "/org/mpris/MediaPlayer2";

    // Registers on the bus as org.mpris.MediaPlayer2.brisavoz, or with an
    // instance suffix when another process holds that name.
    explicit MprisPlayer(const QDBusConnection &bus, QObject *parent = nullptr);
    ~MprisPlayer() override;

    // Empty when the bus refused the object.
    QString serviceName() const { return serviceName_; }

signals:
    void keyPressed(MediaKey key);
    void raiseRequested();

private:
    QDBusConnection bus_;
    QString serviceName_;
};
