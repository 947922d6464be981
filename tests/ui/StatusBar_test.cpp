/*
 * Checks the status bar through its accessors and child labels: the status text with its icon
 * number, and an account pane as wide as its text that vanishes without one.
 */
#include "ui/StatusBar.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

// The right pane: the only label whose text is the account's.
QLabel *accountPane(const StatusBar &bar)
{
    for (QLabel *label : bar.findChildren<QLabel *>()) {
        if (label->text() == bar.accountText())
            return label;
    }
    return nullptr;
}

TEST(StatusBarTest, ShowsTheStatusTextAndIcon)
{
    StatusBar bar;
    bar.setStatus(QStringLiteral("Online"), 174);
    EXPECT_EQ(bar.statusText(), QStringLiteral("Online"));
    EXPECT_EQ(bar.statusIcon(), 174);
}

TEST(StatusBarTest, AccountPaneTakesNoRoomWhileEmpty)
{
    StatusBar bar;
    bar.setAccountPane(QStringLiteral("alice@example.org"));
    bar.show();
    // Found while it has text and then kept, because an emptied pane can no longer be recognised
    // by its text.
    QLabel *pane = accountPane(bar);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->width(), pane->fontMetrics().horizontalAdvance(QStringLiteral("alice@example.org")));

    bar.setAccountPane(QString());
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(pane->width(), 0);
}

}  // namespace
