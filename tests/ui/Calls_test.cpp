/*
 * Drives the page of past calls with mouse and keyboard events and checks the shown rows, the
 * settings file and the requests it makes. openPage() writes a settings text to disk and builds
 * settings, history and page on it, so a test can reopen the page on its own output to see what
 * was stored. Calls go to a fake that records them as text. The clock is the member now, which a
 * test can move to another day.
 */
#include "ui/Calls.h"

#include "contacts/CallHistory.h"
#include "settings/Account.h"
#include "settings/IniFile.h"
#include "settings/SettingsFixture.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/FakeCallOperations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// A day of March 2025 at a full hour in the local time zone, so that the expected day and time
// hold wherever the test runs.
qint64 localTime(int day, int hour)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0)).toSecsSinceEpoch();
}

// Formats the time under the current C locale, so the tests name a pattern (%X for the time, %c
// for date and time) and not a fixed text. strftime() returns the length without the final zero,
// which becomes the length of the string.
QString cTimeText(const char *pattern, qint64 time)
{
    const std::time_t seconds = time;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[128];
    return QString::fromLocal8Bit(buffer, qsizetype(std::strftime(buffer, sizeof buffer, pattern, &local)));
}

// One stored call as the file holds it: number, name, type, start time, duration in seconds and
// info, separated by semicolons. The duration of 65 is shown as 1:05.
QString callSlot(const char *number, const char *name, int type, qint64 time)
{
    return QStringLiteral("%1;%2;%3;%4;65;Normal call clearing").arg(QLatin1String(number), QLatin1String(name)).arg(type).arg(time);
}

class CallsTest : public testing::Test, protected SettingsFixture {
protected:
    void TearDown() override
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    // The page on the settings file as it is on disk now, as the main window opens it.
    void openPage(const QString &settingsText)
    {
        // The file comes first, because settings and history are both read from it.
        writeSettings(settingsText);
        settings.emplace(load());
        // The history gets its clock as a function that reads now at the time of the call, so
        // changing the member later is enough.
        history.emplace(settings->file(), [this] { return now; });
        page.emplace(*settings, *history, QSize(300, 400));
        page->setCallOperations(&operations);
        // Newest call first. The row numbers used in the tests rest on this order.
        page->list()->sortBy(CallHistory::Time, Qt::DescendingOrder);
        history->load();
        page->show();
    }

