#include "contacts/ContactStore.h"

#include "contacts/PresenceSubscriptions.h"
#include "settings/IniFile.h"

#include "TestFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// Fields an update may overwrite when it comes from the edit dialog. Directory and Info are left
// out, so such an update does not touch them. The mask does not cut down a newly added contact,
// which keeps its directory flag and id.
constexpr ContactFields kDialogFields =
    fieldBit(ContactField::Name) | fieldBit(ContactField::Number) | fieldBit(ContactField::Firstname)
    | fieldBit(ContactField::Lastname) | fieldBit(ContactField::Phone) | fieldBit(ContactField::Mobile)
    | fieldBit(ContactField::Email) | fieldBit(ContactField::Address) | fieldBit(ContactField::City)
    | fieldBit(ContactField::State) | fieldBit(ContactField::Zip) | fieldBit(ContactField::Comment)
    | fieldBit(ContactField::Presence);

// All other fields keep their defaults. Passed with kDialogFields to an existing contact, this
// therefore also clears its email and switches presence off.
Contact contact(const QString &name, const QString &number)
{
    Contact made;
    made.name = name;
    made.number = number;
    return made;
}

// The stack's side as a list of what was asked of it.
class RecordedSubscriptions : public PresenceSubscriptions {
public:
    bool running = true;
    std::set<QString> subscribed;  // numbers

    bool isStackRunning() const override { return running; }
    // Remembers the number under the contact's key, since the contact may carry another number by
    // the time it is unsubscribed.
    int subscribe(const Contact &contact) override
    {
        subscribed.insert(contact.number);
        keys_[contact.key] = contact.number;
        return 0;
    }
    // Goes by key, not by the number passed in. An unknown key yields an empty string, and erasing
    // that changes nothing.
    void unsubscribe(const Contact &contact) override { subscribed.erase(keys_[contact.key]); }
    void unsubscribeAll() override { subscribed.clear(); }

private:
    std::map<int, QString> keys_;
};

// Each test gets its own directory, which is deleted with the fixture, so no contacts file carries
// over between tests.
class ContactStoreTest : public testing::Test {
protected:
    // Has to be declared before path, whose initializer uses it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Contacts.xml"));

    // Builds and loads a separate store on the same file each time. With a settings file given,
    // load can import contacts from its old section.
    std::unique_ptr<ContactStore> open(IniFile *legacy = nullptr)
    {
        auto store = std::make_unique<ContactStore>(path, legacy);
        store->load();
        return store;
    }

    // Names of the visible rows in their current order, so filter and sort both affect the result.
    static QStringList names(ContactStore &store)
    {
        QStringList names;
        for (int row = 0; row < store.rowCount(); ++row)
            names << store.row(row).name;
        return names;
    }
};

// Six input fields and the name and number they must produce. An empty expected number means the
// contact is refused.
struct NamingCase {
    const char *first, *last, *name, *number, *phone, *mobile;
    const char *expectedName, *expectedNumber;
};

class ContactNaming : public ContactStoreTest, public testing::WithParamInterface<NamingCase> {};

// Checks how missing values are filled: the number from mobile and then phone, the name from first
// and last name and then the number.
TEST_P(ContactNaming, NameAndNumberComeFromTheOtherFields)
{
    const NamingCase &c = GetParam();
    auto store = open();
    Contact given;
    given.firstname = QString::fromUtf8(c.first);
    given.lastname = QString::fromUtf8(c.last);
    given.name = QString::fromUtf8(c.name);
    given.number = QString::fromUtf8(c.number);
    given.phone = QString::fromUtf8(c.phone);
    given.mobile = QString::fromUtf8(c.mobile);
    const bool added = store->addOrUpdate(given, true, false, kDialogFields);
    // Without any number there is nothing to call or look up by, so the add must report false and
    // leave the list empty.
    if (QString::fromUtf8(c.expectedNumber).isEmpty()) {
        EXPECT_FALSE(added);
        EXPECT_EQ(store->rowCount(), 0);
        return;
    }
    ASSERT_EQ(store->rowCount(), 1);
    EXPECT_EQ(store->row(0).name, QString::fromUtf8(c.expectedName));
    EXPECT_EQ(store->row(0).number, QString::fromUtf8(c.expectedNumber));
}

