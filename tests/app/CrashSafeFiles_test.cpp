// The settings file (with the call history) and the contacts file, killed
// in the middle of saving: what is on disk afterwards is always one whole
// save, the one before the kill or the one it was writing.

#include "contacts/ContactsFile.h"
#include "settings/IniFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <random>
#include <sys/stat.h>

namespace {

// The history keeps its number of slots through all saves, while the contacts grow; checkFiles
// relies on both.
constexpr int kAccounts = 3;
constexpr int kHistorySlots = 1000;
constexpr int kContacts = 2000;
constexpr int kKills = 200;

// The permission bits of the file, with the file type masked out, so that the result compares
// directly with an octal mode such as 0600.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// The round a "Round <n>" name was written in; 0 for the entries made before.
int roundOf(const QString &name)
{
    // "Round " is six characters long, so "Round 12" gives 12, while "Old 999" gives 0.
    return name.startsWith(u"Round ") ? name.mid(6).toInt() : 0;
}

// Holds one settings file and one contacts file in a temporary folder. dir has to stay the first
// member, because the two paths are initialized from it.
class CrashSafeFilesTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("brisavoz.ini"));
    QString contactsPath = dir.filePath(QStringLiteral("Contacts.xml"));

    // Large files, so that a save takes long enough to be hit.
    void writeStartingFiles()
    {
        // mainX carries the number of the settings round and starts at 0. callsLastKey names the
        // newest history slot, at first 999.
        QString text = QStringLiteral("[Settings]\r\naccountId=2\r\nmainX=0\r\ncallsLastKey=%1\r\n").arg(kHistorySlots - 1);
        for (int n = 1; n <= kAccounts; ++n)
            text += QStringLiteral("[Account%1]\r\nlabel=Account %1\r\ndomain=pbx%1.example.com\r\n"
                                   "username=user%1\r\npassword=secret%1\r\n").arg(n);
        text += QStringLiteral("[Calls]\r\n");
        for (int slot = 0; slot < kHistorySlots; ++slot)
            text += QStringLiteral("%1=sip:old%1@example.com;Old %1;1;1700000000;5;\r\n").arg(slot);
        writeBytes(settingsPath, utf16File(text));

        // Sized once up front: the pointers collected below would dangle if the vector grew
        // afterwards.
        std::vector<Contact> contacts(kContacts);
        std::vector<const Contact *> pointers;
        for (int i = 0; i < kContacts; ++i) {
            contacts[size_t(i)].number = QStringLiteral("old-%1").arg(i);
            contacts[size_t(i)].name = QStringLiteral("Old contact %1").arg(i);
            pointers.push_back(&contacts[size_t(i)]);
        }
        ASSERT_TRUE(ContactsFile::write(contactsPath, pointers));
    }

    // The rounds the files come from: settings, history, contacts.
    struct Rounds {
        int settings = 0, history = 0, contacts = 0;
    };

    // Checks that the files are whole and returns the rounds they hold.
    Rounds checkFiles()
    {
        // Rounds stay 0 where a file still holds only its starting entries.
        Rounds rounds;
        const QByteArray bytes = readBytes(settingsPath);
        // More than two bytes, because a file with nothing but its byte order mark has lost its
        // content too.
        EXPECT_TRUE(bytes.startsWith("\xFF\xFE") && bytes.size() > 2) << "settings file is empty";
        IniFile settings(settingsPath);
        // open() also succeeds by creating a file that is missing, so the result has to be
        // Existed.
        EXPECT_EQ(settings.open(), IniFile::OpenResult::Existed);
        for (int n = 1; n <= kAccounts; ++n) {
            const QString section = QStringLiteral("Account%1").arg(n);
            EXPECT_EQ(settings.read(section, QStringLiteral("domain")), QStringLiteral("pbx%1.example.com").arg(n));
            EXPECT_EQ(settings.read(section, QStringLiteral("username")), QStringLiteral("user%1").arg(n));
            EXPECT_FALSE(settings.read(section, QStringLiteral("password")).value_or(QString()).isEmpty());
        }
        EXPECT_EQ(settings.keys(QStringLiteral("Calls")).size(), kHistorySlots);
        rounds.settings = settings.read(QStringLiteral("Settings"), QStringLiteral("mainX")).value_or(QString()).toInt();
        // The newest call is found through callsLastKey, and the second field of its entry, the
        // name, tells the round.
        const QString lastKey = settings.read(QStringLiteral("Settings"), QStringLiteral("callsLastKey")).value_or(QString());
        rounds.history = roundOf(settings.read(QStringLiteral("Calls"), lastKey).value_or(QString()).section(u';', 1, 1));

        const std::optional<std::vector<Contact>> contacts = ContactsFile::read(contactsPath);
        EXPECT_TRUE(contacts.has_value());
        if (contacts) {
            // Each round must add exactly one contact. If the highest round among the names is 7,
            // the file has to hold 2007 contacts; any other count means that entries of different
            // saves were mixed or lost.
            EXPECT_GE(contacts->size(), size_t(kContacts)) << "contacts lost";
            for (const Contact &contact : *contacts)
                rounds.contacts = std::max(rounds.contacts, roundOf(contact.name));
            EXPECT_EQ(contacts->size(), size_t(kContacts + rounds.contacts)) << "a contacts file of no one save";
        }
        return rounds;
    }
};

