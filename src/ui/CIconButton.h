#pragma once

#include <QAbstractButton>

// A flat button that shows only its icon, centred at the icon's size, on the
// window's background: darker while pressed, a little darker under the mouse.
// Its text is for translation and accessibility; it is not drawn.
class CIconButton : public QAbstractButton {
    Q_OBJECT
public:
    CIconButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
