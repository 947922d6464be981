/*
 * Checks how RinginPosition() picks the popup's corner from plain rectangles and points, without a
 * window or a real monitor. A popup already open wins over the saved position, and the saved
 * position over centring.
 */
#include "ui/RinginPlacement.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

const QSize kPopup(300, 200);

// A wide primary monitor with a taskbar at the bottom, a second one to its right.
RinginPlacement twoMonitors()
{
    RinginPlacement placement;
    placement.workAreas = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
    placement.virtualScreen = QRect(0, 0, 3200, 1080);
    return placement;
}

QPoint positionOf(const RinginPlacement &placement)
{
    // The fixed seed makes every run give the same result.
    QRandomGenerator random(1);
    return RinginPosition(placement, kPopup, random);
}

TEST(RinginPlacementTest, CascadesFromTheNewestPopup)
{
    RinginPlacement placement = twoMonitors();
    placement.newestPopup = QPoint(100, 150);
    // Set as well, to show that it is passed over: the result is (100 + 22, 150 + 22).
    placement.saved = QPoint(700, 700);
    EXPECT_EQ(positionOf(placement), QPoint(122, 172));
}

TEST(RinginPlacementTest, SavedPositionStaysWhollyOnTheScreen)
{
    RinginPlacement placement = twoMonitors();
    placement.saved = QPoint(700, 600);
    EXPECT_EQ(positionOf(placement), QPoint(700, 600));
    // A monitor that is gone, or a position half off the edge.
    placement.saved = QPoint(5000, -300);
    // The x is limited to 3200 - 300 = 2900 and the y to 0.
    EXPECT_EQ(positionOf(placement), QPoint(2900, 0));
    placement.saved = QPoint(-40, 1000);
    // The y is limited to 1080 - 200 = 880. The virtual screen is the bound here, so a saved popup
    // may cover the taskbar below 1050.
    EXPECT_EQ(positionOf(placement), QPoint(0, 880));
}

TEST(RinginPlacementTest, WithoutSavedPositionCentresOnThePrimaryMonitor)
{
    // Centred in the work area: (1920 - 300) / 2 = 810 and (1050 - 200) / 2 = 425.
    EXPECT_EQ(positionOf(twoMonitors()), QPoint(810, 425));
}

TEST(RinginPlacementTest, RandomPositionLiesInsideOneMonitor)
{
    RinginPlacement placement = twoMonitors();
    placement.randomPosition = true;
    placement.newestPopup = QPoint(100, 150);
    for (quint32 seed = 0; seed < 50; ++seed) {
        QRandomGenerator random(seed);
        const QRect popup(RinginPosition(placement, kPopup, random), kPopup);
        // The whole popup has to fit in one work area; one lying across both monitors would fail.
        EXPECT_TRUE(placement.workAreas[0].contains(popup) || placement.workAreas[1].contains(popup))
            << popup.x() << "," << popup.y();
    }
}

}  // namespace
