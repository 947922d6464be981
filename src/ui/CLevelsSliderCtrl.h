#pragma once

#include <QSlider>

// A horizontal volume slider that also shows the live signal level as a bar
// along its channel: in the highlight colour, red once it reaches the end.
// The channel is lit (window colour) while levels are being measured.
class CLevelsSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CLevelsSliderCtrl(QWidget *parent = nullptr);

    // The level bar's end in slider units; clamped to the slider's range.
    void setLevel(double level);
    double level() const { return level_; }
    void setLevelsActive(bool active);
    bool levelsActive() const { return active_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int scaled(int pixels) const;

    double level_ = 0;
    bool active_ = false;
};
