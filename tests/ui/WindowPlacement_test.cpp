/*
 * Checks the arithmetic that places the main window and the conversation window, using plain
 * rectangles, so no window or real monitor is needed. Each table row gives a stored position and
 * the frame expected from it.
 */
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

// Two monitors side by side; a panel at the bottom of the right one.
const QRect kVirtualScreen(0, 0, 3840, 1080);
// Begins at x 1920 and is 40 pixels shorter than the screen, which leaves room for the panel.
const QRect kWorkArea(1920, 0, 1920, 1040);
const QSize kMainFrame(250, 560);

struct MainCase {
    const char *what;
    QPoint stored;
    QPoint expected;
};

void PrintTo(const MainCase &c, std::ostream *os) { *os << c.what; }

class MainWindowPlacementTest : public testing::TestWithParam<MainCase> {};

TEST_P(MainWindowPlacementTest, FrameLandsOnTheScreen)
{
    EXPECT_EQ(WindowPlacement::mainWindow(kMainFrame, GetParam().stored, kWorkArea, kVirtualScreen),
              QRect(GetParam().expected, kMainFrame));
}

// A stored (0, 0) means no position yet: 1920 + 1920 - 250 = 3590 and 1040 - 560 = 480. A stored
// position is held within the whole virtual screen instead, so the lowest y is 1080 - 560 = 520,
// not 480.
INSTANTIATE_TEST_SUITE_P(
    Positions, MainWindowPlacementTest,
    testing::Values(MainCase{"FirstStartAtBottomRightOfWorkArea", QPoint(0, 0), QPoint(3590, 480)},
                    MainCase{"StoredPositionKept", QPoint(100, 200), QPoint(100, 200)},
                    MainCase{"PulledBackFromAGoneMonitor", QPoint(5000, 900), QPoint(3590, 520)},
                    MainCase{"PulledBackAboveAndLeft", QPoint(-300, -20), QPoint(0, 0)}),
    [](const testing::TestParamInfo<MainCase> &info) { return std::string(info.param.what); });

struct ConversationCase {
    const char *what;
    QRect stored;  // messagesX, messagesY, messagesW, messagesH
    QRect expected;
};

void PrintTo(const ConversationCase &c, std::ostream *os) { *os << c.what; }

class ConversationPlacementTest : public testing::TestWithParam<ConversationCase> {};

TEST_P(ConversationPlacementTest, OpensBesideTheMainWindow)
{
    const QRect mainFrame(QPoint(3590, 480), kMainFrame);
    EXPECT_EQ(WindowPlacement::conversationWindow(GetParam().stored, mainFrame, kVirtualScreen),
              GetParam().expected);
}

// Without a position the right edge touches the main window: 3590 - 550 = 3040, or 3590 - 700 =
// 2890 with a stored width. A missing height is taken from the main window, 560. Pulling back
// gives 3840 - 600 = 3240 and 1080 - 500 = 580.
INSTANTIATE_TEST_SUITE_P(
    Positions, ConversationPlacementTest,
    testing::Values(
        ConversationCase{"FirstTimeLeftOfTheMainWindowAsTall", QRect(0, 0, 0, 0), QRect(3040, 480, 550, 560)},
        ConversationCase{"StoredSizeLeftOfTheMainWindow", QRect(0, 0, 700, 400), QRect(2890, 480, 700, 400)},
        ConversationCase{"StoredPositionAndSize", QRect(100, 50, 600, 500), QRect(100, 50, 600, 500)},
        ConversationCase{"PulledBackIntoTheScreen", QRect(3500, 900, 600, 500), QRect(3240, 580, 600, 500)}),
    [](const testing::TestParamInfo<ConversationCase> &info) { return std::string(info.param.what); });

}  // namespace
