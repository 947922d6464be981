// The account dialog on its own: what it shows for an account and what it
// hands on when the user saves.

#include "ui/AccountDlg.h"

#include "app/LanguagePack.h"
#include "settings/SettingsFixture.h"
#include "ui/AccountFields.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// A stored value, the entry it selects, and what that entry stores.
struct ListCase {
    const char *stored;
    int index;
    // Differs from the stored value where that is unknown: "UDP" selects entry 0, which stores an
    // empty text.
    const char *storedBack;
};

// Two empty classes, so that both lists can have a table of their own while sharing the case type.
class TransportEntry : public testing::TestWithParam<ListCase> {};
class MediaEncryptionEntry : public testing::TestWithParam<ListCase> {};

TEST_P(TransportEntry, ShowsAndStores)
{
    const QString stored = QString::fromLatin1(GetParam().stored);
    EXPECT_EQ(AccountFields::transportIndex(stored), GetParam().index);
    EXPECT_EQ(AccountFields::transportValue(GetParam().index), QLatin1String(GetParam().storedBack));
}

// The last case shows that the comparison heeds case: "UDP" is not taken for "udp" but falls back
// to entry 0.
INSTANTIATE_TEST_SUITE_P(Table, TransportEntry,
                         testing::Values(ListCase{"", 0, ""}, ListCase{"udp", 1, "udp"}, ListCase{"tcp", 2, "tcp"},
                                         ListCase{"tls", 3, "tls"}, ListCase{"UDP", 0, ""}));

TEST_P(MediaEncryptionEntry, ShowsAndStores)
{
    const QString stored = QString::fromLatin1(GetParam().stored);
    EXPECT_EQ(AccountFields::mediaEncryptionIndex(stored), GetParam().index);
    EXPECT_EQ(AccountFields::mediaEncryptionValue(GetParam().index), QLatin1String(GetParam().storedBack));
}

// Here too an unknown value, "yes", falls back to entry 0 and would be stored as empty.
INSTANTIATE_TEST_SUITE_P(Table, MediaEncryptionEntry,
                         testing::Values(ListCase{"", 0, ""}, ListCase{"optional", 1, "optional"},
                                         ListCase{"mandatory", 2, "mandatory"}, ListCase{"yes", 0, ""}));

struct NumberCase {
    const char *typed;
    // The same text can give two results, since the fields treat zero and negative numbers
    // differently.
    int registerRefresh, keepAlive;
};

class TypedNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(TypedNumber, ReadsItsLeadingDigits)
{
    const QString typed = QString::fromLatin1(GetParam().typed);
    EXPECT_EQ(AccountFields::registerRefreshFromText(typed), GetParam().registerRefresh) << GetParam().typed;
    EXPECT_EQ(AccountFields::keepAliveFromText(typed), GetParam().keepAlive) << GetParam().typed;
}

// For the refresh time, zero and less give the default of 300. For keep-alive, 0 is a value of its
// own, which empty or non-numeric text gives too, while -5 gives the default of 15. "60s" stops at
// the letter and gives 60, and a number too large for an int becomes 2147483647.
INSTANTIATE_TEST_SUITE_P(Table, TypedNumber,
                         testing::Values(NumberCase{"0", 300, 0}, NumberCase{"", 300, 0},
                                         NumberCase{"abc", 300, 0}, NumberCase{"60s", 60, 60},
                                         NumberCase{"-5", 300, 15}, NumberCase{"3600", 3600, 3600},
                                         NumberCase{"99999999999", 2147483647, 2147483647}));

class AccountDlgTest : public testing::Test, protected SettingsFixture {
protected:
    // The Portuguese test installs a language pack for the whole process. Left in place, it would
    // break later tests that compare English texts.
    void TearDown() override { LanguagePack::uninstall(); }

