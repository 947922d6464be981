/*
 * Drives the contacts page through its real widgets. Each test writes a settings file and a
 * contacts file, loads both, then sends keys, clicks or method calls and checks the outcome in the
 * list, in the requests kept by the fake call operations, or in the contacts file on disk.
 * openPage() has to come first in a test, because settings, store and page are empty until it
 * fills them. Question boxes and menus are looked up among the application's open windows after
 * the action that opened them.
 */
#include "ui/Contacts.h"

#include "contacts/ContactStore.h"
#include "settings/SettingsFixture.h"
#include "ui/AddDlg.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/FakeCallOperations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

class ContactsTest : public testing::Test, protected SettingsFixture {
protected:
    void TearDown() override
    {
        // The active popup belongs to the whole application, so one left open by a failed test
        // would be taken for the next test's menu.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    void openPage(const QByteArray &contactsFile, const QString &settingsText = QStringLiteral("[Settings]\r\n"))
    {
        // The order matters: load() reads the settings text from disk, and the loaded settings
        // then give the path for the contacts file. The page is built before store->load(), so the
        // list has to take in contacts that arrive after its construction.
        writeSettings(settingsText);
        settings.emplace(load());
        writeBytes(settings->paths.contactsFile, contactsFile);
        store.emplace(settings->paths.contactsFile, &settings->file());
        page.emplace(*settings, *store, QSize(300, 400));
        page->setCallOperations(&operations);
        page->list()->sortBy(ContactStore::NameColumn, Qt::AscendingOrder);
        store->load();
        page->show();
    }

    // Reads through the view's own model, so the texts come in the order shown, and rows hidden by
    // the filter are missing.
    QStringList column(int column) const
    {
        QStringList texts;
        const QAbstractItemModel *model = page->list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }

    // The row is a position in the sorted list, not in the contacts file.
    void select(int row) { page->list()->setCurrentIndex(page->list()->model()->index(row, 0)); }

    QStringList menuTexts()
    {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        // sendEvent() returns once the page has handled the event, so the menu can be found here
        // only if the page opens it without waiting for a choice. With no menu open the result is
        // an empty list.
        QApplication::sendEvent(page->list(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QStringList shown;
        if (!menu)
            return shown;
        for (const QAction *action : menu->actions())
            shown << (action->isSeparator() ? QStringLiteral("---")
                                            : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (greyed)")));
        // An open menu would stay the active popup and be found again by the next call.
        menu->close();
        return shown;
    }

    // The question box the page or the dialog opened, answered.
    static bool answer(QMessageBox::StandardButton button)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible()) {
                // No has to be the default button, so that a stray Enter does not confirm the
                // question.
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
                box->button(button)->click();
                return true;
            }
        }
        // No box was visible. Callers wrap the call in ASSERT_TRUE, so a question that was never
        // asked fails the test.
        return false;
    }

    void doubleClick(int row)
    {
        const QPoint point = page->list()->visualRect(page->list()->model()->index(row, 1)).center();
        // The item view reports a double click only for an item it has already seen pressed, so a
        // plain click goes first. Both go to the viewport, which is the widget that receives an
        // item view's mouse events.
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(page->list()->viewport(), Qt::LeftButton, {}, point);
    }

    // Reads the file rather than the store, so a check on this text also proves that the change
    // was saved.
    QString contactsText() const { return QString::fromUtf8(readBytes(settings->paths.contactsFile)); }

    // Members are destroyed in reverse order. The page goes first, then the store and the settings
    // it was built on, and the call operations it points to go last.
    FakeCallOperations operations;
    std::optional<AppSettings> settings;
    std::optional<ContactStore> store;
    std::optional<Contacts> page;
};

// The contacts are deliberately not in alphabetical order, so a list that failed to sort would
// show. Only Ana has a comment, only Carla has presence set, and only Bruno's number contains
// letters.
const QByteArray kThree = "<?xml version=\"1.0\"?>\r\n<contacts>"
                          "<contact name=\"Carla\" number=\"300\" presence=\"1\"/>"
                          "<contact name=\"Ana Lima\" number=\"100\" comment=\"boss\"/>"
                          "<contact name=\"Bruno\" number=\"sip:bruno@example.org\"/></contacts>";

TEST_F(ContactsTest, ListShowsSortedContactsAndTheFilterNarrowsIt)
{
    openPage(kThree);
    EXPECT_EQ(column(0), (QStringList{"Ana Lima", "Bruno", "Carla"}));
    EXPECT_EQ(column(1), (QStringList{"100", "sip:bruno@example.org", "300"}));
    const QAbstractItemModel *model = page->list()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QString());
    // The settings text gives no column width, so 160 is the width used without one.
    EXPECT_EQ(page->list()->header()->sectionSize(0), 160);

