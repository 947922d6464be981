/*
 * Draws one numbered icon at a size that follows the screen's resolution, and turns mouse releases
 * into signals for the owner to act on.
 */
#include "ui/DialerLogo.h"

#include "ui/IconResources.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kLogoIcon = 165;
constexpr int kLogoPixels = 32;

}  // namespace

DialerLogo::DialerLogo(QWidget *parent) : QWidget(parent), icon_(IconResources::path(kLogoIcon))
{
    setCursor(Qt::PointingHandCursor);
}

int DialerLogo::logoSize() const
{
    // At 144 dpi this gives 32 * 144 / 96 = 48 pixels.
    return qRound(kLogoPixels * logicalDpiY() / 96.0);
}

QSize DialerLogo::sizeHint() const
{
    return QSize(logoSize(), logoSize());
}

void DialerLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    icon_.paint(&painter, rect());
}

void DialerLogo::mouseReleaseEvent(QMouseEvent *event)
{
    // The release arrives here even after the pointer has left, so dragging off the logo cancels
    // the click.
    if (!rect().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton)
        emit visitWebsiteRequested();
    else if (event->button() == Qt::RightButton) {
        // At a release, buttons() holds only those still down, so a plain right click reads
        // NoButton.
        if (event->buttons() != Qt::NoButton || event->modifiers() != Qt::NoModifier)
            emit visitWebsiteRequested();
        else
            emit mainMenuRequested(event->globalPosition().toPoint());
    }
}
