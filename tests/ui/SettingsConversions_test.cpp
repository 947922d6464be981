/*
 * Checks how stored settings text turns into what the controls show, and back into text to save.
 * Choice lists and ringtone paths are tested from tables of cases, while devices and codecs use
 * small hand-made lists. The codec tests share kStack as the state of the stack and derive a
 * completed catalogue from its ids. All calls go to free functions with literal input, so neither
 * a dialog nor an engine has to run.
 */
#include "ui/SettingsConversions.h"

#include <gtest/gtest.h>

using namespace SettingsConversions;

namespace {

// One row of the table: a stored value, the index it should show and the value that index should
// save. The list name serves only the failure message. Where stored and saved differ, the value
// was unknown, as with "sometimes", which shows entry 0 and saves an empty text.
struct ChoiceCase {
    const char *list;
    // A view, not a copy. The rows are built before the tests run, so the storage behind each
    // choice list has to live on.
    std::span<const Choice> choices;
    const char *stored;
    int shown;
    const char *saved;
};

class ChoiceTest : public testing::TestWithParam<ChoiceCase> {};

// A stored value outside a list shows its first entry (updates: Weekly) and
// is saved as that entry's value.
TEST_P(ChoiceTest, StoredValueShowsAnEntryAndSavesNormalised)
{
    const ChoiceCase &c = GetParam();
    const QString stored = QString::fromLatin1(c.stored);
    // The updates list needs its own lookup because its fallback is entry 1, not 0. It is
    // recognised by the address of its data, so updatesIntervalChoices has to return the same
    // storage on each call.
    const int shown = c.choices.data() == updatesIntervalChoices().data() ? updatesIntervalIndex(stored)
                                                                          : choiceIndex(c.choices, stored);
    EXPECT_EQ(shown, c.shown) << c.list << " " << c.stored;
    EXPECT_EQ(choiceValue(c.choices, shown), QString::fromLatin1(c.saved)) << c.list << " " << c.stored;
}

// The unknown "always" falls back to entry 1 of the updates list and is saved as that entry's
// empty value, the same result as for an empty text. In the other lists unknown values such as
// "Domain" and "message" end at entry 0.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChoiceTest,
    testing::Values(ChoiceCase{"autoAnswer", autoAnswerChoices(), "", 0, ""},
                    ChoiceCase{"autoAnswer", autoAnswerChoices(), "header", 2, "header"},
                    ChoiceCase{"autoAnswer", autoAnswerChoices(), "sometimes", 0, ""},
                    ChoiceCase{"denyIncoming", denyIncomingChoices(), "remotedomain", 5, "remotedomain"},
                    ChoiceCase{"denyIncoming", denyIncomingChoices(), "all", 6, "all"},
                    ChoiceCase{"denyIncoming", denyIncomingChoices(), "Domain", 0, ""},
                    ChoiceCase{"defaultAction", defaultActionChoices(), "call", 1, "call"},
                    ChoiceCase{"defaultAction", defaultActionChoices(), "message", 0, ""},
                    ChoiceCase{"updatesInterval", updatesIntervalChoices(), "daily", 0, "daily"},
                    ChoiceCase{"updatesInterval", updatesIntervalChoices(), "never", 4, "never"},
                    ChoiceCase{"updatesInterval", updatesIntervalChoices(), "always", 1, ""},
                    ChoiceCase{"updatesInterval", updatesIntervalChoices(), "", 1, ""}));

TEST(DeviceChoicesTest, DefaultFirstThenTheDevicesOfTheDirectionAndTheLastEqualNameSelected)
{
    // The flags are input, then output: Speakers only plays, Webcam only records. Headset is there
    // twice to show which of two equal names gets selected.
    const std::vector<AudioDevice> devices{{QStringLiteral("Headset"), true, true},
                                           {QStringLiteral("Speakers"), false, true},
                                           {QStringLiteral("Webcam"), true, false},
                                           {QStringLiteral("Headset"), true, true}};
    const DeviceChoices output = deviceChoices(devices, DeviceDirection::Output, QStringLiteral("Headset"));
    EXPECT_EQ(output.names, (QStringList{QStringLiteral("Headset"), QStringLiteral("Speakers"), QStringLiteral("Headset")}));
    // The selected index counts the default entry, which is not in names, so it is the position
    // plus one. The last Headset is at position 2, which gives 3; Webcam below is at position 1,
    // which gives 2.
    EXPECT_EQ(output.selected, 3);
    const DeviceChoices input = deviceChoices(devices, DeviceDirection::Input, QStringLiteral("Webcam"));
    EXPECT_EQ(input.names, (QStringList{QStringLiteral("Headset"), QStringLiteral("Webcam"), QStringLiteral("Headset")}));
    EXPECT_EQ(input.selected, 2);
    // A device that is gone and an empty setting both fall back to the default entry, 0.
    EXPECT_EQ(deviceChoices(devices, DeviceDirection::Output, QStringLiteral("Unplugged")).selected, 0);
    EXPECT_EQ(deviceChoices(devices, DeviceDirection::Output, QString()).selected, 0);
}

// Gives each test a catalogue of its own, so completing one cannot influence another.
CodecCatalogue completedCatalogue(const QStringList &stackIds)
{
    CodecCatalogue catalogue;
    catalogue.complete(stackIds);
    return catalogue;
}

