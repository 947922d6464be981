/*
 * Tests the call list by feeding it calls and comparing both the rows it shows and the raw
 * settings text it leaves on disk. A typical test may write a settings file, opens the history on
 * it through the fixture, changes it by call id or row number, then checks names and stored lines.
 * The clock is a plain number in the fixture, so a test can move to another day and still know the
 * exact stored time. Opening a second time reads the disk again, as a restart would. The last test
 * puts the item model on top and checks that it follows changes made directly on the history.
 */
#include "contacts/CallHistory.h"
#include "contacts/CallHistoryModel.h"

#include "settings/Account.h"
#include "settings/IniFile.h"
#include "settings/SettingsFixture.h"

#include <QAbstractItemModelTester>
#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

// Must stay outside the unnamed namespace: gtest finds PrintTo by argument-dependent lookup, which
// for QString searches the global namespace and does not look into an unnamed one.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Seconds since the epoch for a moment in March 2025 in the machine's own time zone. The list
// decides by local calendar day, so fixed UTC numbers would make the day tests depend on where
// they run.
qint64 localTime(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute)).toSecsSinceEpoch();
}

// What the C library makes of a time, the way the list shows it.
QString cTimeText(const char *pattern, qint64 time)
{
    const std::time_t seconds = time;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[128];
    // strftime returns the length written without the terminator, or 0 if the text does not fit,
    // so an overlong text gives an empty string rather than stray buffer content.
    return QString::fromLocal8Bit(buffer, qsizetype(std::strftime(buffer, sizeof buffer, pattern, &local)));
}

using Names = std::vector<QString>;

// Lets the case tables hold plain UTF-8 literals and converts them when a test runs.
Names namesOf(const std::vector<const char *> &texts)
{
    Names names;
    for (const char *text : texts)
        names.push_back(QString::fromUtf8(text));
    return names;
}

// The account has domain pbx.example.com and dialing prefix 9, the two values that decide how an
// address is shortened to the listed number.
class CallHistoryTest : public testing::Test, protected SettingsFixture {
protected:
    CallHistoryTest()
    {
        account.domain = QStringLiteral("pbx.example.com");
        account.dialingPrefix = QStringLiteral("9");
    }

    // A page on the settings file as it is on disk now, loaded.
    void openHistory()
    {
        // The old history was built on the old file object, so it has to go before emplace
        // destroys that object.
        history.reset();
        file.emplace(settingsPath());
        file->open();
        // The clock reads the member on every call, so assigning to now in a test takes effect at
        // once, without reopening.
        history.emplace(*file, [this] { return now; });
        history->load();
    }

    // Reports a call from 200 at the account's own domain, so the listed number is 200. Repeating
    // a call id updates that call's row; a new id makes a new row.
    void addCall(const QString &callId, const QString &name, int type = CallHistoryEntry::Incoming)
    {
        const QString address = QStringLiteral("\"%1\" <sip:200@pbx.example.com>").arg(name);
        history->add(callId, address, name, type, account);
    }

    // Texts of one column from the top row down, for the rows left by the current filter and in
    // the current sort order.
    Names column(int column) const
    {
        Names texts;
        for (int row = 0; row < int(history->rows().size()); ++row)
            texts.push_back(history->text(row, column));
        return texts;
    }
    Names names() const { return column(CallHistory::Name); }

    // Reads the file itself instead of asking the IniFile object, so a change that stayed in
    // memory would be noticed.
    QString fileText() const { return readUtf16File(settingsPath()); }

    qint64 now = localTime(10, 12);
    Account account;
    // Declared before history so that it is destroyed after it.
    std::optional<IniFile> file;
    std::optional<CallHistory> history;
};

// One call from first report to hang-up, with the type its row must end on.
struct ReportCase {
    const char *what;
    std::vector<int> typesBeforeEnd;  // the Add reports while the call lives
    int duration;
    const char *info;
    int finalType;
};

// Without this gtest would print the struct as raw bytes in the test listing.
void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.what; }

