/*
 * Computes the top-left corner for a new popup from the given rectangles alone, without touching a
 * window. The random and saved positions are fitted into their area, while the cascade step is
 * added as it is.
 */
#include "ui/RinginPlacement.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// Where a span of length `size` starts so that it lies within [start, start + room);
// a span longer than the room starts at its beginning.
int pullInside(int position, int size, int start, int room)
{
    // Size 300 at 1900 in a room of 1920 from 0: min(1900, 1620) gives 1620. Size 2000 gives -80,
    // which max lifts to 0.
    return std::max(start, std::min(position, start + room - size));
}

int randomStart(int size, int start, int room, QRandomGenerator &random)
{
    // bounded() excludes its limit, hence the + 1: size 300 in 1920 draws from 0 to 1620. A popup
    // larger than the room gets the limit 1 and so starts at the edge.
    return start + int(random.bounded(quint32(std::max(1, room - size + 1))));
}

}  // namespace

QPoint RinginPosition(const RinginPlacement &placement, const QSize &size, QRandomGenerator &random)
{
    if (placement.randomPosition && !placement.workAreas.isEmpty()) {
        const QRect area = placement.workAreas.at(int(random.bounded(quint32(placement.workAreas.size()))));
        return QPoint(randomStart(size.width(), area.x(), area.width(), random),
                      randomStart(size.height(), area.y(), area.height(), random));
    }
    if (placement.newestPopup)
        return *placement.newestPopup + QPoint(kRinginCascadeStep, kRinginCascadeStep);
    // 0,0 means nothing saved, so a popup left exactly there is centred next time.
    if (!placement.saved.isNull()) {
        const QRect &screen = placement.virtualScreen;
        return QPoint(pullInside(placement.saved.x(), size.width(), screen.x(), screen.width()),
                      pullInside(placement.saved.y(), size.height(), screen.y(), screen.height()));
    }
    // In a work area of 1920 x 1040 at 0,0 a popup of 300 x 200 lands at 810,420.
    const QRect primary = placement.workAreas.value(0);
    return QPoint(primary.x() + (primary.width() - size.width()) / 2,
                  primary.y() + (primary.height() - size.height()) / 2);
}
