#pragma once

#include <QString>

struct AppPaths;

// The sounds the program plays, by the numbers callers ask for.
enum SoundNumber : int {
    CustomRingtone = 0, // the file passed along, repeated: the ringingSound setting
    CustomSound = 1,    // the file passed along, once
    MessageInSound = 2,
    MessageOutSound = 3,
    HangUpSound = 4,
    RingtoneSound = 5,
    CallWaitingSound = 6, // also the automatic-answer tone
    RingbackSound = 7,    // local ringback, repeated by the caller's timer
};

enum class SoundDevice { Ring, Playback };

struct SoundChoice {
    QString file; // empty: nothing plays, and what plays stops
    SoundDevice device = SoundDevice::Ring;
    float level = 1.0f; // of the player's port into the bridge
    bool repeats = false;
};

namespace SoundTable
{

// fileName: the file for the custom sounds 0 and 1. soundFolder: where the
// built-in sounds lie, ending with "/". volumeRing: the setting, 0-100.
SoundChoice choose(int number, const QString &fileName, const QString &soundFolder, int volumeRing);

// The built-in sounds: "sounds/" beside the program in a portable copy, the
// install's data folder (installedFolder) otherwise.
QString folder(const AppPaths &paths, const QString &installedFolder);

} // namespace SoundTable
