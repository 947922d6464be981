/*
 * Shares one slider level between the device's input volume and a software gain.
 */
#include "calls/MicrophoneGain.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBoostStart = 50;

}  // namespace

int MicrophoneDeviceVolume(int level, bool amplification)
{
    return amplification ? std::min(level * 2, 100) : level;
}

double MicrophoneGain(int level, bool muted, bool amplification, bool deviceVolumeSet)
{
    if (muted)
        return 0;
    const bool boost = amplification && level > kBoostStart;
    // Without a device volume the gain carries the whole level: 60 amplified gives about 100,
    // against about 148 below.
    if (!deviceVolumeSet)
        return boost ? std::pow(level - kBoostStart, 1.7) + kBoostStart : level;
    // The device already runs at full volume from level 50 on.
    return boost ? std::pow(level - kBoostStart, 1.68) + 100 : 100;
}
