/*
 * Tests the call history kept in the settings file as a ring of numbered slots under [Calls], with
 * callsLastKey naming the slot written last. Each test writes a settings file, loads it through a
 * newly opened store and compares the entries, or the raw file text after a change. Listing starts
 * at the last slot, runs downwards and wraps round to the top. A new entry goes into the slot
 * after the last one, even if that slot is in use.
 */
#include "contacts/CallHistoryStore.h"

#include "settings/IniFile.h"
#include "settings/SettingsFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class CallHistoryStoreTest : public testing::Test, protected SettingsFixture {
protected:
    // The settings file as it is on disk now.
    CallHistoryStore &openStore()
    {
        // Both objects are built anew on each call, so a load sees what reached the disk and not
        // what an earlier store remembers.
        file.emplace(settingsPath());
        file->open();
        return store.emplace(*file);
    }

    std::vector<CallHistoryEntry> loadAll()
    {
        // The filter accepts everything, so the result shows the store's own rules for skipping
        // and stopping.
        return openStore().load([](const CallHistoryEntry &) { return true; });
    }

    // Declared before the store that is built on it, so that the store is destroyed first.
    std::optional<IniFile> file;
    std::optional<CallHistoryStore> store;
};

// Keys are slot numbers; their order here is the order in which the history lists its entries.
std::vector<int> keysOf(const std::vector<CallHistoryEntry> &entries)
{
    std::vector<int> keys;
    for (const CallHistoryEntry &entry : entries)
        keys.push_back(entry.key);
    return keys;
}

std::string fieldsOf(const CallHistoryEntry &entry)
{
    // This form of arg takes strings only, hence the number conversions. It fills all places in
    // one pass, so a "%1" inside a name would stay as it is.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(entry.number, entry.name, QString::number(entry.type), QString::number(entry.time),
             QString::number(entry.duration), entry.info)
        .toStdString();
}

CallHistoryEntry newEntry(qint64 time)
{
    CallHistoryEntry entry;
    entry.number = QStringLiteral("200");
    entry.name = QStringLiteral("Bob");
    entry.type = CallHistoryEntry::Incoming;
    entry.time = time;
    return entry;
}

struct ParseCase {
    std::string stored;
    std::string fields;  // number|name|type|time|duration|info
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.stored; }

class ParseTest : public CallHistoryStoreTest, public testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTest, StoredValueReadsAsFields)
{
    writeSettings(QStringLiteral("[Settings]\r\ncallsLastKey=0\r\n[Calls]\r\n0=%1\r\n")
                      .arg(QString::fromStdString(GetParam().stored)));
    const std::vector<CallHistoryEntry> entries = loadAll();
    // An assertion rather than an expectation, because front() on an empty result would be
    // undefined.
    ASSERT_EQ(keysOf(entries), std::vector<int>{0});
    EXPECT_EQ(fieldsOf(entries.front()), GetParam().fields);
}

const std::string kLongInfo(300, 'i');

// A field counts only once its closing ";" is found: "200;Bob;2" keeps type 0, and
// "200;Bob;2;1700000000;65" keeps duration 0. The name starts as the whole value, which is why
// "200;Bob" gives the name "200;Bob". Types outside the known ones become 0, numbers are read up
// to the first other character ("12s" is 12), and text after a sixth ";" is dropped. In the long
// case the first five fields take 14 characters, leaving 255 - 14 = 241 for the info.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseTest,
    testing::Values(ParseCase{"200;Bob;1;1700000000;65;Busy Here", "200|Bob|1|1700000000|65|Busy Here"},
                    ParseCase{"200;Bob;2;1700000000;65;Busy;more", "200|Bob|2|1700000000|65|Busy"},
                    ParseCase{"200;Bob;7;1700000000;0;", "200|Bob|0|1700000000|0|"},
                    ParseCase{"200;Bob;-1;5;6;x", "200|Bob|0|5|6|x"},
                    ParseCase{"200;;x;12s; 7;", "200||0|12|7|"},
                    // Fields whose ";" is missing keep their start values.
                    ParseCase{"200", "200|200|0|0|0|"},
                    ParseCase{"200;Bob", "200|200;Bob|0|0|0|"},
                    ParseCase{"200;Bob;2", "200|Bob|0|0|0|"},
                    ParseCase{"200;Bob;2;1700000000;65", "200|Bob|2|1700000000|0|"},
                    // Only 255 characters of a value are read.
                    ParseCase{"200;Bob;1;5;6;" + kLongInfo,
                              "200|Bob|1|5|6|" + kLongInfo.substr(0, 255 - 14)}));

TEST_F(CallHistoryStoreTest, FirstEntryOfAnEmptyFileTakesSlotZero)
{
    EXPECT_TRUE(loadAll().empty());

    // Uses the store that loadAll has just opened, so the load has to come first.
    CallHistoryEntry entry = newEntry(1700000000);
    store->add(entry);

    EXPECT_EQ(entry.key, 0);
    EXPECT_EQ(readUtf16File(settingsPath()),
              QStringLiteral("[Settings]\r\ncallsLastKey=0\r\n[Calls]\r\n0=200;Bob;1;1700000000;0;\r\n"));
}

struct RingCase {
    const char *what;
    std::string calls;  // the lines of the file after [Settings]
    std::vector<int> shown;
    int next;
};

void PrintTo(const RingCase &c, std::ostream *os) { *os << c.what; }

