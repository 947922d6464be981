#pragma once

#include <QObject>
#include <QSystemTrayIcon>

// The phone's icon in the notification area. A left click toggles the main
// window, a right click asks for the main menu; where the desktop has no
// tray the window itself is the way in.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);

    void show();
    void hide();
    bool isVisible() const { return icon_.isVisible(); }
    QString toolTip() const { return icon_.toolTip(); }

signals:
    void toggleWindowRequested();
    void menuRequested();

private:
    QSystemTrayIcon icon_;
};