// Uses WithParamInterface because TestWithParam brings its own testing::Test base, which would
// clash with the one the fixture already has.
class CallReportTest : public CallHistoryTest, public testing::WithParamInterface<ReportCase> {};

// Disconnect reports duration, a missed Add, then the status text.
TEST_P(CallReportTest, DisconnectLeavesTheCallsType)
{
    const ReportCase &call = GetParam();
    openHistory();
    for (const int type : call.typesBeforeEnd)
        addCall(QStringLiteral("c1"), QStringLiteral("Bob"), type);
    history->setDuration(QStringLiteral("c1"), call.duration);
    // This closing report comes for answered and outgoing calls too, so it must not turn their
    // rows into missed ones.
    addCall(QStringLiteral("c1"), QStringLiteral("Bob"), CallHistoryEntry::Missed);
    history->setInfo(QStringLiteral("c1"), QString::fromUtf8(call.info));

    // Up to three adds with the same id still give one row.
    ASSERT_EQ(names(), Names{QStringLiteral("Bob")}) << call.what;
    EXPECT_EQ(history->rows().front().entry.type, call.finalType) << call.what;
    EXPECT_EQ(history->text(0, CallHistory::Info), QString::fromUtf8(call.info));
    // A stored line is slot=number;name;type;time;duration;info. The line breaks at both ends make
    // the match cover the whole line. The info text is filled in last, so a percent sign in it
    // could not be taken for a later placeholder.
    const QString stored = QStringLiteral("\r\n0=200;Bob;%1;%2;%3;%4\r\n")
                               .arg(call.finalType)
                               .arg(now)
                               .arg(call.duration)
                               .arg(QString::fromUtf8(call.info));
    EXPECT_TRUE(fileText().contains(stored)) << call.what;
}

// Type 2 gives way to a later type, while 0 and 1 stay. With {2, 1} the row goes from 2 to 1 and
// the closing missed report leaves it at 1; with {0, 1} it stays 0 throughout.
INSTANTIATE_TEST_SUITE_P(
    Calls, CallReportTest,
    testing::Values(ReportCase{"outgoing", {0}, 65, "Normal call clearing", 0},
                    ReportCase{"rings, then rejected", {2}, 0, "Busy Here", 2},
                    ReportCase{"rings, then answered", {2, 1}, 65, "Normal call clearing", 1},
                    ReportCase{"only a missed call changes type", {0, 1}, 5, "", 0}));

// An address as the stack reports it and the number the list must show and store for it.
struct NumberCase {
    const char *address;
    const char *number;
};

void PrintTo(const NumberCase &c, std::ostream *os) { *os << c.address; }

class NumberTest : public CallHistoryTest, public testing::WithParamInterface<NumberCase> {};

// The same shortened number must appear in the row and in the file, since the file is what a later
// start reads.
TEST_P(NumberTest, AddressBecomesTheListedNumber)
{
    openHistory();
    history->add(QStringLiteral("c1"), QString::fromUtf8(GetParam().address), QStringLiteral("Bob"),
                 CallHistoryEntry::Incoming, account);

    ASSERT_EQ(names(), Names{QStringLiteral("Bob")});
    const QString number = QString::fromUtf8(GetParam().number);
    EXPECT_EQ(history->text(0, CallHistory::Number), number);
    EXPECT_TRUE(fileText().contains(QStringLiteral("\r\n0=%1;Bob;1;").arg(number)));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NumberTest,
    testing::Values(NumberCase{"\"Bob\" <sip:200@pbx.example.com>", "200"},
                    NumberCase{"sip:9200@pbx.example.com", "200"},
                    NumberCase{"sip:200@pbx.example.com,123", "200,123"},
                    NumberCase{"sip:200@PBX.example.com", "200@PBX.example.com"},
                    NumberCase{"sip:200@pbx.example.com:5060", "200@pbx.example.com:5060"},
                    NumberCase{"sip:200@pbx.example.com;transport=tcp", "200@pbx.example.com;transport=tcp"},
                    NumberCase{"sip:9200@other.org", "200@other.org"},
                    // Without a user part nothing is a dialed number, so the prefix stays.
                    NumberCase{"sip:9pbx.example.com", "9pbx.example.com"},
                    NumberCase{"9200", "9200"}));