// With phone 0311 and mobile 0612 the mobile wins and also becomes the name. Kim Kim is shortened
// to Kim, a missing first name leaves no leading space, and a given name such as Boss beats Ann
// Lee.
INSTANTIATE_TEST_SUITE_P(
    Rules, ContactNaming,
    testing::Values(NamingCase{"", "", "", "", "", "0612", "0612", "0612"},
                    NamingCase{"", "", "", "", "0311", "0612", "0612", "0612"},
                    NamingCase{"", "", "", "", "0311", "", "0311", "0311"},
                    NamingCase{"Ann", "Lee", "", "100", "", "", "Ann Lee", "100"},
                    NamingCase{"Kim", "Kim", "", "100", "", "", "Kim", "100"},
                    NamingCase{"", "Lee", "", "100", "", "", "Lee", "100"},
                    NamingCase{"Ann", "Lee", "Boss", "100", "", "", "Boss", "100"},
                    NamingCase{"Ann", "", "", "", "", "", "", ""}));

// Compares exact bytes, so attribute order, escaping and line ends all count as part of the
// format.
TEST_F(ContactStoreTest, FileHoldsEveryFieldInOrderAndReadsBackUnchanged)
{
    auto store = open();
    // Name and comment together hold all the characters XML treats specially, plus one outside
    // ASCII.
    Contact full = contact(QStringLiteral("Tom & \"Jerry\" <co>"), QStringLiteral("sip:tj@example.org"));
    full.firstname = QStringLiteral("Tom");
    full.comment = QStringLiteral("it's <fine> & 'ok'\u00e9");
    full.id = QStringLiteral("x1");
    full.presence = true;
    full.directory = true;
    store->addOrUpdate(full, true, false, kDialogFields);

    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\"?>\r\n<contacts>")) << bytes.constData();
    // Ampersand, double quote and less-than are escaped, while greater-than and apostrophe stay as
    // they are. The accented letter is written as its two UTF-8 bytes, and empty fields still get
    // an attribute.
    EXPECT_TRUE(bytes.contains(
        "<contact name=\"Tom &amp; &quot;Jerry&quot; &lt;co>\" number=\"sip:tj@example.org\" firstname=\"Tom\" "
        "lastname=\"\" phone=\"\" mobile=\"\" email=\"\" address=\"\" city=\"\" state=\"\" zip=\"\" "
        "comment=\"it's &lt;fine> &amp; 'ok'\xc3\xa9\" id=\"x1\" presence=\"1\" directory=\"1\" />"))
        << bytes.constData();

    // A fresh store has to undo the escaping, which the first store's memory could not show.
    auto reread = open();
    ASSERT_EQ(reread->rowCount(), 1);
    const Contact &back = reread->row(0);
    EXPECT_EQ(back.name, full.name);
    EXPECT_EQ(back.comment, full.comment);
    EXPECT_TRUE(back.presence);
    EXPECT_TRUE(back.directory);
}

// A file that cannot be read may still hold contacts worth rescuing, so loading must not replace
// it with an empty list.
TEST_F(ContactStoreTest, UnusableFilesGiveAnEmptyListAndStayUntouched)
{
    // In turn: a byte that is not valid UTF-8, a contact tag that is not closed, and a wrong root
    // element.
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?>\r\n<contacts><contact name=\"\xff\" number=\"1\"/></contacts>",
        "<contacts><contact name=\"A\" number=\"1\"></contacts>",
        "<people><contact name=\"A\" number=\"1\"/></people>",
    };
    for (const QByteArray &bytes : cases) {
        writeBytes(path, bytes);
        auto store = open();
        EXPECT_EQ(store->rowCount(), 0) << bytes.constData();
        EXPECT_EQ(readBytes(path), bytes);
    }
}

