/*
 * Checks how an AnchorLayout moves and resizes a child when its window grows, and that the window
 * cannot get smaller than designed. The geometry at the time of addAnchor() is the design, so the
 * child is placed first.
 */
#include "ui/AnchorLayout.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

struct AnchorCase {
    const char *what;
    AnchorLayout::Anchor anchor;
    QRect afterGrowingBy100x50;  // designed at (10, 20, 30, 40) in a 200 x 100 window
};

void PrintTo(const AnchorCase &c, std::ostream *os) { *os << c.what; }

class AnchorLayoutTest : public testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorLayoutTest, ChildKeepsItsShareOfTheGrowth)
{
    QWidget window;
    window.resize(200, 100);
    auto *child = new QWidget(&window);
    child->setGeometry(10, 20, 30, 40);
    auto *anchors = new AnchorLayout(&window);
    anchors->addAnchor(child, GetParam().anchor);

    window.show();
    window.resize(300, 150);
    // Applies the layout at once, without waiting for the event loop.
    anchors->activate();
    EXPECT_EQ(child->geometry(), GetParam().afterGrowingBy100x50);

    // Going back must restore the design exactly: rounding may not add up over resizes.
    window.resize(200, 100);
    anchors->activate();
    EXPECT_EQ(child->geometry(), QRect(10, 20, 30, 40));
}

// The four anchor numbers are percentages of the growth for x, y, width and height. CentredPage:
// 40% of 100 and of 50 move it by 40 and 20, 20% widen it by 20 and 10.
INSTANTIATE_TEST_SUITE_P(
    Anchors, AnchorLayoutTest,
    testing::Values(AnchorCase{"Fixed", AnchorLayout::kFixed, QRect(10, 20, 30, 40)},
                    AnchorCase{"GrowBoth", AnchorLayout::kGrowBoth, QRect(10, 20, 130, 90)},
                    AnchorCase{"BottomFullWidth", AnchorLayout::kBottomFullWidth, QRect(10, 70, 130, 40)},
                    AnchorCase{"TopRight", AnchorLayout::kTopRight, QRect(110, 20, 30, 40)},
                    AnchorCase{"CentredPage", {40, 40, 20, 20}, QRect(50, 40, 50, 50)}),
    [](const testing::TestParamInfo<AnchorCase> &info) { return std::string(info.param.what); });

TEST(AnchorLayoutWindowTest, WindowCannotShrinkBelowItsDesignedSize)
{
    QWidget window;
    window.resize(200, 100);
    new AnchorLayout(&window);
    window.show();
    window.resize(120, 60);
    EXPECT_EQ(window.size(), QSize(200, 100));
}

}  // namespace
