/*
 * Checks how three saved device names are turned into indexes into the stack's device list.
 * Capture, playback and ring are looked up separately, and a device counts only if it can work in
 * that direction. A name that is empty or finds no usable device gives the default, which is -1
 * for capture and -2 for playback and ring. The table runs against one shared list whose positions
 * are the expected numbers.
 */
#include "engine/DeviceSelection.h"

#include <gtest/gtest.h>

// Found by argument lookup, so it lives beside its type.
static void PrintTo(const SelectedDevices &devices, std::ostream *os)
{
    *os << "capture " << devices.capture << " playback " << devices.playback << " ring " << devices.ring;
}

namespace {

// In index order, as the stack lists them.
const std::vector<AudioDevice> kDevices{
    {"Built-in Audio", true, true},      // 0
    {"USB Headset", true, true},         // 1
    {"HDMI Output", false, true},        // 2
    {"Webcam Microphone", true, false},  // 3
    {"USB Headset", true, true},         // 4: a second headset of the same make
    {"", true, true},                    // 5
};

// The expected value holds capture, playback and ring in that order, like the three names.
struct SelectCase {
    const char *what;
    const char *input, *output, *ring;
    SelectedDevices expected;
};

void PrintTo(const SelectCase &c, std::ostream *os)
{
    *os << c.what;
}

class Select : public testing::TestWithParam<SelectCase>
{
};

TEST_P(Select, ByExactNameLastMatchWins)
{
    const SelectCase &c = GetParam();
    EXPECT_EQ(selectDevicesByName(kDevices, QString::fromLatin1(c.input), QString::fromLatin1(c.output),
                                  QString::fromLatin1(c.ring)),
              c.expected);
}

// "USB Headset" is at 1 and 4, and the later one wins. Device 5 has an empty name and works both
// ways, yet an empty setting must give the defaults and not 5. A difference in case, a trailing
// space or a mere prefix is no match.
INSTANTIATE_TEST_SUITE_P(
    Table, Select,
    testing::Values(
        SelectCase{"empty names mean the defaults", "", "", "", {-1, -2, -2}},
        SelectCase{"each name on its own", "Webcam Microphone", "HDMI Output", "Built-in Audio", {3, 2, 0}},
        SelectCase{"same name twice: the higher index", "USB Headset", "USB Headset", "", {4, 4, -2}},
        SelectCase{"output only device is no microphone", "HDMI Output", "", "", {-1, -2, -2}},
        SelectCase{
            "input only device is no speaker", "", "Webcam Microphone", "Webcam Microphone", {-1, -2, -2}},
        SelectCase{"names compare exactly", "usb headset", "USB Headset ", "Built-in", {-1, -2, -2}},
        SelectCase{
            "a missing device falls back to the default", "Old Headset", "Old Headset", "", {-1, -2, -2}}));

// An empty list must give the same result as a default-constructed selection, even with all names
// set.
TEST(DeviceSelection, NoDevicesGivesTheDefaults)
{
    EXPECT_EQ(selectDevicesByName({}, QStringLiteral("USB Headset"), QStringLiteral("USB Headset"),
                                  QStringLiteral("USB Headset")),
              SelectedDevices());
}

}  // namespace
