#pragma once

#include <QImage>
#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

// A desktop of its own for a test: an Xvfb server on a free display with the
// openbox window manager, driven by real input through xdotool. Both end with
// the object.
class Desktop
{
public:
    Desktop() = default;
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Starts the server and the window manager; false when either does not
    // come up within 20 s.
    bool start();
    // ":N", for the DISPLAY of the programs started on it.
    QString display() const { return m_display; }
    QSize screenSize() const { return {1280, 1024}; }
    // The system environment with DISPLAY set and Qt on X11.
    QProcessEnvironment environment() const;

    // Runs an X11 tool on this display; its standard output, empty on failure.
    QByteArray run(const QString &tool, const QStringList &arguments) const;
    // xdotool with these arguments; true when it exits 0.
    bool xdotool(const QStringList &arguments) const;

    // The visible top-level windows of a process whose title matches a
    // regular expression (xdotool's search), without native child windows.
    QStringList windows(qint64 pid, const QString &titlePattern) const;
    // Waits until exactly such a window exists; empty after `ms`.
    QString waitForWindow(qint64 pid, const QString &titlePattern, int ms = 15000) const;
    // Waits until the process shows no such window any more.
    bool waitForNoWindow(qint64 pid, const QString &titlePattern, int ms = 15000) const;
    QString title(const QString &window) const;
    // Where the window's own area is on the screen, without the frame.
    QRect clientGeometry(const QString &window) const;
    // The frame the window manager drew around it (title bar at the top).
    QMargins frameExtents(const QString &window) const;
    // The window as it is drawn on the screen now.
    QImage capture(const QString &window) const;

    // Gives the window the keyboard, as a click on it would.
    bool activate(const QString &window) const;
    // Types text and presses keys ("Return", "ctrl+q", "Down Return") into the
    // focused window.
    bool type(const QString &text) const;
    bool key(const QString &keys) const;
    // Drags the window by its title bar so that its frame's top left corner
    // lands at `frameTopLeft`.
    bool dragTitleBar(const QString &window, QPoint frameTopLeft) const;

private:
    bool startOnce();

    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};