    QStringList column(int column) const
    {
        // Reads the model that the list itself shows, so the texts come in the displayed order and
        // without the rows that are filtered out.
        QStringList texts;
        const QAbstractItemModel *model = page->list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    QStringList names() const { return column(CallHistory::Name); }

    QImage rowIcon(int row) const
    {
        const QVariant icon = page->list()->model()->index(row, CallHistory::Name).data(Qt::DecorationRole);
        // QIcon has no comparison of its own, so the icon is drawn at 16 by 16 and the tests
        // compare the images.
        return qvariant_cast<QIcon>(icon).pixmap(16, 16).toImage();
    }

    void select(int row)
    {
        // Besides making the row current, this also selects it and drops an earlier selection.
        page->list()->setCurrentIndex(page->list()->model()->index(row, 0));
    }

    // The context menu as the keyboard opens it.
    QMenu *openMenu()
    {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        // The event is delivered before sendEvent() returns, and the menu is then found as the
        // active popup. The result is null if none opened.
        QApplication::sendEvent(page->list(), &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

    void choose(const QString &text)
    {
        // A text that no action bears triggers nothing, so a wrong name shows up in the checks
        // that follow. Triggering an action from code does not close the menu, hence the close()
        // at the end.
        QMenu *menu = openMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions())
            if (action->text() == text)
                action->trigger();
        menu->close();
    }

    void doubleClick(int row)
    {
        // The events go to the viewport, which is the widget that receives the mouse in a
        // scrolling view, at the middle of column 1 of the row.
        const QPoint point = page->list()->visualRect(page->list()->model()->index(row, 1)).center();
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(page->list()->viewport(), Qt::LeftButton, {}, point);
    }

    QString fileText() const { return readUtf16File(settingsPath()); }

    qint64 now = localTime(10, 12);
    FakeCallOperations operations;
    // Optional, so that openPage() can build these three again within one test. Declared in this
    // order, the page is destroyed before the history and the settings it was given.
    std::optional<AppSettings> settings;
    std::optional<CallHistory> history;
    std::optional<Calls> page;
};

TEST_F(CallsTest, RingWrittenPastItsEndListsNewestFirstSkippingDeletedSlots)
{
    // Every slot used, slot 999 the newest; slot 500 deleted, slot 998 of an unknown type.
    QString text = QStringLiteral("[Settings]\r\ncallsLastKey=999\r\n[Calls]\r\n");
    for (int slot = 0; slot < 1000; ++slot) {
        const QByteArray name = "Caller " + QByteArray::number(slot);
        // The calls lie a minute apart. Slot 999 starts 16 hours and 39 minutes after 09:00 on 9
        // March, at 01:39 on the 10th, which is still before now.
        text += QString::number(slot) + u'='
                + (slot == 500 ? QStringLiteral("null") : callSlot("0300", name.constData(), slot == 998 ? 7 : 2,
                                                                   localTime(9, 0) + slot * 60))
                + QStringLiteral("\r\n");
    }
    openPage(text);
    // callsLastKey is 999, so the next slot wraps round to 0 and the new call replaces Caller 0.
    // The number is stored without its sip: prefix.
    history->add(QStringLiteral("id-1"), QStringLiteral("sip:104@example.org"), QStringLiteral("Dora"),
                 CallHistoryEntry::Incoming, Account());
    EXPECT_TRUE(fileText().contains(QStringLiteral("\r\n0=104@example.org;Dora;1;")));

    openPage(fileText());
    const QStringList shown = names();
    // Of the 1000 slots one is deleted, which leaves 999 rows. Slot 0 now holds Dora, so the
    // oldest call left is Caller 1.
    ASSERT_EQ(shown.size(), 999);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{QStringLiteral("Dora"), QStringLiteral("Caller 999"),
                                            QStringLiteral("Caller 998")}));
    EXPECT_EQ(shown.last(), QStringLiteral("Caller 1"));
    EXPECT_FALSE(shown.contains(QStringLiteral("Caller 500")));
    // A type the program does not know shows as an outgoing call.
    EXPECT_EQ(rowIcon(0), QIcon(QStringLiteral(":/icons/history-incoming.svg")).pixmap(16, 16).toImage());
    EXPECT_EQ(rowIcon(1), QIcon(QStringLiteral(":/icons/history-missed.svg")).pixmap(16, 16).toImage());
    EXPECT_EQ(rowIcon(2), QIcon(QStringLiteral(":/icons/history-outgoing.svg")).pixmap(16, 16).toImage());
    EXPECT_EQ(column(CallHistory::Duration).at(1), QStringLiteral("1:05"));
}

// Slots run from the oldest to the newest call, while the page shows the newest first: row 0 is
// Carla from slot 2, row 1 is Bruno from slot 1, and row 2 is Ana Lima from slot 0. Ana's call is
// from the day before now, the other two from the same day.
const QString kThreeCalls = QStringLiteral("[Settings]\r\ncallsLastKey=2\r\n[Calls]\r\n0=")
                            + callSlot("0301", "Ana Lima", 0, localTime(9, 8)) + QStringLiteral("\r\n1=")
                            + callSlot("0302", "Bruno", 1, localTime(10, 9)) + QStringLiteral("\r\n2=")
                            + callSlot("sip:ana@example.org", "Carla", 2, localTime(10, 10)) + QStringLiteral("\r\n");

