#pragma once

#include <QStatusBar>

class QLabel;

// The main window's status bar: the status line with its icon, stretching,
// and at the right the active account, which takes no room while empty.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);

    void setStatus(const QString &text, int icon);
    void setAccountPane(const QString &text);

    QString statusText() const;
    int statusIcon() const { return statusIcon_; }
    QString accountText() const;

private:
    QLabel *iconLabel_;
    QLabel *textLabel_;
    QLabel *accountLabel_;
    int statusIcon_ = 0;
};
