/*
 * Exercises how accounts are kept as numbered sections of the settings file, and how loading the
 * settings picks the active one and rewrites older layouts. A typical test writes a file text,
 * loads it through the fixture, works through an AccountStore over the same file object, and
 * checks the loaded values or the text on disk. Tests that inspect the text after a store change
 * call settings.file().save() first, whereas the migrations show in the file straight after
 * load().
 */
#include "settings/AccountStore.h"

#include "settings/SettingsFixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

class AccountStoreTest : public testing::Test, protected SettingsFixture {
protected:
    // Lets a test make and read stored passwords apart from the object the settings hold. The two
    // agree only while the settings use the default key string.
    const PasswordProtection protection{PasswordProtection::defaultKeyString};

    // Builds a section whose values carry its number: accountSection(2, "b") gives label acc2,
    // domain b and username u2, so a test can tell after renumbering which account ended up where.
    // The extra text is appended as it is and must bring its own line ends.
    static QString accountSection(int n, const QString &domain, const QString &extra = {})
    {
        // The number goes in first and replaces both %1 markers. The two-string form then fills %2
        // and %3 in one pass, so a percent sign in the domain is not taken for a marker.
        return QStringLiteral("[Account%1]\r\nlabel=acc%1\r\ndomain=%2\r\nusername=u%1\r\n%3")
            .arg(n).arg(domain, extra);
    }

    QString fileText() const { return readUtf16File(settingsPath()); }
};

TEST_F(AccountStoreTest, SaveAndLoadRoundTripWithProtectedPassword)
{
    AppSettings settings = load();
    AccountStore store(settings.file(), settings.passwordProtection());
    Account account;
    account.label = QStringLiteral("Office");
    account.domain = QStringLiteral("pbx.example");
    account.username = QStringLiteral("1001");
    account.password = QStringLiteral("pässwörd");
    // Without this flag the user name and password would be saved empty, as the next test shows.
    account.credentialsStored = true;
    account.transport = QStringLiteral("tls");
    account.publish = true;
    // The file holds no account yet, so the first free number is 1, the one loaded back below.
    store.save(store.firstFreeNumber(), account);
    settings.file().save();

    EXPECT_FALSE(fileText().contains(QStringLiteral("pässwörd")));
    // The password is stored as whole blocks of 8 bytes, 16 lower-case hex digits each.
    EXPECT_TRUE(fileText().contains(QRegularExpression(QStringLiteral("password=([0-9a-f]{16})+\r\n"))));
    // Fixes the order of the keys, and that empty values are written out instead of being left
    // out.
    EXPECT_TRUE(fileText().contains(QStringLiteral(
        "[Account1]\r\nlabel=Office\r\nserver=\r\nproxy=\r\ndomain=pbx.example\r\nusername=1001\r\n")));

    Account loaded;
    EXPECT_TRUE(store.load(1, loaded));
    EXPECT_EQ(loaded, account);
}

TEST_F(AccountStoreTest, AccountWithoutStoredCredentialsSavesThemEmpty)
{
    AppSettings settings = load();
    AccountStore store(settings.file(), settings.passwordProtection());
    Account account;
    account.domain = QStringLiteral("d");
    account.username = QStringLiteral("user");
    account.password = QStringLiteral("secret");
    store.save(1, account);
    // Loads into the same object, which still holds the name and password, so the empty results
    // also show that load overwrites old values.
    EXPECT_TRUE(store.load(1, account));
    EXPECT_TRUE(account.username.isEmpty());
    EXPECT_TRUE(account.password.isEmpty());
    EXPECT_FALSE(account.credentialsStored);
}

TEST_F(AccountStoreTest, ValueRulesOnLoad)
{
    struct Case {
        const char *refresh, *keepAlive;
        int expectedRefresh, expectedKeepAlive;
    };
    // An empty or zero registerRefresh reads as 300 and a small one is raised to 10, so 5 becomes
    // 10. An empty or negative keepAlive reads as 15, but a small one is not raised: 1 stays 1.
    const Case cases[] = {{"", "", 300, 15}, {"0", "-5", 300, 15}, {"5", "1", 10, 1},
                          {"10", "30", 10, 30}, {"3600", "15", 3600, 15}};
    for (const Case &c : cases) {
        writeSettings(accountSection(1, QStringLiteral("d"),
                                     QStringLiteral("registerRefresh=%1\r\nkeepAlive=%2\r\n")
                                         .arg(QLatin1String(c.refresh), QLatin1String(c.keepAlive))));
        AppSettings settings = load();
        Account account;
        AccountStore(settings.file(), settings.passwordProtection()).load(1, account);
        EXPECT_EQ(account.registerRefresh, c.expectedRefresh) << c.refresh;
        EXPECT_EQ(account.keepAlive, c.expectedKeepAlive) << c.keepAlive;
    }
}