// Reading is looser than editing: two contacts with number 1 both stay, whereas adding the second
// through addOrUpdate would update the first.
TEST_F(ContactStoreTest, ReadingSkipsContactsWithoutNumberAndKeepsDuplicates)
{
    writeBytes(path, "<contacts><contact name=\"A\" number=\"1\" presence=\"true\"/><contact name=\"B\"/>"
                     "<contact name=\"C\" number=\"1\" directory=\"1\"/></contacts>");
    auto store = open();
    ASSERT_EQ(store->rowCount(), 2);
    // Each contact read goes to the top.
    EXPECT_EQ(names(*store), (QStringList{"C", "A"}));
    // A is in row 1. Its flag says true, which does not count as set; C's 1 does.
    EXPECT_FALSE(store->row(1).presence);
    EXPECT_TRUE(store->row(0).directory);
    EXPECT_EQ(store->row(0).presenceImage, ImageNotSubscribed);
}

// Old entries are number;name;presence;directory under a running index. Entry 1 has just a number,
// which becomes its name. Reading stops at the first gap, so 4 is not imported because 3 is
// missing.
TEST_F(ContactStoreTest, OldSettingsSectionIsImportedOnceAndRemoved)
{
    const QString settingsPath = dir.filePath(QStringLiteral("settings.ini"));
    writeBytes(settingsPath, utf16File(QStringLiteral("[Settings]\r\naccountId=0\r\n[Contacts]\r\n0=100;Ann;1;0\r\n"
                                                      "1=200\r\n2=300;Bob;0;1\r\n4=500;Gone\r\n")));
    IniFile settings(settingsPath);
    settings.open();
    auto store = open(&settings);

    // Sorting makes the check independent of the order in which the import placed the rows.
    store->sort(ContactStore::NumberColumn, Qt::AscendingOrder);
    ASSERT_EQ(store->rowCount(), 3);
    EXPECT_EQ(names(*store), (QStringList{"Ann", "200", "Bob"}));
    EXPECT_TRUE(store->row(0).presence);
    EXPECT_TRUE(store->row(2).directory);
    EXPECT_TRUE(readBytes(path).contains("number=\"300\""));
    // The section has to go after the import, or its contacts could be imported again. The other
    // settings must survive the removal.
    EXPECT_FALSE(readUtf16File(settingsPath).contains(QStringLiteral("[Contacts]")));
    EXPECT_TRUE(readUtf16File(settingsPath).contains(QStringLiteral("accountId=0")));
}

// In contrast to an unreadable file, a missing one is created at once, with an empty root element.
TEST_F(ContactStoreTest, NoFileAndNoOldSectionWritesAnEmptyFile)
{
    auto store = open();
    EXPECT_EQ(store->rowCount(), 0);
    EXPECT_EQ(readBytes(path), QByteArray("<?xml version=\"1.0\"?>\r\n<contacts />\n"));
}

// The return value tells whether something changed. The last argument is the number the contact
// had before the edit; a lookup by the new number 200 would find Bob and overwrite him.
TEST_F(ContactStoreTest, EditingFollowsThePreviousNumber)
{
    auto store = open();
    store->addOrUpdate(contact("Ann", "100"), true, false, kDialogFields);
    store->addOrUpdate(contact("Bob", "200"), true, false, kDialogFields);

    // Same number again: the contact is updated, not added.
    EXPECT_TRUE(store->addOrUpdate(contact("Ann Lee", "100"), true, false, kDialogFields));
    // Identical data is no change, so the result is false.
    EXPECT_FALSE(store->addOrUpdate(contact("Ann Lee", "100"), true, false, kDialogFields));
    EXPECT_EQ(store->rowCount(), 2);

    // Ann edited to Bob's number: Ann's row changes, Bob stays.
    EXPECT_TRUE(store->addOrUpdate(contact("Ann Lee", "200"), true, false, kDialogFields, QStringLiteral("100")));
    auto reread = open();
    reread->sort(ContactStore::NameColumn, Qt::AscendingOrder);
    // Both now have number 200: an edit may create a duplicate, and the two rows are not merged.
    EXPECT_EQ(names(*reread), (QStringList{"Ann Lee", "Bob"}));
    EXPECT_EQ(reread->row(0).number, QStringLiteral("200"));
    EXPECT_EQ(reread->findByNumber(QStringLiteral("100")), nullptr);
}

