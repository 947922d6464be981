/*
 * Checks the paths that AppPaths::resolve derives from the program's path, the install directory
 * and a fixed set of user folders. A program inside the install directory gets the user's folders,
 * and one anywhere else keeps its files beside itself. The environment is passed in, so the
 * results don't depend on who runs the tests.
 */
#include "app/AppPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

const AppPaths::Environment kEnvironment{QStringLiteral("/home/u/.config"), QStringLiteral("/home/u/.local/state"),
                                         QStringLiteral("/home/u/Desktop")};

TEST(AppPathsTest, InstalledCopyUsesTheXdgFolders)
{
    // The install directory ends in a slash here and has none in the tests below; both forms must
    // match.
    const AppPaths paths = AppPaths::resolve(QStringLiteral("/usr/local/bin/brisavoz"),
                                             QStringLiteral("/usr/local/bin/"), kEnvironment);
    EXPECT_TRUE(paths.installed);
    EXPECT_EQ(paths.settingsFile, QStringLiteral("/home/u/.config/Brisavoz/brisavoz.ini"));
    EXPECT_EQ(paths.contactsFile, QStringLiteral("/home/u/.config/Brisavoz/Contacts.xml"));
    EXPECT_EQ(paths.logFile, QStringLiteral("/home/u/.local/state/Brisavoz/brisavoz_log.txt"));
    EXPECT_EQ(paths.crashDumpPath(QStringLiteral("20261213144000")),
              QStringLiteral("/home/u/.local/state/Brisavoz/dump20261213144000.dmp"));
    EXPECT_EQ(paths.defaultRecordingsFolder, QStringLiteral("/home/u/Desktop/Recordings"));
}

TEST(AppPathsTest, CopyElsewhereIsPortable)
{
    // File names follow the program's own name with its suffix removed: softphone.bin gives
    // softphone.ini and softphone_log.txt.
    const AppPaths paths = AppPaths::resolve(QStringLiteral("/opt/phone/softphone.bin"),
                                             QStringLiteral("/usr/local/bin"), kEnvironment);
    EXPECT_FALSE(paths.installed);
    EXPECT_EQ(paths.dataDir, QStringLiteral("/opt/phone/"));
    EXPECT_EQ(paths.settingsFile, QStringLiteral("/opt/phone/softphone.ini"));
    EXPECT_EQ(paths.logFile, QStringLiteral("/opt/phone/softphone_log.txt"));
    // A portable copy gets a relative folder here, unlike its other paths.
    EXPECT_EQ(paths.defaultRecordingsFolder, QStringLiteral("Recordings"));
}

TEST(AppPathsTest, InstallDirectoryIsComparedAfterResolvingLinks)
{
    // Only the folder and a link to it are created, not the program, so the match has to come from
    // resolving the directory.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("bin"));
    QFile::link(dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("link")));
    const AppPaths paths = AppPaths::resolve(dir.filePath(QStringLiteral("link/brisavoz")),
                                             dir.filePath(QStringLiteral("bin")), kEnvironment);
    EXPECT_TRUE(paths.installed);
}

}  // namespace
