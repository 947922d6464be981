#pragma once

#include <QIcon>
#include <QWidget>

// The maker's logo at the foot of the dialer, as large as its picture (the
// pointer turns into a hand over it): a left click visits the web
// site, a right click opens the main menu (or, with a button or modifier key
// held, also visits the site).
class DialerLogo : public QWidget {
    Q_OBJECT
public:
    explicit DialerLogo(QWidget *parent = nullptr);

    QSize sizeHint() const override;

signals:
    void visitWebsiteRequested();
    void mainMenuRequested(const QPoint &globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int logoSize() const;

    QIcon icon_;
};