TEST_F(CallsTest, FilterBoxKeepsMatchingRowsAndEscapeEmptiesIt)
{
    openPage(kThreeCalls);
    page->filterBox()->setFocus();
    QTest::keyClicks(page->filterBox(), QStringLiteral("ANA"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Carla"), QStringLiteral("Ana Lima")}));

    QTest::keyClick(page->filterBox(), Qt::Key_Escape);
    EXPECT_EQ(page->filterBox()->text(), QString());
    EXPECT_EQ(names().size(), 3);
    // Escape in the filter box must stop there and not reach the page, which would hide itself.
    EXPECT_TRUE(page->isVisible());

    // A new call shows every row again, the filter box included.
    QTest::keyClicks(page->filterBox(), QStringLiteral("bruno"));
    history->add(QStringLiteral("id-2"), QStringLiteral("sip:0303@example.org"), QStringLiteral("Davi"),
                 CallHistoryEntry::Outgoing, Account());
    EXPECT_EQ(page->filterBox()->text(), QString());
    EXPECT_EQ(names().size(), 4);
}

TEST_F(CallsTest, OlderRowsGainTheirDateWhenACallComesOnANewDay)
{
    openPage(kThreeCalls);
    // Calls of the current day show the time alone; the call of 9 March shows its date as well.
    EXPECT_EQ(column(CallHistory::Time),
              (QStringList{cTimeText("%X", localTime(10, 10)), cTimeText("%X", localTime(10, 9)),
                           cTimeText("%c", localTime(9, 8))}));

    // Moves the clock past midnight. The rows for the 10th are already on the page and have to
    // change their text when the new call is added.
    now = localTime(11, 7);
    history->add(QStringLiteral("id-3"), QStringLiteral("sip:0304@example.org"), QStringLiteral("Eva"),
                 CallHistoryEntry::Missed, Account());
    EXPECT_EQ(column(CallHistory::Time),
              (QStringList{cTimeText("%X", now), cTimeText("%c", localTime(10, 10)),
                           cTimeText("%c", localTime(10, 9)), cTimeText("%c", localTime(9, 8))}));
}

TEST_F(CallsTest, MenuOffersCallCopyDeleteForASelectedRow)
{
    openPage(kThreeCalls);
    // Nothing is selected after opening, so the three actions are expected greyed.
    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList shown;
    for (const QAction *action : menu->actions())
        shown << (action->isSeparator() ? QStringLiteral("---")
                                        : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (greyed)")));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Call (greyed)"), QStringLiteral("---"),
                                  QStringLiteral("Copy (greyed)"), QStringLiteral("Delete (greyed)")}));
    menu->close();

    select(1);
    choose(QStringLiteral("Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0302"));
    choose(QStringLiteral("Call"));
    // A single request in the list also shows that copying did not place a call. The trailing 0 is
    // the recorded second argument.
    EXPECT_EQ(operations.requests, QStringList{QStringLiteral("makeCall 0302 0")});
}

