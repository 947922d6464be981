/*
 * Checks how the [Settings] section is read into AppSettings and written back. A missing key takes
 * its default, a present one follows the rule of its own key, and save() puts the program's
 * changes onto the file as it stands at that moment. The fixture supplies the settings path and
 * load(), and the read rules run as one parameterized test over a table of single lines.
 */
#include "settings/AppSettings.h"

#include "settings/SettingsFixture.h"

#include <gtest/gtest.h>

namespace {

class AppSettingsTest : public testing::Test, protected SettingsFixture {};

TEST_F(AppSettingsTest, MissingKeysReadTheirDefaults)
{
    const AppSettings settings = load();
    // Tells a first run from later ones: false when load() found no file, true on the reread at
    // the end of the save test below.
    EXPECT_FALSE(settings.settingsFileExisted);
    // The booleans that default to true, and a sample of the rest.
    EXPECT_TRUE(settings.EC);
    EXPECT_TRUE(settings.localDTMF);
    EXPECT_TRUE(settings.callWaiting);
    EXPECT_TRUE(settings.singleMode);
    EXPECT_TRUE(settings.bringToFrontOnIncoming);
    EXPECT_TRUE(settings.rport);
    EXPECT_FALSE(settings.VAD);
    EXPECT_FALSE(settings.dnsSrv);
    EXPECT_FALSE(settings.silent);
    EXPECT_EQ(settings.volumeRing, 100);
    EXPECT_EQ(settings.volumeOutput, 100);
    EXPECT_EQ(settings.audioCodecs, QStringLiteral("PCMA/8000/1 PCMU/8000/1"));
    EXPECT_EQ(settings.autoAnswer, QStringLiteral("button"));
    EXPECT_EQ(settings.denyIncoming, QStringLiteral("button"));
    EXPECT_EQ(settings.recordingPath, QStringLiteral("Recordings"));
    EXPECT_EQ(settings.accountId, 0);
}

// One line for [Settings], a check on the loaded settings and the message shown on failure. It
// holds a function instead of an expected value because the fields differ in type.
struct ReadCase {
    const char *line;
    std::function<bool(const AppSettings &)> holds;
    const char *what;
};

// Uses WithParamInterface because TestWithParam would bring in a second testing::Test base beside
// the one from AppSettingsTest.
class ReadRuleTest : public AppSettingsTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRuleTest, ValueReadsByItsRule)
{
    writeSettings(QStringLiteral("[Settings]\r\n") + QString::fromUtf8(GetParam().line) + QStringLiteral("\r\n"));
    EXPECT_TRUE(GetParam().holds(load())) << GetParam().what;
}

// The booleans do not share one rule: rport is off only for 0, dnsSrv is on only for 1, and
// singleMode goes by the number, so 2 is false for dnsSrv but true for singleMode. An empty number
// keeps its default, while text without leading digits counts as 0: volumeRing= gives 100,
// volumeInput=loud gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadRuleTest,
    testing::Values(
        ReadCase{"rport=", [](const AppSettings &s) { return s.rport; }, "empty rport is on"},
        ReadCase{"rport=0", [](const AppSettings &s) { return !s.rport; }, "only 0 turns rport off"},
        ReadCase{"dnsSrv=2", [](const AppSettings &s) { return !s.dnsSrv; }, "dnsSrv is on only for 1"},
        ReadCase{"dnsSrv=1", [](const AppSettings &s) { return s.dnsSrv; }, "dnsSrv 1"},
        ReadCase{"singleMode=2", [](const AppSettings &s) { return s.singleMode; }, "number rule: 2 is true"},
        ReadCase{"singleMode=0", [](const AppSettings &s) { return !s.singleMode; }, "number rule: 0 is false"},
        ReadCase{"EC=", [](const AppSettings &s) { return s.EC; }, "empty number keeps the default"},
        ReadCase{"EC=abc", [](const AppSettings &s) { return !s.EC; }, "non-numeric is 0"},
        ReadCase{"volumeRing=0", [](const AppSettings &s) { return s.volumeRing == 0; }, "volume 0 reads 0"},
        ReadCase{"volumeRing=", [](const AppSettings &s) { return s.volumeRing == 100; }, "empty volume reads 100"},
        ReadCase{"volumeInput=loud", [](const AppSettings &s) { return s.volumeInput == 0; }, "junk volume reads 0"},
        ReadCase{"autoHangUpTime= 42s", [](const AppSettings &s) { return s.autoHangUpTime == 42; }, "leading digits"},
        ReadCase{"autoAnswer=", [](const AppSettings &s) { return s.autoAnswer.isEmpty(); }, "an empty text stays empty"},
        ReadCase{"audioInputDevice=\" Mic \"", [](const AppSettings &s) { return s.audioInputDevice == u" Mic "; },
                 "quotes keep the blanks"},
        ReadCase{"recordingPath=", [](const AppSettings &s) { return s.recordingPath.isEmpty(); },
                 "no recording folder"}));

