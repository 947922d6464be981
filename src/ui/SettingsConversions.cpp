/*
 * Stateless conversions between stored settings and what list controls show. Choice tables are
 * read by position: choiceIndex() finds the entry for a stored value and choiceValue() goes back.
 * For codecs, codecLists() splits a stack's list, or the one codecsFromSettings() derives, into
 * display names, and audioCodecs() turns the enabled names back into the stored ids.
 */
#include "ui/SettingsConversions.h"

#include "engine/EngineConfig.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace SettingsConversions {

namespace {

// The values equal the positions, because the index itself is stored. Reordering these entries
// would change what existing settings mean.
constexpr Choice kDtmfMethods[] = {{"Auto", "0"}, {"In-band", "1"}, {"RFC2833", "2"}, {"SIP-INFO", "3"}};
constexpr Choice kAutoAnswer[] = {{"No", ""}, {"Control Button", "button"}, {"SIP Header", "header"}, {"All Calls", "all"}};
constexpr Choice kDenyIncoming[] = {
    {"No", ""},
    {"Control Button", "button"},
    {"Different User", "user"},
    {"Different Domain", "domain"},
    {"Different User or Domain", "userdomain"},
    {"Different Remote Domain", "remotedomain"},
    {"All Calls", "all"},
};
constexpr Choice kDefaultAction[] = {{"Default", ""}, {"Call", "call"}};
constexpr Choice kUpdatesInterval[] = {
    {"Daily", "daily"}, {"Weekly", ""}, {"Monthly", "monthly"}, {"Quarterly", "quarterly"}, {"Never", "never"},
};
// Position of "Weekly" in kUpdatesInterval; it has to follow when that table is reordered.
constexpr int kWeekly = 1;

// The only codecs the dialog shows, whatever else the stack has.
const QStringList kOfferedCodecs{QStringLiteral("PCMA/8000/1"), QStringLiteral("PCMU/8000/1"),
                                 QStringLiteral("G729/8000/1"), QStringLiteral("GSM/8000/1")};
// Enabled without an explicit codec list.
const QStringList kDefaultCodecs{QStringLiteral("PCMA/8000/1"), QStringLiteral("PCMU/8000/1")};

bool listed(const QStringList &ids, const QString &id)
{
    return std::any_of(ids.begin(), ids.end(), [&](const QString &other) { return sameCodec(other, id); });
}

// An id the catalogue lacks is shown as the id itself with a trailing '~'.
QString displayName(const CodecCatalogue &catalogue, const QString &id)
{
    for (const CodecCatalogue::Entry &entry : catalogue.entries()) {
        if (sameCodec(entry.id, id))
            return entry.displayName;
    }
    return id + QLatin1Char('~');
}

}  // namespace

const char *const kDefaultNameServers = "8.8.8.8; 1.1.1.1";
const char *const kDefaultStunServer = "stun.l.google.com:19302";

std::span<const Choice> dtmfMethods() { return kDtmfMethods; }
std::span<const Choice> autoAnswerChoices() { return kAutoAnswer; }
std::span<const Choice> denyIncomingChoices() { return kDenyIncoming; }
std::span<const Choice> defaultActionChoices() { return kDefaultAction; }
std::span<const Choice> updatesIntervalChoices() { return kUpdatesInterval; }

int choiceIndex(std::span<const Choice> choices, const QString &value)
{
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (value == QLatin1StringView(choices[i].value))
            return int(i);
    }
    return 0;
}

int updatesIntervalIndex(const QString &value)
{
    const int index = choiceIndex(kUpdatesInterval, value);
    // Index 0 can mean a match or no match, so the value is compared again: "daily" stays at 0,
    // while an unknown "yearly" gives 1.
    return value == QLatin1StringView(kUpdatesInterval[index].value) ? index : kWeekly;
}

QString choiceValue(std::span<const Choice> choices, int index)
{
    // Also covers -1, the index of a combo box without a selection; the sign is tested before the
    // cast to an unsigned type.
    if (index < 0 || std::size_t(index) >= choices.size())
        index = 0;
    return QString::fromLatin1(choices[index].value);
}

