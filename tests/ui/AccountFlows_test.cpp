// The account flows as a user runs them from the main window: the account
// dialog adds, edits and removes accounts, the main menu activates them,
// and the registrar sees the result.

#include "ui/CmainDlg.h"

#include "app/LanguagePack.h"
#include "engine/EngineController.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/Kamailio.h"
#include "ui/AccountDlg.h"
#include "ui/CIconButton.h"
#include "ui/Dialer.h"
#include "ui/StatusBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

// The tests build a CmainDlg on this settings object, and the window works on that same object,
// not on a copy: the removal test reads the new accountId back from it. So load or change the
// settings before the window is built.
class AccountFlowsTest : public testing::Test, protected SettingsFixture {
protected:
    QTemporaryDir home;
    AppSettings settings;
    // Its own domain: with 127.0.0.1 the server would take every port of it for itself.
    Kamailio server{QStringLiteral("example.test")};

    void SetUp() override
    {
        // The library must leave the user's own folders alone.
        qputenv("HOME", home.path().toUtf8());
        settings = load();
        // A port free for both TCP and UDP keeps the test from colliding with another SIP program
        // on the machine.
        settings.sourcePort = freeTcpUdpPort();
        // The server knows only these two users. The removal test also has a carol, which works
        // because it never starts the engine.
        server.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
        server.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test at once, perhaps with the main menu still open. A popup
        // takes the input of the whole application, so it must not last into the next test.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    // Loads the settings file written by the test, as a start of the program does.
    void reload(const QString &text)
    {
        writeSettings(text);
        // This replaces the whole object, so the port chosen in SetUp is lost and has to be chosen
        // again.
        settings = load();
        settings.sourcePort = freeTcpUdpPort();
    }

    QString accountSection(int n, const QString &user, const QString &password, const QString &extra = {}) const
    {
        // The first arg() fills both %1, the second fills the other four in one pass, so a percent
        // sign in a password is not taken for a placeholder. For account 2 of bob this gives
        // [Account2], label=acc2 and username=bob. The extra text comes last and must bring its
        // own line ends.
        return QStringLiteral("[Account%1]\r\nlabel=acc%1\r\nserver=%2\r\ndomain=example.test\r\nusername=%3\r\n"
                              "password=%4\r\n%5")
            .arg(n)
            .arg(server.address(), user, password, extra);
    }

    // Reads the disk again on each call, so a check sees what the program has saved by then, not
    // what it holds in memory.
    QString fileText() const { return readUtf16File(settingsPath()); }

    static QLineEdit *box(AccountDlg *dialog, const char *name)
    {
        // Looks the box up by its object name, so a box renamed in the dialog has to be renamed in
        // the tests too.
        return dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    static void type(AccountDlg *dialog, const char *name, const QString &text)
    {
        // Selecting first makes the keys replace the old text. Otherwise "secret" typed behind a
        // kept "wrong" would give "wrongsecret".
        box(dialog, name)->selectAll();
        QTest::keyClicks(box(dialog, name), text);
    }
    static void press(AccountDlg *dialog, const char *name)
    {
        // Saving or removing can close the dialog, so the tests ask the window for accountDialog()
        // again instead of using the old pointer.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    bool waitForStatus(CmainDlg &window, const QString &text)
    {
        // Keeps the event loop running while it waits, up to ten seconds, so the engine's results
        // can reach the window. The text has to match in full.
        return QTest::qWaitFor([&] { return window.statusBar()->statusText() == text; }, 10000);
    }
    bool waitForRegistration(const QString &user)
    {
        // Searches the whole log since the server started, so it proves a new registration only
        // for a user who has not registered before in the same test.
        return QTest::qWaitFor(
            [&] { return server.log().contains(QStringLiteral("registering sip:%1@example.test").arg(user)); },
            10000);
    }
};

TEST_F(AccountFlowsTest, FirstRunAddsAnAccountAndAWrongPasswordAsksAgain)
{
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    CmainDlg window(settings, {});
    window.startEngine();
    ASSERT_TRUE(window.engineStarted());
    AccountDlg *dialog = window.accountDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // -1 stands for an account that is not in the file yet; saved accounts count from 1.
    EXPECT_EQ(dialog->index(), -1);

    type(dialog, "server", server.address());
    type(dialog, "username", QStringLiteral("alice"));
    type(dialog, "domain", QStringLiteral("example.test"));
    // The space at the end is deliberate: the box is expected to come back with "wrong", five
    // characters, and the cursor behind them.
    type(dialog, "password", QStringLiteral("wrong "));
    press(dialog, "save");
    EXPECT_EQ(window.accountDialog(), nullptr);
    // The first account saved also becomes the active one, without a further step by the user.
    EXPECT_TRUE(fileText().contains(QStringLiteral("accountId=1\r\n")));
    // Boxes left empty are still written, as keys without a value, and the order of the keys is
    // part of the check.
    EXPECT_TRUE(fileText().contains(QStringLiteral("[Account1]\r\nlabel=\r\nserver=%1\r\nproxy=\r\n"
                                                   "domain=example.test\r\nusername=alice\r\n")
                                        .arg(server.address())));

    // The refusal has to come from the registrar, and the dialog must already be open again when
    // this text shows.
    ASSERT_TRUE(waitForStatus(window, QStringLiteral("Incorrect Password"))) << server.log().toStdString();
    dialog = window.accountDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog now edits the saved account, so the next save has to replace account 1. The
    // missing [Account2] at the end confirms it.
    EXPECT_EQ(dialog->index(), 1);
    QLineEdit *password = box(dialog, "password");
    EXPECT_EQ(dialog->focusWidget(), password);
    EXPECT_EQ(password->text(), QStringLiteral("wrong"));
    EXPECT_EQ(password->cursorPosition(), 5);

    type(dialog, "password", QStringLiteral("secret"));
    press(dialog, "save");
    ASSERT_TRUE(waitForStatus(window, QStringLiteral("Online"))) << server.log().toStdString();
    EXPECT_TRUE(waitForRegistration(QStringLiteral("alice")));
    // With an empty label the status bar falls back to user and domain; the accounts with a label
    // show that instead.
    EXPECT_EQ(window.statusBar()->accountText(), QStringLiteral("alice@example.test"));
    EXPECT_EQ(window.accountDialog(), nullptr);
    EXPECT_FALSE(fileText().contains(QStringLiteral("[Account2]")));
}

TEST_F(AccountFlowsTest, EditingTheActiveAccountRegistersItAgain)
{
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    reload(QStringLiteral("[Settings]\r\naccountId=1\r\n")
           + accountSection(1, QStringLiteral("alice"), QStringLiteral("secret")));
    CmainDlg window(settings, {});
    window.startEngine();
    ASSERT_TRUE(window.engineStarted());
    // Alice has to be registered first, so that bob's registration below can only come from the
    // edit.
    ASSERT_TRUE(waitForStatus(window, QStringLiteral("Online"))) << server.log().toStdString();
    EXPECT_EQ(window.accountDialog(), nullptr);

    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);  // Edit Account
    AccountDlg *dialog = window.accountDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(box(dialog, "username")->text(), QStringLiteral("alice"));
    type(dialog, "username", QStringLiteral("bob"));
    type(dialog, "password", QStringLiteral("pw"));
    type(dialog, "voicemailNumber", QStringLiteral("*97"));
    press(dialog, "save");

    // The registrar's log is asked before the status, because "Online" could still be alice's.
    EXPECT_TRUE(waitForRegistration(QStringLiteral("bob"))) << server.log().toStdString();
    EXPECT_TRUE(waitForStatus(window, QStringLiteral("Online")));
    EXPECT_TRUE(fileText().contains(QStringLiteral("username=bob\r\n")));
    EXPECT_FALSE(fileText().contains(QStringLiteral("[Account2]")));
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false
    // whenever its window is not shown.
    EXPECT_FALSE(window.dialer()->findChild<QWidget *>(QStringLiteral("voicemail"))->isHidden());
}

TEST_F(AccountFlowsTest, RemovingTheMiddleOfThreeKeepsTheActiveOne)
{
    // The active account is the last of three, so removing the second must both move its section
    // and lower accountId from 3 to 2.
    reload(QStringLiteral("[Settings]\r\naccountId=3\r\n")
           + accountSection(1, QStringLiteral("alice"), QStringLiteral("secret"))
           + accountSection(2, QStringLiteral("bob"), QStringLiteral("pw"))
           + accountSection(3, QStringLiteral("carol"), QStringLiteral("pw3"), QStringLiteral("kept=yes\r\n")));
    CmainDlg window(settings, {});
    window.openAccountDialog(2);
    AccountDlg *dialog = window.accountDialog();
    ASSERT_NE(dialog, nullptr);
    press(dialog, "remove");
    // The click on Remove returns with the question still open, so the box must not block in a
    // nested exec(); otherwise the test could not go on to answer it.
    auto *question = dialog->findChild<QMessageBox *>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Are you sure you want to remove?"));
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);

    EXPECT_EQ(window.accountDialog(), nullptr);
    const QString text = fileText();
    EXPECT_TRUE(text.contains(QStringLiteral("accountId=2\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Account1]\r\nlabel=acc1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Account2]\r\nlabel=acc3\r\n")));
    // The extra line of carol's section has to move along when Account3 becomes Account2.
    EXPECT_TRUE(text.contains(QStringLiteral("kept=yes")));
    EXPECT_FALSE(text.contains(QStringLiteral("[Account3]")));
    EXPECT_FALSE(text.contains(QStringLiteral("username=bob")));
    // The settings in memory must follow the renumbering as well, or a later save would write the
    // old number back.
    EXPECT_EQ(settings.accountId, 2);
    EXPECT_EQ(settings.account.username, QStringLiteral("carol"));
    EXPECT_EQ(window.statusBar()->accountText(), QStringLiteral("acc3"));
}

TEST_F(AccountFlowsTest, MakeActiveShowsTheNewAccountOnTheDialer)
{
    reload(QStringLiteral("[Settings]\r\naccountId=1\r\n")
           + accountSection(1, QStringLiteral("alice"), QStringLiteral("secret"))
           + accountSection(2, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("voicemailNumber=*97\r\n")));
    CmainDlg window(settings, {});
    // Account 1 has no voicemail number, so the button starts hidden. The same widget is checked
    // again after the switch.
    QWidget *voicemail = window.dialer()->findChild<QWidget *>(QStringLiteral("voicemail"));
    EXPECT_TRUE(voicemail->isHidden());

    QTest::mouseClick(window.menuButton(), Qt::LeftButton);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction *second = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == u"acc2")
            second = action;
    ASSERT_NE(second, nullptr);
    // Clicks where the entry is drawn, so the menu's own mouse handling is tested along with the
    // action.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());