// The mask protects what the user entered: with Name and Info given, the email stays and the
// incoming directory flag is ignored.
TEST_F(ContactStoreTest, UpdateCopiesOnlyTheGivenFields)
{
    auto store = open();
    Contact mine = contact("Ann", "100");
    mine.email = QStringLiteral("ann@example.org");
    store->addOrUpdate(mine, true, false, kDialogFields);

    Contact fromDirectory = contact("Ann Directory", "100");
    fromDirectory.directory = true;
    fromDirectory.info = QStringLiteral("Sales");
    EXPECT_TRUE(store->addOrUpdate(fromDirectory, false, false,
                                   fieldBit(ContactField::Name) | fieldBit(ContactField::Info)));
    ASSERT_EQ(store->rowCount(), 1);
    EXPECT_EQ(store->row(0).name, QStringLiteral("Ann Directory"));
    EXPECT_EQ(store->row(0).email, QStringLiteral("ann@example.org"));
    EXPECT_FALSE(store->row(0).directory);
    EXPECT_EQ(store->row(0).info, QStringLiteral("Sales"));
    // The shown text alone is no change.
    fromDirectory.info = QStringLiteral("Support");
    // Info is not among the attributes in the file, so a new text is shown but reported as no
    // change.
    EXPECT_FALSE(store->addOrUpdate(fromDirectory, false, false,
                                    fieldBit(ContactField::Name) | fieldBit(ContactField::Info)));
    EXPECT_EQ(store->row(0).info, QStringLiteral("Support"));
}

// The duplicates are written to the file by hand, because adding number 1 twice would update one
// contact.
TEST_F(ContactStoreTest, DeletingANumberRemovesEveryContactWithIt)
{
    writeBytes(path, "<contacts><contact name=\"A\" number=\"1\"/><contact name=\"B\" number=\"1\"/>"
                     "<contact name=\"C\" number=\"2\"/></contacts>");
    auto store = open();
    EXPECT_TRUE(store->removeNumbers({QStringLiteral("1")}));
    EXPECT_EQ(names(*store), QStringList{"C"});
    // Checks that the deletion reached the disk. Asking for a number nobody has then returns
    // false.
    EXPECT_EQ(names(*open()), QStringList{"C"});
    EXPECT_FALSE(store->removeNumbers({QStringLiteral("9")}));
}

// Filtering ignores case and looks in names and numbers: AN finds Ann, and 10 finds both 100 and
// 2100.
TEST_F(ContactStoreTest, FilterShowsMatchesAndOperationsOnAllContactsEmptyIt)
{
    auto store = open();
    store->addOrUpdate(contact("Ann", "100"), true, false, kDialogFields);
    store->addOrUpdate(contact("Bob", "2100"), true, false, kDialogFields);
    store->addOrUpdate(contact("Carl", "300"), true, false, kDialogFields);
    store->sort(ContactStore::NameColumn, Qt::AscendingOrder);

    store->setFilter(QStringLiteral("AN"));
    EXPECT_EQ(names(*store), QStringList{"Ann"});
    store->setFilter(QStringLiteral("10"));
    EXPECT_EQ(names(*store), (QStringList{"Ann", "Bob"}));

    // Connected after the filters above were set, so it counts just the resets made by the store
    // itself.
    QSignalSpy reset(store.get(), &ContactStore::filterReset);
    // Two of the three contacts are visible here. Saving has to empty the filter first and write
    // all three, or Carl would be lost from the file.
    store->save();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(store->filter().isEmpty());
    EXPECT_EQ(store->rowCount(), 3);
    EXPECT_EQ(open()->rowCount(), 3);

    store->setFilter(QStringLiteral("carl"));
    // Ann is hidden by carl, so the lookup empties the filter to reach her, which gives the second
    // signal.
    EXPECT_NE(store->findByNumber(QStringLiteral("100")), nullptr);
    EXPECT_EQ(reset.count(), 2);
}

