/*
 * Drives the target dialog as a user would: a test opens it with openFor, types, clicks or picks a
 * target, presses OK and reads what the targetChosen signal carried. Argument 0 of that signal is
 * the mode and argument 1 the target text. Dialog and spy belong to the fixture, so each test
 * starts with a new dialog and an empty record, while several openFor calls within one test share
 * both.
 */
#include "ui/Transfer.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

class TransferTest : public testing::Test {
protected:
    Transfer dialog;
    // Must stay below dialog: members are built in order, and the spy connects to it at once.
    QSignalSpy chosen{&dialog, &Transfer::targetChosen};
    // The order matters, since tests pick Bob by index 1. His number looks nothing like his name,
    // so a mix-up of the two shows.
    const Transfer::Contacts contacts{{QStringLiteral("Alice"), QStringLiteral("201")},
                                      {QStringLiteral("Bob"), QStringLiteral("sip:bob@pbx.example")}};

    void click(const QString &text)
    {
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        // FAIL leaves only this helper, so the calling test runs on after it.
        FAIL() << "no button " << text.toStdString();
    }

    void ok() { dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click(); }

    // QList::at needs a valid index, so tests assert the size of chosen before calling this.
    QString chosenTarget(int index = 0) const { return chosen.at(index).at(1).toString(); }
};

TEST_F(TransferTest, KeypadDigitsAreTheTarget)
{
    dialog.openFor(Transfer::Mode::Transfer, contacts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Call Transfer"));
    for (const char *key : {"2", "0", "0"})
        click(QString::fromLatin1(key));
    ok();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<Transfer::Mode>(), Transfer::Mode::Transfer);
    EXPECT_EQ(chosenTarget(), QStringLiteral("200"));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TransferTest, APickedContactGivesItsNumberNotItsName)
{
    dialog.openFor(Transfer::Mode::Invite, contacts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Invite to Conference"));
    dialog.targetBox()->setCurrentIndex(1);
    ok();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<Transfer::Mode>(), Transfer::Mode::Invite);
    EXPECT_EQ(chosenTarget(), QStringLiteral("sip:bob@pbx.example"));
}

// Opened for a contact of the contacts page: that entry is picked, shown by its name.
TEST_F(TransferTest, APreselectedContactIsPickedByItsNumber)
{
    dialog.openFor(Transfer::Mode::Transfer, contacts, QStringLiteral("sip:bob@pbx.example"));
    EXPECT_EQ(dialog.targetBox()->currentIndex(), 1);
    EXPECT_EQ(dialog.targetBox()->currentText(), QStringLiteral("Bob"));
    ok();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosenTarget(), QStringLiteral("sip:bob@pbx.example"));

    // A number that is no contact's stands typed in the box.
    dialog.openFor(Transfer::Mode::Transfer, contacts, QStringLiteral("777"));
    EXPECT_EQ(dialog.targetBox()->currentIndex(), -1);
    EXPECT_EQ(dialog.target(), QStringLiteral("777"));
}

TEST_F(TransferTest, WithoutTargetOkOnlyCloses)
{
    dialog.openFor(Transfer::Mode::Transfer, contacts);
    // Blanks alone count as no target, so OK closes the dialog but sends no signal.
    dialog.targetBox()->setEditText(QStringLiteral("   "));
    ok();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TransferTest, ReopeningSwitchesModeAndForgetsTheLastTarget)
{
    dialog.openFor(Transfer::Mode::Transfer, contacts);
    dialog.targetBox()->setEditText(QStringLiteral("300"));
    dialog.openFor(Transfer::Mode::Invite, contacts);
    EXPECT_EQ(dialog.mode(), Transfer::Mode::Invite);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Invite to Conference"));
    EXPECT_TRUE(dialog.target().isEmpty());
    // The second opening replaces the entries; adding to them would give 2 + 2 = 4.
    EXPECT_EQ(dialog.targetBox()->count(), 2);
}

}  // namespace