// Covers both an empty address and one whose brackets hold just the scheme.
TEST_F(CallHistoryTest, AddressWithoutUserOrHostAddsNothing)
{
    openHistory();
    history->add(QStringLiteral("c1"), QString(), QStringLiteral("Bob"), CallHistoryEntry::Incoming, account);
    history->add(QStringLiteral("c2"), QStringLiteral("\"Bob\" <sip:>"), QStringLiteral("Bob"),
                 CallHistoryEntry::Incoming, account);

    EXPECT_TRUE(history->rows().empty());
    // The search respects case, so it looks for the [Calls] header and would not be fooled by a
    // callsLastKey entry. An ignored call must not even create the section.
    EXPECT_FALSE(fileText().contains(QStringLiteral("Calls")));
}

// A stored line has no field for a call id, so a row loaded from the file cannot be reached by
// one.
TEST_F(CallHistoryTest, UpdatesForUnknownCallsAreIgnored)
{
    writeSettings(QStringLiteral("[Settings]\r\ncallsLastKey=0\r\n[Calls]\r\n0=200;Bob;2;10;0;\r\n"));
    openHistory();
    // An empty id must not count as a match for Bob's loaded row, which has none.
    history->setDuration(QString(), 30);
    history->setInfo(QStringLiteral("c9"), QStringLiteral("Busy Here"));
    // For the same reason an add with an empty id makes a new row at the top and leaves Bob's line
    // as it was.
    addCall(QString(), QStringLiteral("Carol"));

    EXPECT_EQ(names(), (Names{QStringLiteral("Carol"), QStringLiteral("Bob")}));
    EXPECT_TRUE(fileText().contains(QStringLiteral("\r\n0=200;Bob;2;10;0;\r\n")));
}

// The times 10, 20 and 30 rise with the slot, so the unsorted list runs carol, Bob, Alice Smith.
// Carol's number is a full address with a capital in the host, which the filter and model tests
// rely on.
const QString kThreeCallers = QStringLiteral("[Settings]\r\ncallsLastKey=2\r\n[Calls]\r\n"
                                             "0=200;Alice Smith;1;10;0;\r\n"
                                             "1=3001;Bob;1;20;0;\r\n"
                                             "2=sip:carol@Example.org;carol;1;30;0;\r\n");

// A filter text and the names that must remain, newest first.
struct FilterCase {
    const char *filter;
    std::vector<const char *> names;
};

void PrintTo(const FilterCase &c, std::ostream *os) { *os << '"' << c.filter << '"'; }

class FilterTest : public CallHistoryTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, FilterKeepsRowsWhoseNameOrNumberContainsItIgnoringCase)
{
    writeSettings(kThreeCallers);
    openHistory();
    history->setFilter(QString::fromUtf8(GetParam().filter));

    EXPECT_EQ(names(), namesOf(GetParam().names));
}

// 300 finds Bob inside 3001, and example finds carol through the host in her number, not through
// her name. SMITH against Smith shows that case is ignored. An empty filter keeps all rows.
INSTANTIATE_TEST_SUITE_P(Filters, FilterTest,
                         testing::Values(FilterCase{"", {"carol", "Bob", "Alice Smith"}},
                                         FilterCase{"SMITH", {"Alice Smith"}},
                                         FilterCase{"300", {"Bob"}},
                                         FilterCase{"example", {"carol"}},
                                         FilterCase{"b", {"Bob"}},
                                         FilterCase{"zzz", {}}));