TEST_F(AccountStoreTest, LocalAccountDefaults)
{
    const AppSettings settings = load();
    EXPECT_EQ(settings.localAccount.label, QStringLiteral("Local"));
    EXPECT_EQ(settings.localAccount.username, QStringLiteral("user"));
    EXPECT_TRUE(settings.localAccount.credentialsStored);
}

// Section 2 has a label and a user name but an empty domain. That makes accountId=2 fall back to
// 0, and leaves number 2 free although its section exists.
TEST_F(AccountStoreTest, SectionWithoutDomainCountsAsAbsent)
{
    writeSettings(QStringLiteral("[Settings]\r\naccountId=2\r\n") + accountSection(1, QStringLiteral("a"))
                  + accountSection(2, QString()));
    AppSettings settings = load();
    EXPECT_EQ(settings.accountId, 0);
    EXPECT_EQ(AccountStore(settings.file(), settings.passwordProtection()).firstFreeNumber(), 2);
}

TEST_F(AccountStoreTest, ActiveAccountResolution)
{
    struct Case {
        QString settings;
        bool withAccount1;
        int expected;
    };
    // The fallback to account 1 applies to a stored 0 only: 7 names no section and becomes 0 even
    // though account 1 is there.
    const Case cases[] = {
        {QStringLiteral("accountId=0\r\n"), true, 1},                            // local disabled: account 1
        {QStringLiteral("accountId=0\r\n"), false, 0},                           // ... or none
        {QStringLiteral("accountId=0\r\nenableLocalAccount=1\r\n"), true, 0},    // local enabled stays 0
        {QStringLiteral("accountId=7\r\n"), true, 0},                            // missing section
        {QStringLiteral("accountId=1\r\n"), true, 1},
    };
    for (const Case &c : cases) {
        writeSettings(QStringLiteral("[Settings]\r\n") + c.settings
                      + (c.withAccount1 ? accountSection(1, QStringLiteral("a")) : QString()));
        const AppSettings settings = load();
        EXPECT_EQ(settings.accountId, c.expected) << c.settings.toStdString();
        // The number alone would not show that the account's values were loaded with it.
        if (c.expected == 1) {
            EXPECT_EQ(settings.account.label, QStringLiteral("acc1"));
        }
    }
}

// remove() closes the gap by moving later sections down and returns the number the active account
// has afterwards. With section 2 deleted, account 3 becomes 2, so an active 3 returns 2 and an
// active 1 stays 1. An active 0 stays 0.
TEST_F(AccountStoreTest, DeletingRenumbersAndKeepsTheActiveAccount)
{
    struct Case {
        int deleted, active, expectedActive;
        QStringList remainingLabels;
    };
    const Case cases[] = {
        {2, 3, 2, {"acc1", "acc3"}},  // the active account moves down with its section
        {2, 1, 1, {"acc1", "acc3"}},
        {2, 2, 1, {"acc1", "acc3"}},  // the deleted active account hands over to account 1
        {3, 3, 1, {"acc1", "acc2"}},
        {1, 0, 0, {"acc2", "acc3"}},
    };
    for (const Case &c : cases) {
        writeSettings(QStringLiteral("[Settings]\r\n") + accountSection(1, "a", "extra=x\r\n")
                      + accountSection(2, "b") + accountSection(3, "c", "foreign=kept\r\n"));
        AppSettings settings = load();
        AccountStore store(settings.file(), settings.passwordProtection());
        EXPECT_EQ(store.remove(c.deleted, c.active), c.expectedActive);
        settings.file().save();

        QStringList labels;
        Account account;
        // Stops at the first number without an account, so a gap left by the renumbering would
        // shorten the list.
        for (int n = 1; store.load(n, account); ++n)
            labels << account.label;
        EXPECT_EQ(labels, c.remainingLabels);
        // Also catches a leftover section without a domain, which load() would take for absent.
        EXPECT_FALSE(settings.file().hasSection(QStringLiteral("Account3")));
        if (c.deleted == 2) {  // keys of other versions travel with their account
            EXPECT_TRUE(fileText().contains(
                QStringLiteral("[Account2]\r\nlabel=acc3\r\ndomain=c\r\nusername=u3\r\nforeign=kept")));
        }
    }
}

TEST_F(AccountStoreTest, ActiveAccountPastASectionWithoutDomainKeepsItsNumber)
{
    writeSettings(QStringLiteral("[Settings]\r\n") + accountSection(1, "a") + accountSection(2, "b")
                  + accountSection(3, QString()) + accountSection(4, "d"));
    AppSettings settings = load();
    AccountStore store(settings.file(), settings.passwordProtection());
    // Section 3 has no domain and counts as absent for load(), yet the active account behind it
    // must still be found. Which number remove() returns is left open; what counts is that loading
    // it gives acc4.
    const int active = store.remove(2, 4);
    Account account;
    ASSERT_TRUE(store.load(active, account));
    EXPECT_EQ(account.label, QStringLiteral("acc4"));
    ASSERT_TRUE(store.load(1, account));
    EXPECT_EQ(account.label, QStringLiteral("acc1"));
}