    page->filterBox()->setFocus();
    QTest::keyClicks(page->filterBox(), QStringLiteral("EXAMPLE"));
    EXPECT_EQ(column(0), QStringList{"Bruno"});
    QTest::keyClick(page->filterBox(), Qt::Key_Escape);
    EXPECT_EQ(page->filterBox()->text(), QString());
    EXPECT_EQ(column(0).size(), 3);
    // Escape was used up by clearing the filter; it must not also hide the page.
    EXPECT_TRUE(page->isVisible());
}

TEST_F(ContactsTest, MenuDependsOnSelectionAndRinging)
{
    openPage(kThree);
    // Without a selection the contact actions stay in the menu but are greyed, while Add, Import
    // and Export remain usable.
    EXPECT_EQ(menuTexts(), (QStringList{"Call (greyed)", "---", "Add", "Edit (greyed)", "Copy (greyed)",
                                        "Delete (greyed)", "---", "Import", "Export"}));
    // Presence is reported by the contact's key, not by its row. Number 300 is Carla, who sorts to
    // row 2, the row selected below.
    const int key = store->findByNumber(QStringLiteral("300"))->key;
    page->presenceChanged(key, ImageOnThePhone, true, QStringLiteral("Ringing"));
    select(2);
    EXPECT_EQ(menuTexts(), (QStringList{"Call Pickup", "Call", "---", "Add", "Edit", "Copy", "Delete", "---",
                                        "Import", "Export"}));
    EXPECT_EQ(column(2).at(2), QStringLiteral("Ringing"));

    // A ringing contact is picked up by its default action.
    doubleClick(2);
    // Picking up dials the number with ** in front: 300 becomes **300. The final 0 means no video.
    EXPECT_EQ(operations.requests, QStringList{"makeCall **300 0"});
}

TEST_F(ContactsTest, DefaultActionCallsOrOpensAConversation)
{
    openPage(kThree, QStringLiteral("[Settings]\r\nsingleMode=0\r\ndefaultAction=call\r\n"));
    doubleClick(0);
    EXPECT_EQ(operations.requests, QStringList{"makeCall 100 0"});

    // The page is already open, so this shows that the default action is read at the moment of the
    // double click. With none set, a conversation is requested instead of a call.
    settings->defaultAction.clear();
    QString opened;
    QObject::connect(&*page, &Contacts::openConversationRequested,
                     [&](const QString &number, const QString &name) { opened = number + u'/' + name; });
    doubleClick(1);
    EXPECT_EQ(opened, QStringLiteral("sip:bruno@example.org/Bruno"));
}

TEST_F(ContactsTest, DeleteAsksAndRemovesEveryContactWithTheNumber)
{
    // A and B share number 1, so deleting the selected A must take B along and leave just C.
    openPage("<contacts><contact name=\"A\" number=\"1\"/><contact name=\"B\" number=\"1\"/>"
             "<contact name=\"C\" number=\"2\"/></contacts>");
    select(0);
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Delete);
    ASSERT_TRUE(answer(QMessageBox::No));
    EXPECT_EQ(column(0).size(), 3);

    // Answering No left the selection alone, so the same row can be deleted without selecting it
    // again.
    page->deleteSelected();
    ASSERT_TRUE(answer(QMessageBox::Yes));
    EXPECT_EQ(column(0), QStringList{"C"});
    EXPECT_FALSE(contactsText().contains(QStringLiteral("name=\"B\"")));
}