// Dave does not match bob, so with the filter left on the new call would be invisible. The whole
// list comes back instead.
TEST_F(CallHistoryTest, NewCallClearsTheFilter)
{
    writeSettings(kThreeCallers);
    openHistory();
    history->setFilter(QStringLiteral("bob"));
    addCall(QStringLiteral("c1"), QStringLiteral("Dave"));

    EXPECT_TRUE(history->filter().isEmpty());
    EXPECT_EQ(names(), (Names{QStringLiteral("Dave"), QStringLiteral("carol"), QStringLiteral("Bob"),
                              QStringLiteral("Alice Smith")}));
}

// The history has to remember the call by its id apart from the shown rows, because the filter
// takes the row away twice while updates still arrive.
TEST_F(CallHistoryTest, CallOfThisRunIsUpdatedAfterTheFilterHidIt)
{
    openHistory();
    addCall(QStringLiteral("c1"), QStringLiteral("Bob"), CallHistoryEntry::Missed);
    history->setFilter(QStringLiteral("zzz"));
    addCall(QStringLiteral("c1"), QStringLiteral("Bob"), CallHistoryEntry::Incoming);
    // The add before this emptied the filter, so it is set again to hide the row from the duration
    // update as well.
    history->setFilter(QStringLiteral("zzz"));
    history->setDuration(QStringLiteral("c1"), 30);

    EXPECT_TRUE(history->filter().isEmpty());
    // One row shows that the updates found the hidden call and did not add it a second time. The
    // stored type moved from missed to 1.
    EXPECT_EQ(names(), Names{QStringLiteral("Bob")});
    EXPECT_TRUE(fileText().contains(QStringLiteral("\r\n0=200;Bob;1;%1;30;\r\n").arg(now)));
}

// The fixture's clock stands at noon on the 10th, so the entry of the 9th shows date and time and
// the one of the 10th the time alone.
TEST_F(CallHistoryTest, TodaysCallsShowTheTimeOlderOnesTheDateFromTheFirstAddOfANewDay)
{
    const qint64 yesterday = localTime(9, 10);
    const qint64 today = localTime(10, 9);
    writeSettings(QStringLiteral("[Settings]\r\ncallsLastKey=1\r\n[Calls]\r\n"
                                 "0=200;Bob;1;%1;0;\r\n1=201;Carol;1;%2;0;\r\n")
                      .arg(yesterday)
                      .arg(today));
    openHistory();
    const Names loaded{cTimeText("%X", today), cTimeText("%c", yesterday)};
    EXPECT_EQ(column(CallHistory::Time), loaded);
    // Guards the test itself: if both patterns gave the same text, the comparison above would
    // prove nothing.
    EXPECT_NE(loaded[0], loaded[1]);

    // Half past midnight is 15.5 hours after the 9:00 call, so that call turns old by calendar day
    // and not after 24 hours. Its text has to be made again when Dave is added.
    now = localTime(11, 0, 30);
    addCall(QStringLiteral("c1"), QStringLiteral("Dave"));
    EXPECT_EQ(column(CallHistory::Time),
              (Names{cTimeText("%X", now), cTimeText("%c", today), cTimeText("%c", yesterday)}));
}

// A deleted slot is written as null instead of renumbering the others, so Bob keeps slot 1.
TEST_F(CallHistoryTest, DeletedRowsLeaveNullSlotsAndStayGone)
{
    writeSettings(kThreeCallers);
    openHistory();
    // Row numbers may come unsorted and repeated. Row 0 is carol in slot 2 and row 2 is Alice
    // Smith in slot 0; removing one by one from a shrinking list would send the second 2 past the
    // end.
    history->remove({2, 0, 2});

    EXPECT_EQ(names(), Names{QStringLiteral("Bob")});
    EXPECT_TRUE(fileText().endsWith(QStringLiteral("[Calls]\r\n0=null\r\n1=3001;Bob;1;20;0;\r\n2=null\r\n")));
    // Null slots must not come back as rows when the file is read again.
    openHistory();
    EXPECT_EQ(names(), Names{QStringLiteral("Bob")});
}

