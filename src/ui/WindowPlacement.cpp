/*
 * Works out window rectangles by plain arithmetic on the rectangles passed in. Both window
 * functions choose a size and a starting position and pass them to clamped, which may still move
 * the frame but leaves its size alone.
 */
#include "ui/WindowPlacement.h"

#include <QtGlobal>

namespace {

constexpr int kConversationWidth = 550;

}  // namespace

QPoint WindowPlacement::clamped(QPoint position, QSize frame, const QRect &virtualScreen)
{
    // x plus width rather than QRect::right(), which is one less than that sum: on a screen from 0
    // to 1920 wide, a 550 wide frame starts at 1370 at most.
    const int right = virtualScreen.x() + virtualScreen.width() - frame.width();
    const int bottom = virtualScreen.y() + virtualScreen.height() - frame.height();
    // A frame larger than the screen keeps its top left corner on the screen.
    return QPoint(qMax(virtualScreen.x(), qMin(position.x(), right)),
                  qMax(virtualScreen.y(), qMin(position.y(), bottom)));
}

QRect WindowPlacement::mainWindow(QSize frame, QPoint stored, const QRect &workArea, const QRect &virtualScreen)
{
    QPoint position = stored;
    if (position.isNull())
        position = QPoint(workArea.x() + workArea.width() - frame.width(),
                          workArea.y() + workArea.height() - frame.height());
    return QRect(clamped(position, frame, virtualScreen), frame);
}

QRect WindowPlacement::conversationWindow(const QRect &stored, const QRect &mainFrame, const QRect &virtualScreen)
{
    // Width and height fall back separately, so a stored width is kept even when the height is
    // missing.
    const QSize frame(stored.width() > 0 ? stored.width() : kConversationWidth,
                      stored.height() > 0 ? stored.height() : mainFrame.height());
    QPoint position = stored.topLeft();
    if (position.isNull())
        position = QPoint(mainFrame.x() - frame.width(), mainFrame.y());
    return QRect(clamped(position, frame, virtualScreen), frame);
}
