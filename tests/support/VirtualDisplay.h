#pragma once

#include <QProcess>
#include <QString>

// A private X server (Xvfb) for one test, on a display number the server
// picks itself, without a window manager: a window is on screen exactly
// while its program maps it. Programs shown on it use the xcb platform.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // Starts the server and waits, at most 10 s, until it takes clients.
    bool start();
    // ":<number>", for DISPLAY.
    QString name() const { return m_name; }
    // Whether a top-level window with this title is on screen (mapped).
    bool windowShown(const QString &title) const;

private:
    QString xwininfo(const QStringList &arguments) const;

    QProcess m_server;
    QString m_name;
};