TEST_F(ContactsTest, DialogMakesNameAndNumberUntilTheUserTypesThem)
{
    openPage(kThree);
    page->addContact();
    AddDlg *dialog = &page->contactDialog();
    ASSERT_TRUE(dialog->isVisible());
    // Which box has the keyboard decides the number: the dialog must be the active window.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClicks(dialog->edit(ContactField::Firstname), QStringLiteral("Dora"));
    QTest::keyClicks(dialog->edit(ContactField::Lastname), QStringLiteral("Reis"));
    EXPECT_EQ(dialog->edit(ContactField::Name)->text(), QStringLiteral("Dora Reis"));
    QTest::keyClicks(dialog->edit(ContactField::Mobile), QStringLiteral("0612"));
    // With no other number entered, the mobile number is taken over. Digits typed in the focused
    // phone box then replace it, giving 0311.
    EXPECT_EQ(dialog->edit(ContactField::Number)->text(), QStringLiteral("0612"));
    dialog->edit(ContactField::Phone)->setFocus();
    ASSERT_TRUE(dialog->edit(ContactField::Phone)->hasFocus());
    QTest::keyClicks(dialog->edit(ContactField::Phone), QStringLiteral("0311"));
    EXPECT_EQ(dialog->edit(ContactField::Number)->text(), QStringLiteral("0311"));

    // A name typed by the user stays.
    dialog->edit(ContactField::Name)->selectAll();
    QTest::keyClicks(dialog->edit(ContactField::Name), QStringLiteral("Dodo"));
    QTest::keyClicks(dialog->edit(ContactField::Lastname), QStringLiteral("s"));
    EXPECT_EQ(dialog->edit(ContactField::Name)->text(), QStringLiteral("Dodo"));
    dialog->presenceBox()->setChecked(true);
    dialog->accept();
    EXPECT_FALSE(dialog->isVisible());
    // One string spans several attributes, so their order in the file is checked as well as their
    // values.
    EXPECT_TRUE(contactsText().contains(QStringLiteral("name=\"Dodo\" number=\"0311\" firstname=\"Dora\" "
                                                       "lastname=\"Reiss\" phone=\"0311\" mobile=\"0612\"")));
    EXPECT_TRUE(contactsText().contains(QStringLiteral("presence=\"1\"")));
}

TEST_F(ContactsTest, DialogAsksBeforeTakingAnotherContactsNumber)
{
    openPage(kThree);
    // Editing without changing the number never asks.
    select(0);
    page->editSelected();
    // The same dialog object serves the later edits and the final add, so this pointer is taken
    // just once.
    AddDlg *dialog = &page->contactDialog();
    EXPECT_EQ(dialog->edit(ContactField::Comment)->text(), QStringLiteral("boss"));
    // The surrounding spaces have to be trimmed: the list shows "Ana L.".
    dialog->edit(ContactField::Name)->setText(QStringLiteral("  Ana L.  "));
    dialog->accept();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(column(0).first(), QStringLiteral("Ana L."));

    // Ana edited to Carla's number: asked, No keeps the dialog open.
    select(0);
    page->editSelected();
    dialog->edit(ContactField::Number)->setText(QStringLiteral("300"));
    dialog->accept();
    ASSERT_TRUE(answer(QMessageBox::No));
    EXPECT_TRUE(dialog->isVisible());
    // The earlier No is not remembered, so accepting again asks again.
    dialog->accept();
    ASSERT_TRUE(answer(QMessageBox::Yes));
    EXPECT_FALSE(dialog->isVisible());
    // Yes lets two contacts share a number: Ana's 100 becomes 300 and Carla keeps hers.
    EXPECT_EQ(column(1), (QStringList{"300", "sip:bruno@example.org", "300"}));
    EXPECT_EQ(column(0), (QStringList{"Ana L.", "Bruno", "Carla"}));

    // An empty number keeps the dialog open with the focus there.
    page->addContact();
    dialog->edit(ContactField::Name)->setText(QStringLiteral("Nobody"));
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
