#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// When the user last gave input, for the automatic away state. Asks the
// desktop every few seconds: the X11 screensaver extension, or on Wayland (or
// without it) the session's idle monitor over D-Bus. The program's own
// keyboard and mouse input counts too, and is all there is without either.
class IdleMonitor : public QObject {
    Q_OBJECT
public:
    explicit IdleMonitor(QObject *parent = nullptr, const QDBusConnection &sessionBus = QDBusConnection::sessionBus());

    // Milliseconds on a monotonic clock; only changes between calls matter.
    qint64 lastInputTime() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Source { X11, MutterIdleMonitor, ScreenSaver, OwnInputOnly };

    void askDesktop();
    void askBus();
    void takeIdleTime(qint64 idleMs);

    QDBusConnection bus_;
    QElapsedTimer clock_;
    QTimer pollTimer_;
    Source source_ = Source::OwnInputOnly;
    qint64 ownInput_ = 0;
    qint64 desktopInput_ = 0;
};