DeviceChoices deviceChoices(const std::vector<AudioDevice> &devices, DeviceDirection direction, const QString &setting)
{
    DeviceChoices choices;
    for (const AudioDevice &device : devices) {
        if (!(direction == DeviceDirection::Output ? device.hasOutput : device.hasInput))
            continue;
        choices.names.append(device.name);
        // The size after appending is the index in the list with "Default" in front: a match on
        // the second name gives 2. An empty setting is skipped so that it can't match a device
        // without a name.
        if (!setting.isEmpty() && device.name == setting)
            choices.selected = int(choices.names.size());
    }
    return choices;
}

CodecLists codecLists(const std::vector<StackCodec> &stackCodecs, const CodecCatalogue &catalogue,
                      const QString &audioCodecs)
{
    CodecLists lists;
    QStringList noted;
    for (const StackCodec &codec : stackCodecs) {
        if (!listed(kOfferedCodecs, codec.id))
            continue;
        // With an empty setting the stack's own flags aren't enough: GSM enabled in the stack
        // still goes to the available side, since it isn't a default codec.
        if (codec.enabled && (!audioCodecs.isEmpty() || listed(kDefaultCodecs, codec.id)))
            lists.enabled.append(displayName(catalogue, codec.id));
        else
            noted.append(codec.id);
    }
    for (const CodecCatalogue::Entry &entry : catalogue.entries()) {
        if (listed(noted, entry.id))
            lists.available.append(entry.displayName);
    }
    return lists;
}

std::vector<StackCodec> codecsFromSettings(const CodecCatalogue &catalogue, const QString &audioCodecs)
{
    const QStringList order = codecIds(audioCodecs);
    std::vector<StackCodec> codecs;
    for (const QString &id : order) {
        for (const CodecCatalogue::Entry &entry : catalogue.entries()) {
            // The first mention of an id fixes its place and repeats are skipped. With PCMA, PCMU
            // and GSM in the catalogue, the order GSM, PCMA, GSM gives GSM and PCMA enabled, then
            // PCMU disabled.
            if (sameCodec(entry.id, id) && std::none_of(codecs.begin(), codecs.end(), [&](const StackCodec &codec) {
                    return sameCodec(codec.id, id);
                }))
                codecs.push_back({entry.id, true});
        }
    }
    for (const CodecCatalogue::Entry &entry : catalogue.entries()) {
        if (!listed(order, entry.id))
            codecs.push_back({entry.id, false});
    }
    return codecs;
}

QString audioCodecs(const QStringList &enabledNames, const CodecCatalogue &catalogue)
{
    QStringList ids;
    for (const QString &name : enabledNames) {
        const auto &entries = catalogue.entries();
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const CodecCatalogue::Entry &e) { return e.displayName == name; });
        if (entry != entries.end())
            ids.append(entry->id);
    }
    // No enabled names give an empty string, which codecLists() takes as no explicit codec list.
    return ids.join(QLatin1Char(' '));
}

QString ringtoneBoxText(const QString &chosenPath, const QString &workingDirectory)
{
    const QString fileName = QFileInfo(chosenPath).fileName();
    // With "/home/me" as working directory, "/home/me/ring.wav" becomes "ring.wav"; with
    // "/home/Me" the comparison fails and the full path stays.
    const QString inWorkingDirectory = QDir::cleanPath(workingDirectory).toLower() + QLatin1Char('/') + fileName;
    return inWorkingDirectory == chosenPath ? fileName : chosenPath;
}

QString recordingPickerStart(const QString &boxText, const QString &workingDirectory)
{
    if (boxText.isEmpty())
        return workingDirectory;
    // A relative folder is resolved against the working directory: "rec" in "/home/me" opens
    // "/home/me/rec".
    if (QDir::isRelativePath(boxText))
        return QDir::cleanPath(workingDirectory) + QLatin1Char('/') + boxText;
    return boxText;
}

}  // namespace SettingsConversions
