/*
 * Turns the three device names of the settings into stack indexes in one pass over the device
 * list, leaving the default wherever nothing matches.
 */
#include "engine/DeviceSelection.h"

SelectedDevices selectDevicesByName(const std::vector<AudioDevice> &devices, const QString &audioInputDevice,
                                    const QString &audioOutputDevice, const QString &audioRingDevice)
{
    const auto matches = [](const AudioDevice &device, const QString &name) {
        return !name.isEmpty() && device.name == name;
    };
    SelectedDevices selected;
    for (int index = 0; index < static_cast<int>(devices.size()); ++index) {
        const AudioDevice &device = devices[index];
        // One device can fill several roles. With the same input name at indexes 1 and 3, capture
        // ends as 3.
        if (device.hasInput && matches(device, audioInputDevice))
            selected.capture = index;
        if (device.hasOutput && matches(device, audioOutputDevice))
            selected.playback = index;
        if (device.hasOutput && matches(device, audioRingDevice))
            selected.ring = index;
    }
    return selected;
}