// The stack's spelling and order, as after a start with "GSM/8000/1 PCMU/8000/1 opus/48000/2".
const std::vector<StackCodec> kStack{{QStringLiteral("GSM/8000/1"), true},   {QStringLiteral("PCMU/8000/1"), true},
                                     {QStringLiteral("opus/48000/2"), true}, {QStringLiteral("G722/16000/1"), false},
                                     {QStringLiteral("G729/8000/1"), false}, {QStringLiteral("PCMA/8000/1"), false}};

// Keeps the stack's order and drops the enabled flag.
QStringList ids(const std::vector<StackCodec> &codecs)
{
    QStringList result;
    for (const StackCodec &codec : codecs)
        result << codec.id;
    return result;
}

TEST(CodecListsTest, OnlyTheFourTelephoneCodecsAreOfferedEnabledInStackOrderAvailableInCatalogueOrder)
{
    const CodecCatalogue catalogue = completedCatalogue(ids(kStack));
    // Opus is enabled in the stack but is not one of the four, so it shows up in neither list, and
    // nor does G.722. A-law comes before G.729 among the available ones although kStack has them
    // the other way round.
    const CodecLists lists = codecLists(kStack, catalogue, QStringLiteral("GSM/8000/1 PCMU/8000/1 opus/48000/2"));
    EXPECT_EQ(lists.enabled, (QStringList{QStringLiteral("GSM 8 kHz"), QStringLiteral("G.711 u-law")}));
    EXPECT_EQ(lists.available, (QStringList{QStringLiteral("G.711 A-law"), QStringLiteral("G.729 8 kHz")}));

    // Without a codec list only G.711 counts as enabled.
    const CodecLists defaults = codecLists(kStack, catalogue, QString());
    // The missing setting outweighs the stack's flags: GSM is marked enabled in kStack and still
    // ends up among the available codecs.
    EXPECT_EQ(defaults.enabled, QStringList{QStringLiteral("G.711 u-law")});
    EXPECT_EQ(defaults.available, (QStringList{QStringLiteral("G.711 A-law"), QStringLiteral("G.729 8 kHz"),
                                               QStringLiteral("GSM 8 kHz")}));
}

TEST(CodecListsTest, WithoutARunningStackTheListsFollowTheSettings)
{
    const CodecCatalogue catalogue = completedCatalogue(ids(kStack));
    const QString stored = QStringLiteral("PCMU/8000/1 G729/8000/1");
    // codecsFromSettings stands in for the stack's list, so the enabled codecs come from the
    // stored text alone and kStack's flags play no part.
    const CodecLists lists = codecLists(codecsFromSettings(catalogue, stored), catalogue, stored);
    EXPECT_EQ(lists.enabled, (QStringList{QStringLiteral("G.711 u-law"), QStringLiteral("G.729 8 kHz")}));
    EXPECT_EQ(lists.available, (QStringList{QStringLiteral("G.711 A-law"), QStringLiteral("GSM 8 kHz")}));
    // The way back: shown names become ids joined by spaces, giving the stored text again. An
    // empty list gives an empty text, which codecLists reads as no codec list.
    EXPECT_EQ(audioCodecs(lists.enabled, catalogue), stored);
    EXPECT_EQ(audioCodecs({}, catalogue), QString());
}

struct PathCase {
    const char *chosen;
    const char *workingDirectory;
    const char *box;
};

class RingtonePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(RingtonePathTest, BareNameOnlyForTheLowerCaseWorkingDirectory)
{
    const PathCase &c = GetParam();
    EXPECT_EQ(ringtoneBoxText(QString::fromUtf8(c.chosen), QString::fromUtf8(c.workingDirectory)),
              QString::fromUtf8(c.box));
}

// The directory is lowered before it is compared, but the chosen path is not. "/opt/Phone" becomes
// "/opt/phone", which no longer matches "/opt/Phone/bell.wav", so the full path stays. A trailing
// slash makes no difference, and a file in a subfolder keeps its full path.
INSTANTIATE_TEST_SUITE_P(Paths, RingtonePathTest,
                         testing::Values(PathCase{"/opt/phone/bell.wav", "/opt/phone", "bell.wav"},
                                         PathCase{"/opt/phone/bell.wav", "/opt/phone/", "bell.wav"},
                                         PathCase{"/opt/Phone/bell.wav", "/opt/Phone", "/opt/Phone/bell.wav"},
                                         PathCase{"/opt/phone/sub/bell.wav", "/opt/phone", "/opt/phone/sub/bell.wav"},
                                         PathCase{"/home/ana/bell.wav", "/opt/phone", "/home/ana/bell.wav"}));

TEST(RecordingPickerTest, StartsInTheWorkingDirectoryForAnEmptyOrRelativeBox)
{
    // A relative entry is joined to the working directory, an absolute one is taken as it is.
    EXPECT_EQ(recordingPickerStart(QString(), QStringLiteral("/opt/phone")), QStringLiteral("/opt/phone"));
    EXPECT_EQ(recordingPickerStart(QStringLiteral("rec"), QStringLiteral("/opt/phone")), QStringLiteral("/opt/phone/rec"));
    EXPECT_EQ(recordingPickerStart(QStringLiteral("/data/rec"), QStringLiteral("/opt/phone")), QStringLiteral("/data/rec"));
}

}  // namespace