TEST_F(CrashSafeFilesTest, KilledWhileSavingLeavesOneWholeSave)
{
    // Written once, before the loop: each saver carries on from what the killed one before it
    // left, which is why the rounds may only grow.
    writeStartingFiles();
    std::random_device seed;
    // The seed goes into the trace of every failure, so that the same kill delays can be drawn
    // again.
    const unsigned seedValue = seed();
    std::mt19937 random(seedValue);
    std::uniform_int_distribution<int> killAfterMs(0, 200);
    SCOPED_TRACE(testing::Message() << "random seed " << seedValue);

    Rounds last;
    // Ends at the first round with a failure. The counter hides the system's kill function, hence
    // the leading colons in the call below.
    for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
        QProcess saver;
        saver.setProgram(QStringLiteral(SAVE_UNDER_LOAD_PROGRAM));
        saver.setArguments({dir.path()});
        // Only the error output is passed through; standard output stays readable here as the
        // signal that saving has begun.
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start();
        ASSERT_TRUE(saver.waitForReadyRead(30000)) << "the saver did not start saving";
        // The delay counts from the saver's first output, not from its start, so the kill falls
        // among the saves and not into the start-up.
        QThread::msleep(ulong(killAfterMs(random)));
        ::kill(pid_t(saver.processId()), SIGKILL);
        ASSERT_TRUE(saver.waitForFinished());
        // QProcess reports an end by signal as CrashExit; a normal exit would mean that the kill
        // came too late to test anything.
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit) << "the saver ended by itself";

        SCOPED_TRACE(testing::Message() << "after kill " << kill + 1);
        const Rounds now = checkFiles();
        // Each round saves settings, then history (same file), then contacts.
        EXPECT_TRUE(now.history == now.settings || now.history == now.settings - 1);
        // A kill in round 5 leaves 5, 4, 4 for settings, history and contacts after the first
        // save, and 5, 5, 4 after the second.
        EXPECT_TRUE(now.contacts == now.history || now.contacts == now.history - 1);
        EXPECT_GE(now.settings, last.settings) << "an older save came back";
        EXPECT_GE(now.contacts, last.contacts) << "an older save came back";
        last = now;
    }
    // With all rounds at 0 the comparisons above would hold as well, so this makes sure that the
    // savers really saved.
    EXPECT_GT(last.settings, 0) << "no save finished before a kill";
}

// What a killed save left beside the file goes at the next save; a temporary
// file of a save that may still be under way stays.
TEST_F(CrashSafeFilesTest, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    writeStartingFiles();
    // Puts a file beside the settings file and sets its modification time back by the given
    // seconds.
    const auto leftover = [&](const QString &suffix, int ageSeconds) {
        QFile file(settingsPath + suffix);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a save");
        // Has to come before the time is set: data still in the buffer would be written on closing
        // and make the file look new again.
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        return file.fileName();
    };
    // The first two names have the form of a save's temporary file and differ only in age. The
    // third is as old as the first but has another form, so age alone must not get a file removed.
    const QString old = leftover(QStringLiteral(".a1B2c3"), 3600);
    const QString recent = leftover(QStringLiteral(".d4E5f6"), 0);
    const QString notOurs = leftover(QStringLiteral(".old"), 3600);

    IniFile settings(settingsPath);
    ASSERT_EQ(settings.open(), IniFile::OpenResult::Existed);
    settings.write(QStringLiteral("Settings"), QStringLiteral("ringtone"), QStringLiteral("bell.wav"));
    ASSERT_TRUE(settings.save());
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_TRUE(QFile::exists(notOurs));
}

TEST_F(CrashSafeFilesTest, FilesAreCreatedForTheirOwnerOnly)
{
    writeStartingFiles();
    // Removed so that open() creates it anew. The contacts file is the one that
    // ContactsFile::write made.
    QFile::remove(settingsPath);
    IniFile settings(settingsPath);
    EXPECT_EQ(settings.open(), IniFile::OpenResult::Created);
    EXPECT_EQ(modeOf(settingsPath), 0600);
    EXPECT_EQ(modeOf(contactsPath), 0600);
}

}  // namespace