TEST_F(AccountStoreTest, DeletingTheOnlyActiveAccountLeavesNone)
{
    writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n") + accountSection(1, "a"));
    AppSettings settings = load();
    AccountStore store(settings.file(), settings.passwordProtection());
    // No account is left to hand over to, so the result is 0 and not 1.
    EXPECT_EQ(store.remove(1, settings.accountId), 0);
    EXPECT_FALSE(settings.file().hasSection(QStringLiteral("Account1")));
}

TEST_F(AccountStoreTest, OlderPasswordFormsAreRewrittenOnFirstLoad)
{
    // The binary form: cipher bytes in upper-case hex and their checksum.
    const QByteArray cipher = PasswordProtection::parseStoredHex(*protection.protect(QStringLiteral("old-binary")));
    // The checksum is the byte sum modulo 256 as two upper-case hex digits, with a leading zero
    // kept: a sum of 1034 leaves 10 and is written 0A.
    int sum = 0;
    // char may be signed, and without the cast bytes from 0x80 up would then lower the sum.
    for (const char byte : cipher)
        sum += static_cast<unsigned char>(byte);
    const QString binaryForm = QString::fromLatin1(cipher.toHex().toUpper())
                               + QStringLiteral("%1").arg(sum % 256, 2, 16, QLatin1Char('0')).toUpper();

    struct Case {
        QString keys;
        QString password;
    };
    const Case cases[] = {
        {QStringLiteral("password=typed by hand\r\n"), QStringLiteral("typed by hand")},
        {QStringLiteral("password=%1\r\npasswordSize=%2\r\n").arg(binaryForm).arg(cipher.size()),
         QStringLiteral("old-binary")},
    };
    for (const Case &c : cases) {
        writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n") + accountSection(1, "a", c.keys));
        // This load does the rewriting, so the file text has to be read after it.
        EXPECT_EQ(load().account.password, c.password);
        const QString text = fileText();
        EXPECT_FALSE(text.contains(QStringLiteral("passwordSize")));
        // If the stored text is not lower-case hex up to the line end, the capture is empty,
        // unprotect() gives no value and the check fails.
        const QString stored = QRegularExpression(QStringLiteral("password=([0-9a-f]+)\r\n")).match(text).captured(1);
        EXPECT_EQ(protection.unprotect(stored), c.password);
        EXPECT_EQ(load().account.password, c.password);  // and reads back the same
    }
}

TEST_F(AccountStoreTest, BinaryFormWithBadChecksumIsKeptAsItStands)
{
    // The eight bytes add up to 722, and 722 - 512 = 210 is D2, so the final D3 does not match.
    // The text then counts as the password itself, and passwordSize stays in the file.
    writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n")
                  + accountSection(1, "a", QStringLiteral("password=2A2E9E3455348EFE51\r\npasswordSize=8\r\n")));
    EXPECT_EQ(load().account.password, QStringLiteral("2A2E9E3455348EFE51"));
    EXPECT_TRUE(fileText().contains(QStringLiteral("passwordSize=8")));
}

TEST_F(AccountStoreTest, SingleAccountOfOlderVersionsMovesToAccount1)
{
    writeSettings(QStringLiteral("[Settings]\r\nserver=sip.example\r\ndomain=example\r\nusername=42\r\n"
                                 "password=clear\r\nSTUN=stun.example\r\nvolumeRing=30\r\n"));
    const AppSettings settings = load();
    EXPECT_EQ(settings.accountId, 1);
    EXPECT_EQ(settings.account.server, QStringLiteral("sip.example"));
    EXPECT_EQ(settings.account.password, QStringLiteral("clear"));
    EXPECT_EQ(settings.STUN, QStringLiteral("stun.example"));
    const QString text = fileText();
    // The prefix shows that the account keys and STUN no longer stand in front of volumeRing, and
    // that accountId was added behind it.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Settings]\r\nvolumeRing=30\r\naccountId=1\r\n")));
    // The old layout above has no label, so the new section starts with an empty one.
    EXPECT_TRUE(text.contains(QStringLiteral("[Account1]\r\nlabel=\r\nserver=sip.example\r\n")));
}

// A volume alone is no account, so no empty section may appear and accountId stays 0.
TEST_F(AccountStoreTest, SettingsWithoutAnAccountMigrateNothing)
{
    writeSettings(QStringLiteral("[Settings]\r\nvolumeRing=30\r\n"));
    const AppSettings settings = load();
    EXPECT_EQ(settings.accountId, 0);
    EXPECT_FALSE(fileText().contains(QStringLiteral("Account1")));
}

}  // namespace
