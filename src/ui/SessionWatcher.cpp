/*
 * Subscribes to logind signals on the system bus and turns them into engine calls: suspend and
 * resume unregister and register the account, and an unlocked or reactivated session schedules a
 * device refresh. The sleep signal is connected at once, but the session's signals must wait until
 * an asynchronous reply has named the session's object path. An engine that isn't started is left
 * alone.
 */
#include "ui/SessionWatcher.h"

#include "app/Log.h"
#include "engine/EngineController.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
constexpr int kBusTimeoutMs = 5000;

}  // namespace

SessionWatcher::SessionWatcher(EngineController &engine, const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent), engine_(engine), bus_(systemBus)
{
    // Without a system bus nothing is connected or asked, and the object stays idle.
    if (!bus_.isConnected())
        return;
    bus_.connect(kLogin, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                 SLOT(onPrepareForSleep(bool)));

    // "auto": the session this program runs in, or else the user's graphical one.
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin, kManagerPath, kManager, QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    // Asynchronous, so construction doesn't block for up to 5 seconds. As a child of this object
    // the pending call goes away with it.
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kBusTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusMessage reply = answer->reply();
        // An error or a timeout isn't a ReplyMessage, and the signature guarantees one object path
        // for constFirst(). Otherwise only the sleep signal stays connected.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == u"o")
            watchSession(qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path());
    });
}

void SessionWatcher::watchSession(const QString &path)
{
    bus_.connect(kLogin, path, kSession, QStringLiteral("Unlock"), this, SLOT(onSessionBack()));
    bus_.connect(kLogin, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                 this, SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void SessionWatcher::onPrepareForSleep(bool sleeping)
{
    if (!engine_.isStarted())
        return;
    if (sleeping) {
        Log::write(3, "mainDlg", QStringLiteral("System suspend, unregister account"));
        engine_.unregisterActiveAccount();
    } else {
        Log::write(3, "mainDlg", QStringLiteral("System resume, register account"));
        engine_.registerActiveAccount();
    }
}

void SessionWatcher::onSessionBack()
{
    if (!engine_.isStarted())
        return;
    Log::write(3, "mainDlg", QStringLiteral("WM_WTSSESSION_CHANGE received, schedule refresh devices"));
    engine_.scheduleDeviceRefresh();
}

void SessionWatcher::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                const QStringList &)
{
    // The signal also carries other properties and the change to inactive. A missing "Active"
    // gives an invalid variant, which toBool() reads as false.
    if (interface == kSession && changed.value(QStringLiteral("Active")).toBool())
        onSessionBack();
}
