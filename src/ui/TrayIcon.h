#pragma once

#include <QObject>
#include <QSystemTrayIcon>

// The phone's icon in the notification area. A left click toggles the main
// window, a right click asks for the main menu, a click on a notice brings
// the window forward; where the desktop has no tray the window itself is
// the way in.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);

    void show();
    void hide();
    bool isVisible() const { return icon_.isVisible(); }
    QString toolTip() const { return icon_.toolTip(); }

    // The missed-call icon instead of the application icon while calls were missed.
    void setMissedCall(bool missed);
    bool showsMissedCall() const { return missedCall_; }

    // A notice beside the icon; title and text are cut to 63 and 255 characters.
    void showNotice(const QString &title, const QString &text,
                    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Information);

signals:
    void toggleWindowRequested();
    void menuRequested();
    void noticeClicked();

private:
    QSystemTrayIcon icon_;
    bool missedCall_ = false;
};