    EXPECT_FALSE(voicemail->isHidden());
    EXPECT_EQ(window.statusBar()->accountText(), QStringLiteral("acc2"));
    EXPECT_TRUE(fileText().contains(QStringLiteral("accountId=2\r\n")));
}

// At start the dialog invites to add or complete an account, unless the
// phone is to stay quiet or works with the local account alone.
TEST_F(AccountFlowsTest, StartOpensTheDialogForAMissingAccountOrUserName)
{
    struct Case {
        const char *settings;
        // Without a value no dialog may open. That differs from -1, which is an open dialog for a
        // new account.
        std::optional<int> dialogIndex;
    };
    // Either silent or the local account is enough to keep the dialog away when there is no
    // account. An account without a user name opens it on that account, 1, unless silent is set.
    const Case cases[] = {
        {"[Settings]\r\nsilent=1\r\n", std::nullopt},
        {"[Settings]\r\nenableLocalAccount=1\r\n", std::nullopt},
        {"[Settings]\r\naccountId=1\r\n[Account1]\r\ndomain=example.test\r\n", 1},
        {"[Settings]\r\naccountId=1\r\nsilent=1\r\n[Account1]\r\ndomain=example.test\r\n", std::nullopt},
    };
    for (const Case &c : cases) {
        reload(QString::fromLatin1(c.settings));
        // Built anew for each case and destroyed at the end of the round, so no dialog is left
        // over from the case before.
        CmainDlg window(settings, {});
        window.startEngine();
        ASSERT_TRUE(window.engineStarted());
        AccountDlg *dialog = window.accountDialog();
        EXPECT_EQ(dialog ? std::optional<int>(dialog->index()) : std::nullopt, c.dialogIndex) << c.settings;
    }
}

}  // namespace