// The file is replaced behind the store's back. Its memory holds Ann alone, so finding Zed and Zoe
// proves that it read the file again.
TEST_F(ContactStoreTest, FilterChangeRereadsAFileChangedOnDisk)
{
    auto store = open();
    store->addOrUpdate(contact("Ann", "100"), true, false, kDialogFields);
    writeBytes(path, "<contacts><contact name=\"Zed\" number=\"9\"/><contact name=\"Ann\" number=\"100\"/>"
                     "<contact name=\"Zoe\" number=\"99\"/></contacts>");
    store->setFilter(QStringLiteral("z"));
    EXPECT_EQ(store->rowCount(), 2);
}

// The caller arrives as a full URI while contacts hold short numbers. Each number is passed
// through the given function and the results are compared; 300 matches nobody and gives an empty
// name.
TEST_F(ContactStoreTest, NameByUriComparesTheNumbersAsCalled)
{
    auto store = open();
    store->setNumberToUri([](const QString &number) { return QStringLiteral("<sip:%1@pbx>").arg(number); });
    store->addOrUpdate(contact("Ann", "100"), true, false, kDialogFields);
    store->addOrUpdate(contact("Bob", "200"), true, false, kDialogFields);
    EXPECT_EQ(store->findNameByUri(QStringLiteral("<sip:200@pbx>")), QStringLiteral("Bob"));
    EXPECT_EQ(store->findNameByUri(QStringLiteral("<sip:300@pbx>")), QString());
}

TEST_F(ContactStoreTest, SubscriptionsFollowThePresenceFlag)
{
    // Declared before the store, so it outlives the store that keeps a pointer to it.
    RecordedSubscriptions stack;
    auto store = open();
    store->setSubscriptions(&stack);
    Contact watched = contact("Ann", "100");
    watched.presence = true;
    store->addOrUpdate(watched, true, false, kDialogFields);
    store->addOrUpdate(contact("Bob", "200"), true, false, kDialogFields);
    EXPECT_TRUE(stack.subscribed.empty());  // not registered yet

    // From here on subscriptions are active and each edit is passed to the stack. Bob has no
    // presence flag yet and is left out.
    store->subscribeAll();
    EXPECT_EQ(stack.subscribed, std::set<QString>{"100"});

    Contact turnedOn = contact("Bob", "200");
    turnedOn.presence = true;
    store->addOrUpdate(turnedOn, true, false, kDialogFields);
    EXPECT_EQ(stack.subscribed, (std::set<QString>{"100", "200"}));
    // This contact has presence off, and the mask includes Presence, so the update ends Ann's
    // subscription.
    store->addOrUpdate(contact("Ann", "100"), true, false, kDialogFields);
    EXPECT_EQ(stack.subscribed, std::set<QString>{"200"});

    // Reports name a contact by its key, which stays the same when the rows are filtered or
    // sorted.
    const int key = store->findByNumber(QStringLiteral("200"))->key;
    EXPECT_TRUE(store->applyPresence(key, ImageOnThePhone, true, QStringLiteral("Ringing")));
    // A filter change keeps the subscribed contact and what it reported.
    store->setFilter(QStringLiteral("bo"));
    ASSERT_EQ(store->rowCount(), 1);
    // Image and text are not stored in the file, so a rebuild of the list has to carry them over
    // from memory.
    EXPECT_EQ(store->row(0).presenceImage, ImageOnThePhone);
    EXPECT_EQ(store->row(0).info, QStringLiteral("Ringing"));

    // Deleting a contact must end its subscription, or the stack would keep reporting on a key no
    // row has.
    store->removeNumbers({QStringLiteral("200")});
    EXPECT_TRUE(stack.subscribed.empty());

    // Adds Bob again with presence on, so that unsubscribeAll has something to end. Afterwards his
    // image must not keep showing an old state.
    store->addOrUpdate(turnedOn, true, false, kDialogFields);
    store->unsubscribeAll();
    EXPECT_TRUE(stack.subscribed.empty());
    EXPECT_FALSE(store->subscriptionsActive());
    EXPECT_EQ(store->findByNumber(QStringLiteral("200"))->presenceImage, ImageNotSubscribed);
}

