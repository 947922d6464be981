#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

class EngineController;

// Follows the system and the login session through logind: the account
// leaves its registrar while the system sleeps and comes back after, and the
// sound devices are looked at again when the user's session returns to the
// front (its devices may have changed meanwhile). Without logind nothing happens.
class SessionWatcher : public QObject {
    Q_OBJECT
public:
    SessionWatcher(EngineController &engine, const QDBusConnection &systemBus, QObject *parent = nullptr);

private slots:
    void onPrepareForSleep(bool sleeping);
    void onSessionBack();
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &);

private:
    void watchSession(const QString &path);

    EngineController &engine_;
    QDBusConnection bus_;
};