    template <class T = QLineEdit>
    static T *field(AccountDlg &dialog, const char *name)
    {
        // Controls are found by object name, so renaming one in the dialog breaks these tests.
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void type(AccountDlg &dialog, const char *name, const QString &text)
    {
        QLineEdit *box = field(dialog, name);
        // With the old text selected, the first key replaces it.
        box->selectAll();
        // keyClicks() with an empty text would send no key and leave the old text, so Delete
        // clears the selection.
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        else
            QTest::keyClicks(box, text);
    }

    // The record the dialog hands on when Save is pressed, if it does.
    static std::optional<Account> pressSave(AccountDlg &dialog)
    {
        // Stays empty when the dialog refuses to save, which is how a test tells the two outcomes
        // apart.
        std::optional<Account> saved;
        QObject::connect(&dialog, &AccountDlg::saveRequested,
                         [&](int, const Account &account) { saved = account; });
        QTest::mouseClick(field<QPushButton>(dialog, "save"), Qt::LeftButton);
        return saved;
    }

    static const QString kAccounts;
};

// Account 1 has no user name, account 2 has one, and account 3 also sets the lists and the
// keep-alive to values other than their defaults.
const QString AccountDlgTest::kAccounts = QStringLiteral(
    "[Settings]\r\naccountId=1\r\n"
    "[Account1]\r\nlabel=First\r\ndomain=one.example\r\n"
    "[Account2]\r\nlabel=Second\r\ndomain=two.example\r\nusername=bob\r\n"
    "[Account3]\r\nlabel=Third\r\ndomain=three.example\r\nusername=carol\r\ntransport=tls\r\n"
    "SRTP=mandatory\r\npublicAddr=203.0.113.7\r\nkeepAlive=40\r\n");

TEST_F(AccountDlgTest, LoadingAnotherAccountReplacesEveryValue)
{
    writeSettings(kAccounts);
    AppSettings settings = load();
    AccountDlg dialog(settings);
    // Needed for the checks on "remove": a child of a hidden window does not count as visible.
    dialog.show();

    // The account with the most values goes first, so that whatever load(1) fails to reset shows
    // up as a leftover.
    dialog.load(3);
    EXPECT_EQ(field(dialog, "label")->text(), QStringLiteral("Third"));
    EXPECT_EQ(field<QComboBox>(dialog, "transport")->currentText(), QStringLiteral("TLS"));
    EXPECT_EQ(field<QComboBox>(dialog, "SRTP")->currentText(), QStringLiteral("Mandatory SRTP (RTP/SAVP)"));
    EXPECT_EQ(field<QComboBox>(dialog, "publicAddr")->currentText(), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(field(dialog, "keepAlive")->text(), QStringLiteral("40"));
    EXPECT_TRUE(field<QPushButton>(dialog, "remove")->isVisible());

    dialog.load(1);
    EXPECT_EQ(field(dialog, "label")->text(), QStringLiteral("First"));
    EXPECT_EQ(field<QComboBox>(dialog, "transport")->currentText(), QStringLiteral("Auto (UDP & TCP)"));
    EXPECT_EQ(field<QComboBox>(dialog, "SRTP")->currentText(), QStringLiteral("Disabled"));
    EXPECT_EQ(field<QComboBox>(dialog, "publicAddr")->currentText(), QStringLiteral("Auto"));
    // Account 1 stores no keep-alive, so the default of 15 must replace the 40 of account 3.
    EXPECT_EQ(field(dialog, "keepAlive")->text(), QStringLiteral("15"));
    // Account 1 without a user name cannot be removed; account 2 always can.
    EXPECT_FALSE(field<QPushButton>(dialog, "remove")->isVisible());
    dialog.load(2);
    EXPECT_TRUE(field<QPushButton>(dialog, "remove")->isVisible());

    // An account that does not load is edited as a new one.
    dialog.load(7);
    // The settings hold no account 7. The index falls to -1, the same value that other tests pass
    // to load() for a new account.
    EXPECT_EQ(dialog.index(), -1);
    EXPECT_TRUE(field(dialog, "label")->text().isEmpty());
    EXPECT_EQ(field(dialog, "registerRefresh")->text(), QStringLiteral("300"));
    EXPECT_FALSE(field<QPushButton>(dialog, "remove")->isVisible());
}

TEST_F(AccountDlgTest, LocalAccountHasNoServerNorRequiredFields)
{
    AppSettings settings = load();
    AccountDlg dialog(settings);
    dialog.show();
    // Index 0 is the local account.
    dialog.load(0);
    EXPECT_EQ(field(dialog, "label")->text(), QStringLiteral("Local"));
    for (const char *name : {"server", "registerRefresh", "keepAlive"})
        EXPECT_FALSE(field(dialog, name)->isEnabled()) << name;
    for (const char *name : {"publish", "allowRewrite"})
        EXPECT_FALSE(field<QCheckBox>(dialog, name)->isEnabled()) << name;
    // Counts the visible labels that consist of a lone asterisk, the mark of a required field.
    int markers = 0;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        markers += label->text() == u"*" && label->isVisible();
    EXPECT_EQ(markers, 0);
    EXPECT_FALSE(field<QPushButton>(dialog, "remove")->isVisible());

    // An empty user name must not stop the save here, though it would for an account with a
    // server.
    type(dialog, "username", QString());
    const std::optional<Account> saved = pressSave(dialog);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->username.isEmpty());

    // The counter-check: a new SIP account shows two marks, so the zero above is not due to a
    // search that finds nothing.
    AccountDlg sipDialog(settings);
    sipDialog.show();
    sipDialog.load(-1);
    markers = 0;
    for (const QLabel *label : sipDialog.findChildren<QLabel *>())
        markers += label->text() == u"*" && label->isVisible();
    EXPECT_EQ(markers, 2);
}

TEST_F(AccountDlgTest, SaveTrimsTheTextsAndReadsTheLists)
{
    AppSettings settings = load();
    AccountDlg dialog(settings);
    dialog.show();
    dialog.load(-1);
    // The blanks around the typed texts must be gone from the saved record, including the one
    // after the password.
    type(dialog, "username", QStringLiteral(" alice "));
    type(dialog, "domain", QStringLiteral("example.org\t"));
    type(dialog, "password", QStringLiteral("secret "));
    type(dialog, "registerRefresh", QStringLiteral("0"));
    type(dialog, "keepAlive", QStringLiteral("0"));
    // By the tables above, entry 2 is "tcp" and, in the next list, entry 1 is "optional".
    field<QComboBox>(dialog, "transport")->setCurrentIndex(2);
    field<QComboBox>(dialog, "SRTP")->setCurrentIndex(1);
    // This list is editable, so a free address can be entered, and it is trimmed like the other
    // texts.
    field<QComboBox>(dialog, "publicAddr")->setEditText(QStringLiteral(" 198.51.100.4 "));
    QTest::keyClick(field<QCheckBox>(dialog, "ICE"), Qt::Key_Space);

    const std::optional<Account> saved = pressSave(dialog);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->username, QStringLiteral("alice"));
    EXPECT_EQ(saved->domain, QStringLiteral("example.org"));
    EXPECT_EQ(saved->password, QStringLiteral("secret"));
    // Both fields were given 0: the refresh time returns to 300, while keep-alive keeps the 0.
    EXPECT_EQ(saved->registerRefresh, 300);
    EXPECT_EQ(saved->keepAlive, 0);
    EXPECT_EQ(saved->transport, QStringLiteral("tcp"));
    EXPECT_EQ(saved->SRTP, QStringLiteral("optional"));
    EXPECT_EQ(saved->publicAddr, QStringLiteral("198.51.100.4"));
    EXPECT_TRUE(saved->ICE);
    EXPECT_TRUE(saved->credentialsStored);
    // A successful save also closes the dialog.
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AccountDlgTest, MissingUserNameOrDomainKeepsTheDialogOpen)
{
    AppSettings settings = load();
    AccountDlg dialog(settings);
    dialog.show();
    dialog.load(-1);
    type(dialog, "username", QStringLiteral("alice"));
    // Blanks alone count as missing, because the text is trimmed first.
    type(dialog, "domain", QStringLiteral("   "));
    EXPECT_FALSE(pressSave(dialog));
    // The message box is a child of the dialog and does not block: pressSave() has returned while
    // the box is still open.
    const QMessageBox *box = dialog.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("Please fill out all required fields. "
                                          "Ask your SIP provider how to configure the account correctly."));
    EXPECT_TRUE(dialog.isVisible());
    // What the user typed stays in place for another try.
    EXPECT_EQ(field(dialog, "username")->text(), QStringLiteral("alice"));
}

