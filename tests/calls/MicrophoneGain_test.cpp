/*
 * Checks the two microphone volume functions against fixed tables. With amplification and no
 * device volume, levels above 50 are raised by a power curve; once the device has taken the
 * volume, the gain starts from 100 instead.
 */
#include "calls/MicrophoneGain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct GainCase {
    int level;
    bool muted;
    bool amplification;
    bool deviceVolumeSet;
    double gain;
};

TEST(MicrophoneGainTest, GainByMuteAmplificationAndDevice)
{
    // Rows above the midpoint take the distance from 50 as the base: level 80 gives 80 - 50 = 30,
    // hence pow(30, 1.7) + 50. Muting wins over the other flags.
    const GainCase cases[] = {
        {80, true, true, true, 0},
        {80, true, false, false, 0},
        // Software gain only.
        {80, false, false, false, 80},
        {80, false, true, false, std::pow(30, 1.7) + 50},
        {50, false, true, false, 50},
        {0, false, true, false, 0},
        // The device took the volume: the bridge adds the boost on top.
        {80, false, true, true, std::pow(30, 1.68) + 100},
        {100, false, true, true, std::pow(50, 1.68) + 100},
        {40, false, true, true, 100},
        {80, false, false, true, 100},
    };
    for (const GainCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " muted " << c.muted << " amplification "
                                        << c.amplification << " device " << c.deviceVolumeSet);
        EXPECT_DOUBLE_EQ(MicrophoneGain(c.level, c.muted, c.amplification, c.deviceVolumeSet), c.gain);
    }
}

TEST(MicrophoneGainTest, DeviceVolumeDoublesWithAmplificationUpToFull)
{
    // Doubling 80 would give 160, so the result is capped at 100.
    EXPECT_EQ(MicrophoneDeviceVolume(80, true), 100);
    EXPECT_EQ(MicrophoneDeviceVolume(30, true), 60);
    EXPECT_EQ(MicrophoneDeviceVolume(80, false), 80);
}

}  // namespace