// A question mark stands for no text. It is shown while nothing better is known, but does not
// replace Lunch; the image still changes to unknown.
TEST_F(ContactStoreTest, PresenceTextKeepsAKnownNoteOverAQuestionMark)
{
    auto store = open();
    store->addOrUpdate(contact("Ann", "100"), true, false, kDialogFields);
    const int key = store->row(0).key;
    store->applyPresence(key, ImageUnknown, false, QStringLiteral("?"));
    EXPECT_EQ(store->row(0).info, QStringLiteral("?"));
    store->applyPresence(key, ImageOnline, false, QStringLiteral("Lunch"));
    store->applyPresence(key, ImageUnknown, false, QStringLiteral("?"));
    EXPECT_EQ(store->row(0).info, QStringLiteral("Lunch"));
    EXPECT_EQ(store->row(0).presenceImage, ImageUnknown);
}

// The third argument of applyPresence marks a contact as ringing. blinkStep switches between image
// and blank and returns true while there is something to blink, so its caller knows when to stop.
TEST_F(ContactStoreTest, RingingContactsBlinkUntilTheyStop)
{
    auto store = open();
    store->addOrUpdate(contact("Ann", "100"), true, false, kDialogFields);
    const int key = store->row(0).key;
    store->applyPresence(key, ImageOnThePhone, true, QStringLiteral("Ringing"));
    std::vector<int> shown;
    // The first step shows the image and the second the blank, so a contact that starts to ring
    // does not vanish at once.
    for (int step = 0; step < 3; ++step) {
        EXPECT_TRUE(store->blinkStep());
        shown.push_back(store->shownImage(store->row(0)));
    }
    EXPECT_EQ(shown, (std::vector<int>{ImageOnThePhone, ImageBlank, ImageOnThePhone}));
    store->applyPresence(key, ImageBusy, false, QStringLiteral("Busy"));
    EXPECT_FALSE(store->blinkStep());
    // The real image must show again once ringing ends, whichever half of the blink was last.
    EXPECT_EQ(store->shownImage(store->row(0)), ImageBusy);
}

// Between begin and end, each contact updated counts as seen. The end removes directory contacts
// that were not, here Dropped, and returns how many went.
TEST_F(ContactStoreTest, DirectoryMergeRemovesOnlyDirectoryContactsItDidNotSee)
{
    auto store = open();
    store->addOrUpdate(contact("Mine", "1"), true, false, kDialogFields);
    Contact listed = contact("Listed", "2");
    listed.directory = true;
    Contact dropped = contact("Dropped", "3");
    dropped.directory = true;
    store->addOrUpdate(listed, true, false, kDialogFields);
    store->addOrUpdate(dropped, true, false, kDialogFields);

    // Two signals are expected: the filter is switched off for the merge and on again after it.
    QSignalSpy enabled(store.get(), &ContactStore::filterEnabledChanged);
    store->beginDirectoryMerge();
    EXPECT_FALSE(store->filterEnabled());
    store->addOrUpdate(contact("Listed", "2"), false, false, fieldBit(ContactField::Name));
    // Mine is the user's own contact. The directory may rename it, but the mask holds Name alone,
    // so it does not become a directory contact that a later merge could remove.
    store->addOrUpdate(contact("Mine too", "1"), false, false, fieldBit(ContactField::Name));
    EXPECT_EQ(store->endDirectoryMerge(), 1);
    EXPECT_TRUE(store->filterEnabled());
    EXPECT_EQ(enabled.count(), 2);
    store->sort(ContactStore::NumberColumn, Qt::AscendingOrder);
    EXPECT_EQ(names(*store), (QStringList{"Mine too", "Listed"}));
    EXPECT_FALSE(store->row(0).directory);
}

}  // namespace