// A duration in seconds and the text shown for it.
struct DurationCase {
    int seconds;
    const char *text;
};

class DurationTest : public CallHistoryTest, public testing::WithParamInterface<DurationCase> {};

TEST_P(DurationTest, DurationShowsAsMinutesOrHours)
{
    openHistory();
    addCall(QStringLiteral("c1"), QStringLiteral("Bob"));
    history->setDuration(QStringLiteral("c1"), GetParam().seconds);

    EXPECT_EQ(history->text(0, CallHistory::Duration), QString::fromUtf8(GetParam().text));
    // The file keeps plain seconds, and the info after them is empty, so the line ends right after
    // the semicolon.
    EXPECT_TRUE(fileText().contains(QStringLiteral(";%1;%2;\r\n").arg(now).arg(GetParam().seconds)));
}

INSTANTIATE_TEST_SUITE_P(Durations, DurationTest,
                         testing::Values(DurationCase{0, ""}, DurationCase{59, "0:59"},
                                         DurationCase{3600, "1:00:00"}));

// Slots are reused in a circle. With callsLastKey=1 the next call goes to slot 2, where Oldest
// still sits.
TEST_F(CallHistoryTest, RowOfAReusedSlotLeavesTheListAndCannotEraseTheNewEntry)
{
    writeSettings(QStringLiteral("[Settings]\r\ncallsLastKey=1\r\n[Calls]\r\n"
                                 "0=200;Newer;1;50;0;\r\n1=201;Newest;1;60;0;\r\n"
                                 "2=202;Oldest;1;10;0;\r\n3=203;Older;1;20;0;\r\n"));
    openHistory();
    addCall(QStringLiteral("c1"), QStringLiteral("New"));
    // Oldest has to leave the list together with its slot. If its row stayed, deleting it later
    // would write null over New.
    EXPECT_EQ(names(), (Names{QStringLiteral("New"), QStringLiteral("Newest"), QStringLiteral("Newer"),
                              QStringLiteral("Older")}));

    // These rows are Newest, Newer and Older in slots 1, 0 and 3, so slot 2 with the new call is
    // the one that survives.
    history->remove({1, 2, 3});
    EXPECT_TRUE(fileText().endsWith(
        QStringLiteral("[Calls]\r\n0=null\r\n1=null\r\n2=200;New;1;%1;0;\r\n3=null\r\n").arg(now)));
}

// A column, a direction and the names in the resulting order.
struct SortCase {
    int column;
    Qt::SortOrder order;
    std::vector<const char *> names;
};

class SortTest : public CallHistoryTest, public testing::WithParamInterface<SortCase> {};

// Monday, Wednesday and Friday: their date texts do not sort in time order.
TEST_P(SortTest, ColumnSortsByItsTextAndTimeByTheStoredValue)
{
    // Alice is Friday the 7th, bob Monday the 3rd and Carol Wednesday the 5th. English day names
    // would sort Fri, Mon, Wed and put Alice first, while the stored times put bob first.
    writeSettings(QStringLiteral("[Settings]\r\ncallsLastKey=2\r\n[Calls]\r\n"
                                 "0=200;Alice;1;%1;0;\r\n1=201;bob;1;%2;0;\r\n2=202;Carol;1;%3;0;\r\n")
                      .arg(localTime(7, 9))
                      .arg(localTime(3, 9))
                      .arg(localTime(5, 9)));
    openHistory();
    history->sort(GetParam().column, GetParam().order);

    EXPECT_EQ(names(), namesOf(GetParam().names));
}

// Names are compared with case, so capitals come before small letters and bob follows Carol.
INSTANTIATE_TEST_SUITE_P(
    Columns, SortTest,
    testing::Values(SortCase{CallHistory::Time, Qt::AscendingOrder, {"bob", "Carol", "Alice"}},
                    SortCase{CallHistory::Time, Qt::DescendingOrder, {"Alice", "Carol", "bob"}},
                    SortCase{CallHistory::Name, Qt::AscendingOrder, {"Alice", "Carol", "bob"}},
                    SortCase{CallHistory::Name, Qt::DescendingOrder, {"bob", "Carol", "Alice"}}));

