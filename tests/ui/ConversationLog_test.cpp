/*
 * Checks the log pane of the messages window: which lines are added, in which tab they show, and
 * how they are formatted. Lines go in through AddLogLine() for a given conversation and are read
 * back from the log view that the tabs share. Time comes from a variable in the fixture, so no
 * test has to wait.
 */
#include "conversation/ConversationLog.h"

#include "contacts/ContactLookup.h"
#include "conversation/CClosableTabCtrl.h"
#include "conversation/Conversation.h"
#include "conversation/MessagesDlg.h"
#include "settings/AppSettings.h"
#include "ui/FakeCallOperations.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>

namespace {

class ConversationLogTest : public testing::Test {
protected:
    Conversation *open(const char *address)
    {
        return window.OpenTab(QString::fromUtf8(address), {}, true);
    }

    QStringList shownLines() const
    {
        // Skipping empty parts makes an empty log count as zero lines rather than one empty
        // string.
        return window.logView()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // In seconds. The window's clock reads this member on each call, so adding to it moves time
    // forward for the window.
    qint64 now = 1'800'000'000;
    AppSettings settings;
    FakeCallOperations calls;
    NoContacts contacts;
    MessagesDlg window{settings, calls, contacts, false, [this] { return now; }};
};

TEST_F(ConversationLogTest, RepeatWithinTwoSecondsGivesOneLine)
{
    Conversation *conversation = open("sip:100@pbx");
    window.AddLogLine(*conversation, QStringLiteral("Calling"), false);
    now += 1;
    window.AddLogLine(*conversation, QStringLiteral("Calling"), false);
    EXPECT_EQ(shownLines().size(), 1);

    // Counted from the start, "Calling" comes at 0, 1 and 4 seconds. The one at 1 is dropped as a
    // repeat and the one at 4 is kept. "Confirmed" at 5 follows within a second but has a
    // different text, so it is kept too, making three.
    now += 3;
    window.AddLogLine(*conversation, QStringLiteral("Calling"), false);
    now += 1;
    window.AddLogLine(*conversation, QStringLiteral("Confirmed"), false);
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression line(QStringLiteral("^\\[[^\\]]+\\]  (Calling|Confirmed)$"));
    for (const QString &text : lines)
        EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Confirmed")));
}

TEST_F(ConversationLogTest, LineOfAnotherTabShowsWhenItIsSelected)
{
    Conversation *background = open("sip:100@pbx");
    window.AddLogLine(*background, QStringLiteral("Calling"), true);
    Conversation *selected = open("sip:200@pbx");
    window.AddLogLine(*selected, QStringLiteral("Early"), true);

    // The 200 tab is selected, so this line must not appear yet; it is kept with its conversation
    // until that tab is chosen.
    window.AddLogLine(*background, QStringLiteral("Call on Hold"), true);
    EXPECT_TRUE(shownLines().last().endsWith(QStringLiteral("Early")));

    window.tabs()->setCurrentIndex(0);
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Call on Hold")));
}

TEST_F(ConversationLogTest, LinesKeepTheirLookAcrossTabSwitches)
{
    Conversation *first = open("sip:100@pbx");
    window.AddLogLine(*first, QStringLiteral("Calling"), true);
    open("sip:200@pbx");
    // Coming back to the tab redraws "Calling" from the stored log, while "Confirmed" is added to
    // the visible view. The loop checks that both ways give the same formatting.
    window.tabs()->setCurrentIndex(0);
    window.AddLogLine(*first, QStringLiteral("Confirmed"), true);

    const QTextDocument *document = window.logView()->document();
    // Exactly two blocks also means that no empty paragraph is left before or after the lines.
    ASSERT_EQ(document->blockCount(), 2);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        EXPECT_GT(paragraph.leftMargin(), 0);
        EXPECT_GT(paragraph.topMargin(), 0);
        EXPECT_EQ(paragraph.lineHeight(), 110);
        const QTextCharFormat text = block.begin().fragment().charFormat();
        EXPECT_EQ(text.foreground().color(), QColor(131, 131, 131));
        EXPECT_EQ(text.fontPointSize(), 8);
    }
}

}  // namespace
