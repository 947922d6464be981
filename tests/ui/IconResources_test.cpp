/*
 * Checks that the icon numbers used by the main window and the tray lead to files built into the
 * program, and that an unknown number gives an empty path.
 */
#include "ui/IconResources.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

class IconResourcesTest : public testing::TestWithParam<int> {};

TEST_P(IconResourcesTest, NumberNamesABuiltInFile)
{
    const QString path = IconResources::path(GetParam());
    EXPECT_TRUE(path.startsWith(QStringLiteral(":/icons/"))) << path.toStdString();
    // Paths starting with ":/" are looked up in Qt's resources, so this fails when an icon is
    // missing from the build.
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

// The application, tray, status, tab and Menu button icons.
INSTANTIATE_TEST_SUITE_P(MainWindow, IconResourcesTest,
                         testing::Values(127, 211, 160, 174, 184, 152, 154, 173, 197, 198, 199, 201));

TEST(IconResourcesTrayTest, TrayDrawsTheApplicationIconFromItsOwnFile)
{
    EXPECT_EQ(IconResources::trayPath(IconResources::ApplicationIcon), QStringLiteral(":/icons/tray.svg"));
    EXPECT_TRUE(QFile::exists(IconResources::trayPath(IconResources::ApplicationIcon)));
    // Only the application icon is checked for a tray file of its own; the missed call icon uses
    // the ordinary path.
    EXPECT_EQ(IconResources::trayPath(IconResources::MissedCallIcon),
              IconResources::path(IconResources::MissedCallIcon));
}

TEST(IconResourcesUnknownTest, UnknownNumberHasNoFile)
{
    EXPECT_TRUE(IconResources::path(1).isEmpty());
}

}  // namespace
