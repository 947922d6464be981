#pragma once

#include <QString>

#include <vector>

// One sound device as the stack lists it; its place in the list is its index.
struct AudioDevice {
    QString name;
    bool hasInput = false;
    bool hasOutput = false;
};

// Stack device indexes; the defaults stand for the system's default devices.
struct SelectedDevices {
    static constexpr int kDefaultCapture = -1;
    static constexpr int kDefaultPlayback = -2;

    int capture = kDefaultCapture;
    int playback = kDefaultPlayback;
    int ring = kDefaultPlayback;
    bool operator==(const SelectedDevices &) const = default;
};

// Settings name devices, because indexes change as devices come and go. Names
// compare exactly, the last match wins, an empty name means the default.
SelectedDevices selectDevicesByName(const std::vector<AudioDevice> &devices, const QString &audioInputDevice,
                                    const QString &audioOutputDevice, const QString &audioRingDevice);