TEST_F(CallsTest, DeleteEmptiesTheSlotsOfTheSelectedRows)
{
    openPage(kThreeCalls);
    // The Select flag adds the row to the selection, whereas select() would replace it. Rows 0 and
    // 2 stand for slots 2 and 0.
    page->list()->selectionModel()->select(page->list()->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page->list()->selectionModel()->select(page->list()->model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    choose(QStringLiteral("Delete"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Bruno")});
    // A deleted call leaves null in its slot, so the other calls keep their slot numbers.
    EXPECT_TRUE(fileText().contains(QStringLiteral("0=null\r\n")));
    EXPECT_TRUE(fileText().contains(QStringLiteral("2=null\r\n")));

    openPage(fileText());
    EXPECT_EQ(names(), QStringList{QStringLiteral("Bruno")});
}

struct DefaultActionCase {
    const char *what;
    // Must begin with the [Settings] line, because the test removes that line from the calls text
    // it appends.
    const char *settings;
    int activeCalls;
    // The requests expected from one run of the action. The test runs it twice and expects this
    // list doubled.
    QStringList requests;
    bool conversation;
    bool phoneTab;
};

// GoogleTest finds this by its parameter type and prints the case's name in messages instead of
// the raw bytes of the struct. It has to stay in the namespace of the type.
void PrintTo(const DefaultActionCase &c, std::ostream *os) { *os << c.what; }

class CallsDefaultActionTest : public CallsTest, public testing::WithParamInterface<DefaultActionCase> {};

TEST_P(CallsDefaultActionTest, DoubleClickAndEnterRunTheDefaultAction)
{
    // The case brings its own section line, so the one in kThreeCalls is cut off; callsLastKey
    // then falls into the same section as the case's keys.
    openPage(QString::fromLatin1(GetParam().settings) + kThreeCalls.mid(QStringLiteral("[Settings]\r\n").size()));
    operations.activeCalls = GetParam().activeCalls;
    // The spies come after openPage(), which creates the page object they watch.
    QSignalSpy conversations(&*page, &Calls::openConversationRequested);
    QSignalSpy phoneTab(&*page, &Calls::phoneTabRequested);

    doubleClick(1);
    QStringList expected = GetParam().requests;
    EXPECT_EQ(operations.requests, expected);
    EXPECT_EQ(conversations.size(), GetParam().conversation ? 1 : 0);
    // Guards first(), which must not be called on an empty list.
    if (GetParam().conversation) {
        EXPECT_EQ(conversations.first(), (QVariantList{QStringLiteral("0302"), QString()}));
    }
    EXPECT_EQ(phoneTab.size(), GetParam().phoneTab ? 1 : 0);

    select(1);
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Return);
    // The requests add up over the test: the double click gave the first set and Enter the second.
    // For a case without requests, both sides stay empty.
    EXPECT_EQ(operations.requests, expected + expected);
    EXPECT_EQ(conversations.size(), GetParam().conversation ? 2 : 0);
}

// Keyboard only: the list takes the focus with its first row current but
// not selected; Down (or Up) selects it even where it cannot move, and Enter runs it.
TEST_F(CallsTest, ArrowKeySelectsTheCurrentRowThatEnterThenRuns)
{
    openPage(QStringLiteral("[Settings]\r\ndefaultAction=call\r\ncallsLastKey=0\r\n[Calls]\r\n"
                            "0=0302;Bob;0;1600000000;5;\r\n"));
    page->list()->setCurrentIndex(page->list()->model()->index(0, 0));
    // setCurrentIndex() has selected the row too. Clearing the selection keeps the row current,
    // which is the state described above.
    page->list()->selectionModel()->clearSelection();
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Return);
    EXPECT_EQ(operations.requests, QStringList());
    // There is one row, so Down has nowhere to go; it must still select the current row for Enter
    // to act on.
    QTest::keyClick(page->list(), Qt::Key_Down);
    QTest::keyClick(page->list(), Qt::Key_Return);
    EXPECT_EQ(operations.requests, QStringList{QStringLiteral("makeCall 0302 0")});
}

// Without a defaultAction, single mode decides: it calls, or shows the phone tab while a call is
// active, and outside single mode a conversation opens. A value such as message opens a
// conversation too.
INSTANTIATE_TEST_SUITE_P(
    Settings, CallsDefaultActionTest,
    testing::Values(
        DefaultActionCase{"CallSetting", "[Settings]\r\ndefaultAction=call\r\nsingleMode=0\r\n", 0,
                          {QStringLiteral("makeCall 0302 0")}, false, false},
        DefaultActionCase{"EmptyInSingleModeCalls", "[Settings]\r\nsingleMode=1\r\n", 0,
                          {QStringLiteral("makeCall 0302 0")}, false, false},
        DefaultActionCase{"SingleModeWithACallShowsThePhoneTab", "[Settings]\r\nsingleMode=1\r\n", 1, {}, false,
                          true},
        DefaultActionCase{"EmptyOtherwiseOpensAConversation", "[Settings]\r\nsingleMode=0\r\n", 0, {}, true,
                          false},
        DefaultActionCase{"OtherValueOpensAConversation", "[Settings]\r\ndefaultAction=message\r\n", 0, {}, true,
                          false}),
    [](const testing::TestParamInfo<DefaultActionCase> &info) { return std::string(info.param.what); });

TEST_F(CallsTest, HeaderClicksSortAscendingThenTheOtherWay)
{
    openPage(kThreeCalls);
    QHeaderView *header = page->list()->header();
    // Clicks 5 pixels inside the section, at half the header's height. The position is asked for
    // at each click, so it follows the current column widths.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    // The page was sorted by time in descending order; a click on another column starts again with
    // ascending.
    clickHeader(CallHistory::Number);
    EXPECT_EQ(column(CallHistory::Number),
              (QStringList{QStringLiteral("0301"), QStringLiteral("0302"), QStringLiteral("sip:ana@example.org")}));
    EXPECT_EQ(page->list()->sortOrder(), Qt::AscendingOrder);
    clickHeader(CallHistory::Number);
    EXPECT_EQ(column(CallHistory::Number).first(), QStringLiteral("sip:ana@example.org"));
    EXPECT_EQ(page->list()->sortOrder(), Qt::DescendingOrder);
    // Time sorts by the stored time, not by its text.
    clickHeader(CallHistory::Time);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Ana Lima"), QStringLiteral("Bruno"), QStringLiteral("Carla")}));
}

TEST_F(CallsTest, ColumnWidthsComeFromTheSettingsAndAreRemembered)
{
    openPage(QStringLiteral("[Settings]\r\ncallsWidth1=150\r\n"));
    // Column 0 has no stored width and gets 160, while column 1 takes the 150 from the file.
    EXPECT_EQ(page->list()->header()->sectionSize(0), 160);
    EXPECT_EQ(page->list()->header()->sectionSize(1), 150);

    page->list()->header()->resizeSection(4, 90);
    // Changing the filter must not set the columns back to other widths.
    page->filterBox()->setText(QStringLiteral("x"));
    EXPECT_EQ(page->list()->header()->sectionSize(1), 150);
    // The new width is looked up in the loaded settings, not in the file.
    EXPECT_EQ(settings->callsWidth4, 90);
}

TEST_F(CallsTest, EscapeOutsideTheFilterBoxHidesTheWindow)
{
    openPage(kThreeCalls);
    // With the focus on the list, Escape is not used up by the filter box and hides the page.
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Escape);
    EXPECT_FALSE(page->isVisible());
}

}  // namespace