TEST_F(AppSettingsTest, SaveWritesEveryKeyInTableOrderAndKeepsForeignKeys)
{
    // The saved file has DTMFMethod=0 in place of this 7, unlike the other two keys, which keep
    // their values.
    writeSettings(QStringLiteral("[Settings]\r\nforeign=kept\r\npasswordKey=custom\r\nDTMFMethod=7\r\n"));
    AppSettings settings = load();
    // A leading blank would be dropped on reading, so save() puts the value in quotes and the
    // reread gives the blank back.
    settings.audioOutputDevice = QStringLiteral(" Speaker");
    settings.autoAnswer.clear();
    settings.save();

    const QString text = readUtf16File(settingsPath());
    EXPECT_TRUE(text.contains(QStringLiteral("foreign=kept\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("passwordKey=custom\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("DTMFMethod=0\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("audioOutputDevice=\" Speaker\"\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("autoAnswer=\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("rport=1\r\n")));
    const qsizetype first = text.indexOf(QStringLiteral("accountId="));
    const qsizetype middle = text.indexOf(QStringLiteral("cmdCallEnd="));
    const qsizetype last = text.indexOf(QStringLiteral("lastCallHasVideo="));
    // A key that is not found has index -1 and breaks the chain, so this also proves that all
    // three were written.
    EXPECT_TRUE(first >= 0 && first < middle && middle < last);
    // The key was in the file before the save, which must not add a second line for it.
    EXPECT_EQ(text.count(QStringLiteral("passwordKey")), 1);

    const AppSettings reread = load();
    EXPECT_EQ(reread.audioOutputDevice, QStringLiteral(" Speaker"));
    EXPECT_TRUE(reread.autoAnswer.isEmpty());
    EXPECT_EQ(reread.passwordKey, QStringLiteral("custom"));
    EXPECT_TRUE(reread.settingsFileExisted);
}

// The file is edited while the program runs: a save writes only what the
// program changed, and never the account sections it read at start.
TEST_F(AppSettingsTest, SaveKeepsKeysAndSectionsEditedMeanwhile)
{
    writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n[Account1]\r\nlabel=Work\r\ndomain=pbx\r\n"));
    AppSettings settings = load();
    // Fills in the missing keys, so that the volumeRing=100 line exists for the replacement below.
    settings.save();
    QString text = readUtf16File(settingsPath());
    text.replace(QStringLiteral("volumeRing=100"), QStringLiteral("volumeRing=30"));
    text.replace(QStringLiteral("label=Work"), QStringLiteral("label=Renamed"));
    // Replaces the file behind the loaded settings, which still hold a volumeRing of 100 and have
    // not seen Account2.
    writeSettings(text + QStringLiteral("[Account2]\r\nlabel=Added\r\ndomain=pbx2\r\n"));

    settings.volumeOutput = 50;
    // save() does not write the account held in memory, so the label edited in the file must
    // survive this change.
    settings.account.label = QStringLiteral("Changed in memory");
    settings.save();
    const QString saved = readUtf16File(settingsPath());
    EXPECT_TRUE(saved.contains(QStringLiteral("volumeOutput=50\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("volumeRing=30\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("[Account1]\r\nlabel=Renamed\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("[Account2]\r\nlabel=Added\r\n")));
    EXPECT_EQ(load().volumeRing, 30);
}

TEST_F(AppSettingsTest, SaveLaterUsesTheHookWhenThereIsOne)
{
    AppSettings settings = load();
    int armed = 0;
    settings.deferredSaveHook = [&armed] { ++armed; };
    settings.volumeRing = 5;
    // With a hook set, saveLater() calls it and leaves the file alone. Without one it saves at
    // once, as the second call shows.
    settings.saveLater();
    EXPECT_EQ(armed, 1);
    EXPECT_FALSE(readUtf16File(settingsPath()).contains(QStringLiteral("volumeRing")));
    // volumeRing=5 is still unsaved at this point, so the direct save must write it.
    settings.deferredSaveHook = nullptr;
    settings.saveLater();
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("volumeRing=5")));
}

TEST_F(AppSettingsTest, InstalledModeDefaultsRecordingsToTheDesktop)
{
    const AppPaths installed = AppPaths::resolve(
        dir.filePath(QStringLiteral("bin/brisavoz")), dir.filePath(QStringLiteral("bin")),
        {dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("state")),
         dir.filePath(QStringLiteral("Desktop"))});
    // Comes before load(), which creates a missing settings file and so needs its folder.
    installed.createDirectories();
    AppSettings settings;
    settings.load(installed);
    // The same default is the relative name Recordings in the first test. Here it is a full path
    // below the desktop folder, the third one passed to resolve().
    EXPECT_EQ(settings.recordingPath, dir.filePath(QStringLiteral("Desktop/Recordings")));
}

}  // namespace