// Setting a filter rebuilds the rows, and the chosen order must survive that.
TEST_F(CallHistoryTest, SortHoldsOnReloadAndNewRowsGoToTheTop)
{
    writeSettings(kThreeCallers);
    openHistory();
    history->sort(CallHistory::Name, Qt::AscendingOrder);
    history->setFilter(QStringLiteral("o"));
    EXPECT_EQ(names(), (Names{QStringLiteral("Bob"), QStringLiteral("carol")}));

    addCall(QStringLiteral("c1"), QStringLiteral("Zed"));
    // By name Zed would stand between Bob and carol. A new call goes on top regardless, and the
    // rest return in name order once the filter is dropped.
    EXPECT_EQ(names(), (Names{QStringLiteral("Zed"), QStringLiteral("Alice Smith"), QStringLiteral("Bob"),
                              QStringLiteral("carol")}));
}

// A setting text, the single mode switch and the action they must lead to.
struct ActionCase {
    const char *setting;
    bool singleMode;
    CallHistory::Action action;
};

class DefaultActionTest : public testing::TestWithParam<ActionCase> {};

TEST_P(DefaultActionTest, SettingChoosesCallOrMessage)
{
    EXPECT_EQ(CallHistory::defaultAction(QString::fromUtf8(GetParam().setting), GetParam().singleMode),
              GetParam().action);
}

// An exact call always calls. An empty setting follows single mode, and other text means message,
// even Call with a capital in single mode.
INSTANTIATE_TEST_SUITE_P(Settings, DefaultActionTest,
                         testing::Values(ActionCase{"call", false, CallHistory::Action::Call},
                                         ActionCase{"", true, CallHistory::Action::Call},
                                         ActionCase{"", false, CallHistory::Action::Message},
                                         ActionCase{"message", true, CallHistory::Action::Message},
                                         ActionCase{"Call", true, CallHistory::Action::Message}));

TEST_F(CallHistoryTest, ModelShowsTheRowsThroughEveryChange)
{
    writeSettings(kThreeCallers);
    openHistory();
    CallHistoryModel model(*history);
    // The tester checks the model's signals and indexes on each change, and Fatal aborts at the
    // first broken rule. It has to exist before the changes below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Titles must follow the order of the column values, because the views address columns by
    // those numbers.
    Names titles;
    for (int section = 0; section < model.columnCount(); ++section)
        titles.push_back(model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
    EXPECT_EQ(titles, (Names{QStringLiteral("Name"), QStringLiteral("Number"), QStringLiteral("Time"),
                             QStringLiteral("Duration"), QStringLiteral("Info")}));

    model.sort(CallHistory::Name, Qt::AscendingOrder);
    // Moving to the next day makes the following add renew the time texts of the older rows too,
    // not just insert one.
    now = localTime(11, 9);
    addCall(QStringLiteral("c1"), QStringLiteral("Dave"), CallHistoryEntry::Missed);
    history->setDuration(QStringLiteral("c1"), 59);
    // Sorted by name with Dave put on top, row 1 is Alice Smith.
    history->remove({1});

    Names shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.push_back(model.index(row, CallHistory::Name).data().toString());
    EXPECT_EQ(shown, (Names{QStringLiteral("Dave"), QStringLiteral("Bob"), QStringLiteral("carol")}));
    EXPECT_EQ(model.index(0, CallHistory::Duration).data().toString(), QStringLiteral("0:59"));
    // The type is available through its own role on the Info column as well, as a number and not
    // as text.
    EXPECT_EQ(model.index(0, CallHistory::Info).data(CallHistoryModel::TypeRole).toInt(),
              CallHistoryEntry::Missed);
    EXPECT_EQ(model.index(2, CallHistory::Number).data().toString(), QStringLiteral("sip:carol@Example.org"));
}

}  // namespace