TEST_F(AccountDlgTest, DisplayPasswordUnmasksItWithTheCaretAtItsEnd)
{
    writeSettings(QStringLiteral("[Account2]\r\ndomain=two.example\r\nusername=bob\r\npassword=s3cret\r\n"));
    AppSettings settings = load();
    AccountDlg dialog(settings);
    dialog.show();
    dialog.load(2);
    QLineEdit *password = field(dialog, "password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QLabel *link = field<QLabel>(dialog, "displayPassword");
    // Emits the link's signal directly, so the test need not know where in the label the link is
    // drawn.
    emit link->linkActivated(QStringLiteral("#"));
    EXPECT_FALSE(link->isVisible());
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    // focusWidget() tells which child holds the dialog's focus even if the window system has not
    // made the window active.
    EXPECT_EQ(dialog.focusWidget(), password);
    // "s3cret" has six characters, so 6 is the position after the last one.
    EXPECT_EQ(password->cursorPosition(), 6);
}

TEST_F(AccountDlgTest, PublicAddressOfAStunServerIsKept)
{
    writeSettings(QStringLiteral("[Settings]\r\nenableSTUN=1\r\nSTUN=stun.example\r\n"
                                 "[Account1]\r\ndomain=one.example\r\nusername=al\r\npublicAddr=203.0.113.7\r\n"));
    AppSettings settings = load();
    AccountDlg dialog(settings);
    dialog.show();
    dialog.load(1);
    QComboBox *publicAddr = field<QComboBox>(dialog, "publicAddr");
    // With a STUN server in use the field is disabled and reads "Auto", although the account
    // stores an address.
    EXPECT_FALSE(publicAddr->isEnabled());
    EXPECT_EQ(publicAddr->currentText(), QStringLiteral("Auto"));
    const std::optional<Account> saved = pressSave(dialog);
    ASSERT_TRUE(saved);
    // Saving must hand back the stored address, not the "Auto" on display.
    EXPECT_EQ(saved->publicAddr, QStringLiteral("203.0.113.7"));
}

TEST_F(AccountDlgTest, CredentialsNotStoredComeFromTheActiveAccount)
{
    // Account 1 is the active one, and the file holds neither a user name nor a password for it.
    writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n[Account1]\r\ndomain=one.example\r\n"));
    AppSettings settings = load();
    // Set in memory alone, as if typed at start; the dialog must fall back to these values.
    settings.account.username = QStringLiteral("typed-at-start");
    settings.account.password = QStringLiteral("pw");
    AccountDlg dialog(settings);
    dialog.load(1);
    EXPECT_EQ(field(dialog, "username")->text(), QStringLiteral("typed-at-start"));
    EXPECT_EQ(field(dialog, "password")->text(), QStringLiteral("pw"));
}

// The Brazilian Portuguese texts are longer: every label and check box still
// shows its whole text, side by side with its field.
TEST_F(AccountDlgTest, PortugueseTextsFitTheirControls)
{
    // Set for the loading of the pack and put back right after it, so that the rest of the process
    // does not run under the Portuguese locale. The dialog is built once the pack is in place.
    qputenv("BRISAVOZ_LANG", "pt_BR.UTF-8");
    ASSERT_TRUE(loadEmbeddedPackForLocale());
    qputenv("BRISAVOZ_LANG", "en_US");
    AppSettings settings = load();
    AccountDlg dialog(settings);
    dialog.load(-1);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Conta"));
    EXPECT_EQ(field<QCheckBox>(dialog, "disableSessionTimer")->text(),
              QStringLiteral("Desativar temporizadores de sessão"));
    EXPECT_EQ(field<QComboBox>(dialog, "publicAddr")->currentText(), QStringLiteral("Automático"));
    QStringList texts;
    // Walks through the controls instead of naming them, so a label or button added later is
    // checked too.
    for (QWidget *control : dialog.findChildren<QWidget *>()) {
        if (!control->isVisible() || !(qobject_cast<QLabel *>(control) || qobject_cast<QAbstractButton *>(control)))
            continue;
        // The size hint is the width the whole text needs; a narrower control would cut it off.
        EXPECT_GE(control->width(), control->sizeHint().width()) << control->objectName().toStdString();
        // mapTo() turns the position into dialog coordinates, also for controls nested in other
        // widgets.
        EXPECT_TRUE(dialog.rect().contains(QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size())));
        if (const auto *label = qobject_cast<QLabel *>(control))
            texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Usuário")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Renovação do registro")));
    // Not resizable: its size is its layout's.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}

}  // namespace
