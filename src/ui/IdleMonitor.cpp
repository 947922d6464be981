#include "ui/IdleMonitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// Xlib's macro would hide Qt's name below.
#undef KeyPress

#include <algorithm>
#include <optional>

namespace {

constexpr int kPollMs = 5000;  // as often as the idle timer ticks
constexpr int kBusTimeoutMs = 1000;
// The desktop's clock and ours are read apart, and a desktop may count whole
// seconds: the last input moving by less than this is no input.
constexpr qint64 kClockSlackMs = 2000;

// Under XWayland the X server sees only the input that goes to X clients.
Display *x11Display()
{
    if (!qGuiApp || QGuiApplication::platformName() != u"xcb" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    int eventBase = 0;
    int errorBase = 0;
    return display && XScreenSaverQueryExtension(display, &eventBase, &errorBase) ? display : nullptr;
}

std::optional<qint64> x11IdleTime()
{
    Display *display = x11Display();
    XScreenSaverInfo *info = display ? XScreenSaverAllocInfo() : nullptr;
    if (!info)
        return std::nullopt;
    std::optional<qint64> idle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = qint64(info->idle);
    XFree(info);
    return idle;
}

}  // namespace

IdleMonitor::IdleMonitor(QObject *parent, const QDBusConnection &sessionBus) : QObject(parent), bus_(sessionBus)
{
    clock_.start();
    QCoreApplication::instance()->installEventFilter(this);
    source_ = x11Display() ? Source::X11 : Source::MutterIdleMonitor;
    pollTimer_.setInterval(kPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, &IdleMonitor::askDesktop);
    pollTimer_.start();
    askDesktop();
}

qint64 IdleMonitor::lastInputTime() const
{
    return std::max(ownInput_, desktopInput_);
}

void IdleMonitor::askDesktop()
{
    if (source_ == Source::X11) {
        if (const std::optional<qint64> idle = x11IdleTime()) {
            takeIdleTime(*idle);
            return;
        }
        source_ = Source::MutterIdleMonitor;
    }
    askBus();
}

// Never waits for the answer: it comes back through the event loop.
void IdleMonitor::askBus()
{
    if (!bus_.isConnected())
        source_ = Source::OwnInputOnly;
    if (source_ == Source::OwnInputOnly) {
        pollTimer_.stop();
        return;
    }
    const bool mutter = source_ == Source::MutterIdleMonitor;
    const QDBusMessage call =
        mutter ? QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                                QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                                QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"))
               : QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                QStringLiteral("org.freedesktop.ScreenSaver"),
                                                QStringLiteral("GetSessionIdleTime"));
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kBusTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, mutter](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusMessage reply = answer->reply();
        // Mutter counts milliseconds, the screensaver interface seconds.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String(mutter ? "t" : "u")) {
            const qint64 idle = reply.arguments().constFirst().toLongLong();
            takeIdleTime(mutter ? idle : idle * 1000);
            return;
        }
        // A desktop that is slow this once keeps its turn; one without the service gives way.
        const QDBusError::ErrorType error = answer->error().type();
        if (error == QDBusError::NoReply || error == QDBusError::Timeout)
            return;
        source_ = mutter ? Source::ScreenSaver : Source::OwnInputOnly;
        askBus();
    });
}

void IdleMonitor::takeIdleTime(qint64 idleMs)
{
    const qint64 lastInput = clock_.elapsed() - idleMs;
    if (qAbs(lastInput - desktopInput_) > kClockSlackMs)
        desktopInput_ = lastInput;
}

bool IdleMonitor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        ownInput_ = clock_.elapsed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
