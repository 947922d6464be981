/*
 * Publishes one object on a D-Bus connection and turns the desktop's method calls on it into Qt
 * signals. Two adaptors, children of MprisPlayer, carry the two interfaces; their slots emit the
 * signals of their parent, so the rest of the program connects to MprisPlayer alone. The
 * constructor registers the object and then claims a service name, and the destructor gives both
 * back, using serviceName_ to tell whether a name was obtained.
 */
#include "devices/MprisPlayer.h"

#include "app/Log.h"
#include "app/Product.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QStringList>
#include <QVariantMap>

namespace {

// org.mpris.MediaPlayer2: who the player is. The phone can be raised, not quit.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    RootAdaptor(MprisPlayer *player) : QDBusAbstractAdaptor(player), player_(player) {}

    bool no() const { return false; }
    bool yes() const { return true; }
    QString identity() const { return kProductName; }
    QString desktopEntry() const { return QStringLiteral("brisavoz"); }
    QStringList none() const { return {}; }

public slots:
    void Raise() { emit player_->raiseRequested(); }
    // Does nothing, in keeping with CanQuit, which reads false.
    void Quit() {}

private:
    // Not owned: the player is this adaptor's QObject parent and deletes it.
    MprisPlayer *player_;
};

// org.mpris.MediaPlayer2.Player: only the keys the phone answers.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    PlayerAdaptor(MprisPlayer *player) : QDBusAbstractAdaptor(player), player_(player) {}

    // The desktop sends the keys to the player that claims to play.
    QString playbackStatus() const { return QStringLiteral("Playing"); }
    // Rate and both of its limits read this one value, so the range offered is exactly 1.0 to 1.0.
    double one() const { return 1.0; }
    qlonglong position() const { return 0; }
    QVariantMap metadata() const { return {}; }
    bool no() const { return false; }
    bool yes() const { return true; }

public slots:
    void Play() { emit player_->keyPressed(MediaKey::Play); }
    void Pause() { emit player_->keyPressed(MediaKey::Pause); }
    void PlayPause() { emit player_->keyPressed(MediaKey::PlayPause); }
    void Stop() { emit player_->keyPressed(MediaKey::Stop); }
    void Next() {}
    void Previous() {}

private:
    MprisPlayer *player_;
};

}  // namespace

MprisPlayer::MprisPlayer(const QDBusConnection &bus, QObject *parent) : QObject(parent), bus_(bus)
{
    // The adaptors exist before the object is registered, so no caller finds the path without its
    // interfaces. As children of this object they need no delete.
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    // The object comes before the name: a client that sees the name appear may query the path at
    // once. On failure no name is claimed and serviceName_ stays empty.
    if (!bus_.isConnected() || !bus_.registerObject(QString::fromLatin1(kObjectPath), this)) {
        Log::write(1, "mainDlg", QStringLiteral("Media keys: no session bus"));
        return;
    }
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.brisavoz");
    // The first name granted wins. With the plain name taken and process ID 4711, the second try
    // is org.mpris.MediaPlayer2.brisavoz.instance4711.
    for (const QString &candidate :
         {name, name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (bus_.registerService(candidate)) {
            serviceName_ = candidate;
            return;
        }
    }
    Log::write(1, "mainDlg", QStringLiteral("Media keys: bus name refused"));
}

MprisPlayer::~MprisPlayer()
{
    // The name goes before the object, the reverse of the constructor, so the name never points at
    // a missing path.
    if (!serviceName_.isEmpty())
        bus_.unregisterService(serviceName_);
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

#include "MprisPlayer.moc"
