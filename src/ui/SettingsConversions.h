#pragma once

#include "engine/CodecCatalogue.h"
#include "engine/DeviceSelection.h"

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

// How the settings dialog turns stored values into what its controls show
// and back. Entry texts are English; the dialog translates them when shown.
namespace SettingsConversions {

// One entry of a drop-down list and the value stored for it.
struct Choice {
    const char *text;
    const char *value;
};

std::span<const Choice> dtmfMethods();      // stored as the entry's index
std::span<const Choice> autoAnswerChoices();
std::span<const Choice> denyIncomingChoices();
std::span<const Choice> defaultActionChoices();
std::span<const Choice> updatesIntervalChoices();

// The entry to select for a stored value: the first whose value equals it,
// else the first entry (for updates: Weekly).
int choiceIndex(std::span<const Choice> choices, const QString &value);
int updatesIntervalIndex(const QString &value);
// The entry's value; out of range gives the first entry's.
QString choiceValue(std::span<const Choice> choices, int index);

// A device list: "Default" (index 0), then the devices with the wanted
// direction in the stack's order; the selected entry is the last one whose
// name equals the setting, "Default" when none does.
struct DeviceChoices {
    QStringList names;  // without "Default"
    int selected = 0;   // in the list with "Default" first
};
enum class DeviceDirection { Output, Input };
DeviceChoices deviceChoices(const std::vector<AudioDevice> &devices, DeviceDirection direction,
                            const QString &setting);

// The codecs the dialog offers, by display name.
struct StackCodec {
    QString id;
    bool enabled = false;  // a priority above 0
};
struct CodecLists {
    QStringList enabled;    // in the stack's order
    QStringList available;  // in catalogue order
};
CodecLists codecLists(const std::vector<StackCodec> &stackCodecs, const CodecCatalogue &catalogue,
                      const QString &audioCodecs);
// Without a running stack: what the stack would report after starting with
// this audioCodecs (its codecs in that order, enabled, then the others).
std::vector<StackCodec> codecsFromSettings(const CodecCatalogue &catalogue, const QString &audioCodecs);
// The ids of the enabled entries in list order, separated by blanks.
QString audioCodecs(const QStringList &enabledNames, const CodecCatalogue &catalogue);

// The Ringtone box after a file was chosen: the bare file name when the file
// lies in the working directory and that directory is written in lower case,
// the full path otherwise.
QString ringtoneBoxText(const QString &chosenPath, const QString &workingDirectory);
// Where the recordings folder picker opens.
QString recordingPickerStart(const QString &boxText, const QString &workingDirectory);

// Filled in when "DNS SRV" or "STUN Server" is checked with an empty box.
extern const char *const kDefaultNameServers;
extern const char *const kDefaultStunServer;

}  // namespace SettingsConversions
