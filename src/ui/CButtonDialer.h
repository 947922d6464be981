#pragma once

#include <QPushButton>

// A keypad key of the dialer: the styled push-button face with the caption on
// one line, telephone keys in the text colour and the others in grey. A
// double click counts as two clicks, so fast dialling loses no digit.
class CButtonDialer : public QPushButton {
    Q_OBJECT
public:
    CButtonDialer(const QString &caption, QWidget *parent = nullptr);

    QColor captionColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
