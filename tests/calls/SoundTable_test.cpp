/*
 * Checks which file, device, level and repeat flag SoundTable::choose returns for a sound number,
 * and which folder the built-in sounds come from. A choice with an empty file means that nothing
 * plays. The last test joins both halves: it resolves the folder of the built program and looks
 * there for each built-in file.
 */
#include "calls/SoundTable.h"

#include "app/AppPaths.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

struct SoundCase {
    int number;
    const char *file;
    SoundDevice device;
    float level;
    bool repeats;
};

void PrintTo(const SoundCase &c, std::ostream *os)
{
    *os << "sound " << c.number;
}

class SoundTableTest : public testing::TestWithParam<SoundCase>
{
};

// volumeRing 70; the caller's file is "/home/u/ring.ogg"
TEST_P(SoundTableTest, FileDeviceLevelAndRepeat)
{
    const SoundCase &c = GetParam();
    const SoundChoice choice = SoundTable::choose(c.number, QStringLiteral("/home/u/ring.ogg"),
                                                  QStringLiteral("/usr/share/brisavoz/sounds/"), 70);
    EXPECT_EQ(choice.file, QString::fromUtf8(c.file));
    // With no file to play, the device, level and repeat flag have no meaning and are not
    // compared.
    if (choice.file.isEmpty())
        return;
    EXPECT_EQ(choice.device, c.device);
    EXPECT_FLOAT_EQ(choice.level, c.level);
    EXPECT_EQ(choice.repeats, c.repeats);
}

// Sounds on the ring device take their level from the setting, so 70 becomes 0.7, while those on
// the playback device stay at 0.4 regardless. Only the two ringtones repeat. A custom file is used
// by its own path, without the sounds folder in front.
INSTANTIATE_TEST_SUITE_P(
    Table, SoundTableTest,
    testing::Values(
        SoundCase{CustomRingtone, "/home/u/ring.ogg", SoundDevice::Ring, 0.7f, true},
        SoundCase{CustomSound, "/home/u/ring.ogg", SoundDevice::Ring, 0.7f, false},
        SoundCase{MessageInSound, "/usr/share/brisavoz/sounds/msgin.wav", SoundDevice::Ring, 0.7f, false},
        SoundCase{MessageOutSound, "/usr/share/brisavoz/sounds/msgout.wav", SoundDevice::Ring, 0.7f, false},
        SoundCase{HangUpSound, "/usr/share/brisavoz/sounds/hangup.wav", SoundDevice::Playback, 0.4f, false},
        SoundCase{RingtoneSound, "/usr/share/brisavoz/sounds/ringtone.wav", SoundDevice::Ring, 0.7f, true},
        SoundCase{CallWaitingSound, "/usr/share/brisavoz/sounds/ringing2.wav", SoundDevice::Playback, 0.4f,
                  false},
        SoundCase{RingbackSound, "/usr/share/brisavoz/sounds/ringing.wav", SoundDevice::Playback, 0.4f,
                  false},
        // any other number stops what plays
        SoundCase{8, "", SoundDevice::Ring, 0, false}, SoundCase{-1, "", SoundDevice::Ring, 0, false}));

// Without a path, even a valid custom number gives the same empty choice as an unknown one.
TEST(SoundTable, EmptyCustomFilePlaysNothing)
{
    EXPECT_TRUE(SoundTable::choose(CustomRingtone, QString(), QStringLiteral("/s/"), 100).file.isEmpty());
}

TEST(SoundTable, RingLevelFollowsTheSetting)
{
    EXPECT_FLOAT_EQ(SoundTable::choose(RingtoneSound, {}, {}, 100).level, 1.0f);
    EXPECT_FLOAT_EQ(SoundTable::choose(RingtoneSound, {}, {}, 0).level, 0.0f);
    // A setting above 100 is clamped: 250 gives 1.0, not 2.5.
    EXPECT_FLOAT_EQ(SoundTable::choose(RingtoneSound, {}, {}, 250).level, 1.0f);
}

TEST(SoundTable, FolderBesideTheProgramOrInstalled)
{
    const AppPaths::Environment environment{QStringLiteral("/home/u/.config"),
                                            QStringLiteral("/home/u/.local/state"),
                                            QStringLiteral("/home/u/Desktop")};
    // The program's folder differs from the install folder passed as the second argument, so this
    // copy counts as portable.
    const AppPaths portable =
        AppPaths::resolve(QStringLiteral("/opt/phone/brisavoz"), QStringLiteral("/usr/bin"), environment);
    EXPECT_EQ(SoundTable::folder(portable, QStringLiteral("/usr/share/brisavoz/sounds")),
              QStringLiteral("/opt/phone/sounds/"));

    // Only the flag changes, which shows that it alone decides between the two folders. The result
    // ends in a slash in both cases, because choose puts the file name straight after it.
    AppPaths installed = portable;
    installed.installed = true;
    EXPECT_EQ(SoundTable::folder(installed, QStringLiteral("/usr/share/brisavoz/sounds")),
              QStringLiteral("/usr/share/brisavoz/sounds/"));
}

// The program in the build tree, a portable copy, finds every built-in sound.
TEST(SoundTable, BuiltInSoundsLieBesideTheProgram)
{
    // The install folders do not exist, so the file checks below can pass only with the folder
    // beside the program.
    const AppPaths paths = AppPaths::resolve(QStringLiteral(BRISAVOZ_PROGRAM), QStringLiteral("/nonexistent"),
                                             AppPaths::Environment::fromSystem());
    const QString folder = SoundTable::folder(paths, QStringLiteral("/nonexistent"));
    // The loop relies on the built-in sounds having consecutive numbers, with no custom sound
    // between them; a custom one would yield an empty file here and fail.
    for (int number = MessageInSound; number <= RingbackSound; ++number) {
        const QString file = SoundTable::choose(number, {}, folder, 100).file;
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
}

} // namespace
