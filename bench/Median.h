#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

// The median of measured durations, in milliseconds.
inline double medianMs(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return double(nanoseconds[nanoseconds.size() / 2]) / 1e6;
}