class RingTest : public CallHistoryStoreTest, public testing::WithParamInterface<RingCase> {};

TEST_P(RingTest, LoadStopsByTheRuleAndTheNextEntryFollowsTheLastSlot)
{
    // The case's text continues the [Settings] section, so a callsLastKey line at its start
    // belongs there.
    writeSettings(QStringLiteral("[Settings]\r\n") + QString::fromStdString(GetParam().calls));
    EXPECT_EQ(keysOf(loadAll()), GetParam().shown) << GetParam().what;

    CallHistoryEntry entry = newEntry(1700000000);
    store->add(entry);

    EXPECT_EQ(entry.key, GetParam().next) << GetParam().what;
    const QString text = readUtf16File(settingsPath());
    EXPECT_TRUE(text.contains(QStringLiteral("callsLastKey=%1\r\n").arg(GetParam().next))) << GetParam().what;
    // The line break in front anchors the key: without it, slot 2 would also match a line for slot
    // 12.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n%1=200;Bob;1;1700000000;0;\r\n").arg(GetParam().next)))
        << GetParam().what;
}

// In the second case slot 1 has the latest time, 50, so it counts as the last slot: the list runs
// 1, 0, then wraps to 2, and the next entry overwrites slot 2. In the third, slot 7 is not listed,
// as it lies beyond the last slot 5 and the gap at 6. The value 1234 is past the highest slot,
// 999, so the last slot is again found from the times.
INSTANTIATE_TEST_SUITE_P(
    Rings, RingTest,
    testing::Values(
        RingCase{"without callsLastKey the first gap ends the ring",
                 "[Calls]\r\n0=100;A;0;10;0;\r\n1=101;B;0;20;0;\r\n2=102;C;0;30;0;\r\n4=104;D;0;40;0;\r\n",
                 {2, 1, 0}, 3},
        RingCase{"without callsLastKey the next entry follows the newest",
                 "[Calls]\r\n0=100;A;0;10;0;\r\n1=101;B;0;50;0;\r\n2=102;C;0;20;0;\r\n", {1, 0, 2}, 2},
        RingCase{"gaps below callsLastKey are passed over",
                 "callsLastKey=5\r\n[Calls]\r\n0=100;A;0;10;0;\r\n1=101;B;0;20;0;\r\n3=103;C;0;30;0;\r\n"
                 "4=104;D;0;40;0;\r\n5=105;E;0;50;0;\r\n7=107;F;0;70;0;\r\n",
                 {5, 4, 3, 1, 0}, 6},
        RingCase{"null and empty slots are skipped",
                 "callsLastKey=3\r\n[Calls]\r\n0=100;A;0;10;0;\r\n1=null\r\n2=\r\n3=103;D;0;40;0;\r\n",
                 {3, 0}, 4},
        RingCase{"a wrapped ring lists newest first",
                 "callsLastKey=1\r\n[Calls]\r\n0=100;A;0;50;0;\r\n1=101;B;0;60;0;\r\n2=102;C;0;10;0;\r\n"
                 "3=103;D;0;20;0;\r\n",
                 {1, 0, 3, 2}, 2},
        RingCase{"a callsLastKey outside the ring counts as missing",
                 "callsLastKey=1234\r\n[Calls]\r\n0=100;A;0;10;0;\r\n1=101;B;0;20;0;\r\n", {1, 0}, 2}));

TEST_F(CallHistoryStoreTest, EntryAfterSlot999GoesToSlot0AndListsFirst)
{
    // Every slot is filled, so the new entry has to replace the oldest one, in slot 0.
    QString text = QStringLiteral("[Settings]\r\ncallsLastKey=999\r\n[Calls]\r\n");
    for (int slot = 0; slot < CallHistoryStore::kSlots; ++slot)
        text += QStringLiteral("%1=%2;Caller;0;%3;0;\r\n").arg(slot).arg(100 + slot).arg(1000 + slot);
    writeSettings(text);
    // Called for its effect: it opens the store on the file just written, and the entries are not
    // needed.
    loadAll();

    CallHistoryEntry entry = newEntry(5000);
    store->add(entry);
    EXPECT_EQ(entry.key, 0);

    // Slot 0 now holds the newest entry; after it the list wraps to 999 and runs down to 1.
    std::vector<int> expected{0};
    for (int slot = CallHistoryStore::kSlots - 1; slot > 0; --slot)
        expected.push_back(slot);
    EXPECT_EQ(keysOf(loadAll()), expected);
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("callsLastKey=0\r\n")));
}

TEST_F(CallHistoryStoreTest, StoreOfAnEntryWithoutNumberWritesNull)
{
    writeSettings(
        QStringLiteral("[Settings]\r\ncallsLastKey=1\r\n[Calls]\r\n0=100;A;0;10;0;\r\n1=101;B;0;20;0;\r\n"));
    // The first entry listed is the one in slot 1, since callsLastKey is 1.
    CallHistoryEntry entry = loadAll().front();
    entry.number.clear();
    store->store(entry);
    // Takes slot numbers. The erased slot is kept as null rather than removed, and callsLastKey
    // stays at 1, so the ring keeps its position.
    store->erase({0});

    EXPECT_EQ(readUtf16File(settingsPath()),
              QStringLiteral("[Settings]\r\ncallsLastKey=1\r\n[Calls]\r\n0=null\r\n1=null\r\n"));
    EXPECT_TRUE(loadAll().empty());
}

}  // namespace
