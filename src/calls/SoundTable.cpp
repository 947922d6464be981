/*
 * Turns a sound number into what the player needs: file, device, level and whether to repeat. The
 * custom numbers take the caller's file, the others are looked up in a fixed table and joined to
 * the folder that folder() supplies.
 */
#include "calls/SoundTable.h"

#include "app/AppPaths.h"

#include <algorithm>

namespace
{

// Sounds heard in the call's own device are kept below the far end's voice.
constexpr float kPlaybackLevel = 0.4f;

struct BuiltIn {
    int number;
    const char *file;
    SoundDevice device;
    bool repeats;
};

constexpr BuiltIn kBuiltIn[] = {
    {MessageInSound, "msgin.wav", SoundDevice::Ring, false},
    {MessageOutSound, "msgout.wav", SoundDevice::Ring, false},
    {HangUpSound, "hangup.wav", SoundDevice::Playback, false},
    {RingtoneSound, "ringtone.wav", SoundDevice::Ring, true},
    {CallWaitingSound, "ringing2.wav", SoundDevice::Playback, false},
    {RingbackSound, "ringing.wav", SoundDevice::Playback, false},
};

QString withSlash(const QString &dir)
{
    // choose() joins folder and file name without adding a separator.
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

} // namespace

SoundChoice SoundTable::choose(int number, const QString &fileName, const QString &soundFolder,
                               int volumeRing)
{
    // Limited before dividing: a setting of 150 gives 1.0, and -5 gives 0.
    const float ringLevel = float(std::clamp(volumeRing, 0, 100)) / 100;
    if (number == CustomRingtone || number == CustomSound)
        return {fileName, SoundDevice::Ring, ringLevel, number == CustomRingtone};
    for (const BuiltIn &sound : kBuiltIn) {
        // Playback sounds have a fixed level, so the ring volume does not affect them.
        if (sound.number == number)
            return {soundFolder + QLatin1StringView(sound.file), sound.device,
                    sound.device == SoundDevice::Playback ? kPlaybackLevel : ringLevel, sound.repeats};
    }
    // An unknown number gets the default choice with its empty file.
    return {};
}

QString SoundTable::folder(const AppPaths &paths, const QString &installedFolder)
{
    return paths.installed ? withSlash(installedFolder)
                           : withSlash(paths.programDir) + QStringLiteral("sounds/");
}
