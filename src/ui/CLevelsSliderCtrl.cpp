/*
 * Paints a horizontal 0 to 100 slider by hand: the channel first, then a bar for the signal level,
 * then the thumb on top. The setters store their value and ask for a repaint only when it changed;
 * paintEvent() reads what they stored, so the bar moves independently of the slider's own value.
 * Sizes are written as pixels at 96 dpi and go through scaled() before use.
 */
#include "ui/CLevelsSliderCtrl.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

const QColor kThumbColor(170, 170, 170);
const QColor kFullLevelColor(255, 0, 0);
constexpr int kChannelInset = 2;
constexpr int kThumbInsetAlong = 3;
constexpr int kChannelHeight = 8;
constexpr int kHeight = 22;

}  // namespace

CLevelsSliderCtrl::CLevelsSliderCtrl(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 100);
    setPageStep(5);
}

int CLevelsSliderCtrl::scaled(int pixels) const
{
    // At 96 dpi a pixel stays a pixel; at 144 dpi the 22 pixel height becomes 33.
    return qRound(pixels * logicalDpiX() / 96.0);
}

void CLevelsSliderCtrl::setLevel(double level)
{
    level = qBound<double>(minimum(), level, maximum());
    // The level is clamped before it is compared, so 120 followed by 130 is 100 twice and repaints
    // once.
    if (level == level_)
        return;
    level_ = level;
    update();
}

void CLevelsSliderCtrl::setLevelsActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    update();
}

QSize CLevelsSliderCtrl::sizeHint() const
{
    return QSize(scaled(100), scaled(kHeight));
}

void CLevelsSliderCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style places groove and thumb, so the mouse finds them where they
    // are drawn; their look is ours.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);

    const int inset = scaled(kChannelInset);
    const int channelHeight = qMin(scaled(kChannelHeight), handle.height());
    const QRect channel(groove.left() + inset, handle.center().y() - channelHeight / 2, groove.width() - 2 * inset,
                        channelHeight);
    painter.fillRect(channel, palette().color(active_ ? QPalette::Base : QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle's size; the
    // -1 keeps them inside the channel.
    painter.drawRect(channel.adjusted(0, 0, -1, -1));

    if (level_ > minimum()) {
        const double fraction = (level_ - minimum()) / double(maximum() - minimum());
        QRect bar = channel.adjusted(1, 1, -1, -1);
        // A channel 102 wide leaves 100 pixels inside its frame, so level 25 fills 25 of them.
        const int length = qRound(bar.width() * fraction);
        if (option.upsideDown)
            bar.setLeft(bar.right() - length + 1);
        else
            bar.setWidth(length);
        painter.fillRect(bar, level_ >= maximum() ? kFullLevelColor : palette().color(QPalette::Highlight));
    }

    // A narrow handle gives up at most a third on each side, so some thumb remains: 6 wide keeps
    // 2.
    const int along = qMin(scaled(kThumbInsetAlong), handle.width() / 3);
    painter.fillRect(handle.adjusted(along, 0, -along, 0), kThumbColor);
}
