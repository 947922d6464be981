/*
 * Draws a key in layers: the style's button face, then the caption in a colour chosen from its
 * text, then a focus frame. Pressed and hover looks come from the style option.
 */
#include "ui/CButtonDialer.h"

#include "ui/DialerKeys.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

constexpr int kFocusInset = 3;
constexpr int kDefaultFontPixels = 12;
const QColor kGreyCaption(127, 127, 127);

}  // namespace

CButtonDialer::CButtonDialer(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    QFont captionFont = font();
    // Scales with the screen: 12 pixels at 96 dpi, 18 at 144.
    captionFont.setPixelSize(qRound(kDefaultFontPixels * logicalDpiY() / 96.0));
    setFont(captionFont);
    // Otherwise Enter in a dialog could press a focused key as its default button.
    setAutoDefault(false);
    // Hot look while the pointer is over the key.
    setAttribute(Qt::WA_Hover);
}

QColor CButtonDialer::captionColor() const
{
    return DialerKeys::isTelephoneKey(text()) ? palette().color(QPalette::ButtonText) : kGreyCaption;
}

void CButtonDialer::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;  // our own focus frame below
    // The bevel element leaves out the label, which is drawn below in its own colour.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    painter.setPen(isEnabled() ? captionColor() : palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
