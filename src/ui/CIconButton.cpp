/*
 * Paints the button by hand in the order background, icon, focus frame. The button state picks the
 * background shade, which is also passed to the focus frame.
 */
#include "ui/CIconButton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

constexpr int kPressedShade = 30;
constexpr int kHotShade = 20;
constexpr int kPadding = 8;

// Each channel stops at 0: with an amount of 30, 240 becomes 210 and 10 becomes 0.
QColor darker(const QColor &color, int amount)
{
    return QColor(qMax(color.red() - amount, 0), qMax(color.green() - amount, 0), qMax(color.blue() - amount, 0));
}

}  // namespace

CIconButton::CIconButton(const QIcon &icon, const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setIcon(icon);
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    // Repaint when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
}

QSize CIconButton::sizeHint() const
{
    // Leaves 4 pixels on each side of the icon: a 24x24 icon asks for 32x32.
    return iconSize() + QSize(kPadding, kPadding);
}

void CIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor background = palette().color(QPalette::Window);
    // Tested before the hover state, because a pressed button normally has the pointer over it
    // too.
    if (isDown())
        background = darker(background, kPressedShade);
    else if (underMouse())
        background = darker(background, kHotShade);
    painter.fillRect(rect(), background);

    const QRect iconRect = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, iconSize(), rect());
    icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = background;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
