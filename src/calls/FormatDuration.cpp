/*
 * Splits seconds into clock fields by integer division: 3725 gives 1, 62 % 60 and 5, "1:02:05".
 */
#include "calls/FormatDuration.h"

QString FormatDuration(int seconds, bool showZero)
{
    if (seconds == 0 && !showZero)
        return {};
    if (seconds >= 3600)
        return QString::asprintf("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QString::asprintf("%d:%02d", seconds / 60, seconds % 60);
}
