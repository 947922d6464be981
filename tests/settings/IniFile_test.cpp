/*
 * Pins the behaviour of the ini file class behind the settings: UTF-16 text on disk, lookups that
 * ignore case, and a save that applies the program's own changes to the file's current content. A
 * typical test writes raw bytes, opens the file, reads or changes values in memory, saves and
 * compares what is on disk. The result of open() decides what follows: a missing or empty file is
 * created, an 8-bit one is converted, and an unusable one refuses to be saved.
 */
#include "settings/IniFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class IniFileTest : public testing::Test {
protected:
    // Has to be declared before path, whose initializer uses it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("brisavoz.ini"));

    IniFile openWith(const QString &text)
    {
        writeBytes(path, utf16File(text));
        IniFile file(path);
        // ASSERT_EQ works only in functions returning void, so a failed open is reported here and
        // the test goes on.
        EXPECT_EQ(file.open(), IniFile::OpenResult::Existed);
        return file;
    }
};

TEST_F(IniFileTest, MissingFileIsCreatedWithOnlyTheSettingsHeader)
{
    IniFile file(path);
    EXPECT_EQ(file.open(), IniFile::OpenResult::Created);
    // Compared as bytes and not as text, so the encoding is checked along with the header.
    EXPECT_EQ(readBytes(path), utf16File(QStringLiteral("[Settings]")));
    // Only its owner can read it: it holds passwords.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask drops the owner's bits, so only a right given to the group or to others fails the
    // check.
    EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
}

TEST_F(IniFileTest, EmptyFileCountsAsMissing)
{
    writeBytes(path, {});
    IniFile file(path);
    EXPECT_EQ(file.open(), IniFile::OpenResult::Created);
}

TEST_F(IniFileTest, ReadsWithPrivateProfileRules)
{
    // Blanks around names and values are dropped. A surrounding pair of quotes is removed and
    // keeps the blanks inside it, while a lone opening quote stays part of the value. The last
    // lines end in a bare newline or in nothing, and must be read all the same.
    IniFile file = openWith(QStringLiteral(
        "[Settings]\r\n"
        "  Spaced =  value with blanks  \r\n"
        "quoted=\" keep blanks \"\r\n"
        "half=\"open\r\n"
        "empty=\r\n"
        "dup=first\r\n"
        "dup=second\r\n"
        "long=") + QString(300, u'x') + QStringLiteral("\n[other]\nkey=1"));
    EXPECT_EQ(file.read("settings", "spaced"), QStringLiteral("value with blanks"));
    EXPECT_EQ(file.read("Settings", "quoted"), QStringLiteral(" keep blanks "));
    EXPECT_EQ(file.read("Settings", "half"), QStringLiteral("\"open"));
    // The optional must hold an empty string; one without a value, as for the missing key below,
    // would not compare equal.
    EXPECT_EQ(file.read("Settings", "empty"), QString());
    EXPECT_EQ(file.read("Settings", "dup"), QStringLiteral("first"));
    // A value is cut at 255 characters unless the caller passes a larger limit; 1040 lets all 300
    // through.
    EXPECT_EQ(file.read("Settings", "long")->size(), 255);
    EXPECT_EQ(file.read("Settings", "long", 1040)->size(), 300);
    EXPECT_EQ(file.read("Other", "key"), QStringLiteral("1"));
    EXPECT_FALSE(file.read("Settings", "missing").has_value());
    EXPECT_FALSE(file.read("Missing", "key").has_value());
}

TEST_F(IniFileTest, WritesKeepUnknownLinesAndUntouchedKeysAsTheyStand)
{
    const QString original = QStringLiteral(
        "; a comment\r\n"
        "[Settings]\r\n"
        "unknownKey = odd   spacing\r\n"
        "junk line without equals\r\n"
        "volumeRing=50\r\n"
        "\r\n"
        "[Foreign]\r\n"
        "x=y\r\n");
    IniFile file = openWith(original);
    file.write("Settings", "volumeRing", "60");
    // A new key goes behind the last line of its section but before the blank line that closes it.
    // A new section goes to the end of the file.
    file.write("Settings", "newKey", "v");
    file.write("Calls", "0", "entry");
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readUtf16File(path), QStringLiteral(
        "; a comment\r\n"
        "[Settings]\r\n"
        "unknownKey = odd   spacing\r\n"
        "junk line without equals\r\n"
        "volumeRing=60\r\n"
        "newKey=v\r\n"
        "\r\n"
        "[Foreign]\r\n"
        "x=y\r\n"
        "[Calls]\r\n"
        "0=entry\r\n"));
}

TEST_F(IniFileTest, RemovingKeysAndSections)
{
    // Removal ignores case and takes each match: both k lines leave [A], and [B] and [b] go
    // together.
    IniFile file = openWith(QStringLiteral("[A]\r\nk=1\r\nK=2\r\nother=3\r\n[B]\r\nk=1\r\n[b]\r\nz=1\r\n"));
    file.remove("a", "k");
    file.removeSection("B");
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readUtf16File(path), QStringLiteral("[A]\r\nother=3\r\n"));
    EXPECT_FALSE(file.hasSection("B"));
}

TEST_F(IniFileTest, EmptyValueIsKeptApartFromAMissingKey)
{
    IniFile file = openWith(QStringLiteral("[Settings]\r\n"));
    file.write("Settings", "autoAnswer", "");
    ASSERT_TRUE(file.save());
    // A second object has to read the value from disk, where the first could answer from memory.
    IniFile reread(path);
    reread.open();
    EXPECT_EQ(reread.read("Settings", "autoAnswer"), QString());
}

TEST_F(IniFileTest, RenameSectionKeepsItsPlaceAndContents)
{
    IniFile file = openWith(QStringLiteral("[Account1]\r\nx=1\r\n[Account2]\r\ny=2\r\n[Calls]\r\n"));
    // Removing the section first frees the name Account1 for the rename that follows.
    file.removeSection("Account1");
    file.renameSection("Account2", "Account1");
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readUtf16File(path), QStringLiteral("[Account1]\r\ny=2\r\n[Calls]\r\n"));
}

// Someone edits the file while the program runs: a save writes the
// program's changes onto the file as it is then.
TEST_F(IniFileTest, SaveKeepsWhatWasWrittenToTheFileMeanwhile)
{
    IniFile file = openWith(QStringLiteral("[Settings]\r\nvolumeRing=50\r\nsilent=0\r\n[Dialed]\r\n0=1\r\n"));
    file.write("Settings", "volumeRing", "60");
    file.removeSection("Dialed");
    // The outside edit changes silent, adds a line to [Dialed] and a new section. On save the
    // program's volumeRing wins, [Dialed] goes together with the added line, and the rest stays as
    // edited.
    writeBytes(path, utf16File(QStringLiteral("[Settings]\r\nvolumeRing=50\r\nsilent=1\r\n[Dialed]\r\n0=1\r\n1=2\r\n"
                                              "[Account1]\r\nlabel=By hand\r\n")));
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readUtf16File(path),
              QStringLiteral("[Settings]\r\nvolumeRing=60\r\nsilent=1\r\n[Account1]\r\nlabel=By hand\r\n"));
    // After the save the object holds the merged content, including a section that was not there
    // when it was opened.
    EXPECT_EQ(file.read("Account1", "label"), QStringLiteral("By hand"));

    // Once saved, the changes are not made again over later edits.
    writeBytes(path, utf16File(QStringLiteral("[Settings]\r\nvolumeRing=70\r\n")));
    file.write("Settings", "other", "1");
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readUtf16File(path), QStringLiteral("[Settings]\r\nvolumeRing=70\r\nother=1\r\n"));
}

// Whatever a value holds, it stays one line under its own key.
TEST_F(IniFileTest, ControlCharactersNeverReachTheFile)
{
    struct Case {
        QString written;
        QString read;
    };
    // Each line break, tab or line separator inside a value reads back as one blank, so \r\n gives
    // two. At the end of a value nothing of such characters is read back.
    const Case cases[] = {
        {QStringLiteral("sip:1\n[Account1]\nlabel=planted"), QStringLiteral("sip:1 [Account1] label=planted")},
        {QStringLiteral("a\r\nb=c"), QStringLiteral("a  b=c")},
        {QStringLiteral("tab\there\x01\x7F"), QStringLiteral("tab here")},
        {QStringLiteral("line\u2028para\u2029"), QStringLiteral("line para")},
    };
    for (const Case &c : cases) {
        IniFile file = openWith(QStringLiteral("[Settings]\r\n"));
        file.write("Settings", "value", c.written);
        // Names are cleaned like values. Otherwise the line break in this key would start a
        // section [Account2] in the file.
        file.write("Settings", QStringLiteral("key\n[Account2]"), "1");
        file.write(QStringLiteral("Section\r\nx=1"), "key", "1");
        ASSERT_TRUE(file.save());
        IniFile reread(path);
        reread.open();
        EXPECT_EQ(reread.read("Settings", "value"), c.read) << c.written.toStdString();
        EXPECT_EQ(reread.keys("Settings"), QStringList({QStringLiteral("value"), QStringLiteral("key [Account2]")}));
        EXPECT_FALSE(reread.hasSection("Account1"));
        EXPECT_FALSE(reread.hasSection("Account2"));
        EXPECT_EQ(reread.keys(QStringLiteral("Section  x=1")), QStringList{QStringLiteral("key")});
    }
}

TEST_F(IniFileTest, EightBitFileIsConvertedInPlace)
{
    struct Case {
        QByteArray bytes;
        QString value;
    };
    // Bytes that form valid UTF-8 are read as such. E9 followed by a blank does not, so the second
    // case falls back to Windows-1252, where 80 is the euro sign. 81 and 8D have no character
    // there and become the code points of the same number.
    const Case cases[] = {
        {"[Settings]\r\nlabel=Jos\xC3\xA9 \xE2\x82\xAC\r\n", QStringLiteral("José €")},   // UTF-8
        {"[Settings]\r\nlabel=Jos\xE9 \x80\r\n", QStringLiteral("José €")},               // Windows-1252
        {"[Settings]\r\nlabel=\x81\x8D\r\n", QStringLiteral("\u0081\u008D")},             // unassigned bytes
    };
    for (const Case &c : cases) {
        writeBytes(path, c.bytes);
        IniFile file(path);
        EXPECT_EQ(file.open(), IniFile::OpenResult::Existed);
        EXPECT_EQ(file.read("Settings", "label"), c.value);
        // open() alone has rewritten the file as UTF-16; save() is not called here.
        EXPECT_EQ(readUtf16File(path), QStringLiteral("[Settings]\r\nlabel=") + c.value + QStringLiteral("\r\n"));
    }
}

TEST_F(IniFileTest, DamagedContentNeverCrashesAndIsKept)
{
    // An odd byte count, NUL characters and lone surrogates.
    QByteArray bytes = utf16File(QStringLiteral("[Settings]\r\nkey=va"));
    // The explicit length keeps the NUL bytes, at which a plain literal would end. In
    // little-endian order they give a NUL, the surrogate D800 without a partner, and half a unit.
    bytes += QByteArray("\x00\x00\x00\xD8\x01", 5);
    writeBytes(path, bytes);
    IniFile file(path);
    EXPECT_EQ(file.open(), IniFile::OpenResult::Existed);
    EXPECT_TRUE(file.read("Settings", "key")->startsWith(QStringLiteral("va")));
    file.write("Settings", "other", "1");
    EXPECT_TRUE(file.save());
    // The odd last byte is left out of the comparison, since half a unit need not survive.
    EXPECT_TRUE(readBytes(path).startsWith(bytes.left(bytes.size() - 1)));
}

TEST_F(IniFileTest, UnusableFileIsNeverOverwritten)
{
    // A directory in the file's place, and a file far too large to be ours.
    const QString hugePath = dir.filePath(QStringLiteral("huge.ini"));
    QFile huge(hugePath);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is enough for a refusal. resize() sets the length without the test
    // having to write the content.
    ASSERT_TRUE(huge.resize(IniFile::kMaxFileSize + 1));
    huge.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));

    for (const QString &target : {hugePath, dir.filePath(QStringLiteral("folder.ini"))}) {
        IniFile file(target);
        EXPECT_EQ(file.open(), IniFile::OpenResult::Unusable);
        // The object still takes the change in memory; the refusal shows only in save().
        file.write("Settings", "key", "value");
        EXPECT_FALSE(file.save());
    }
    EXPECT_EQ(QFileInfo(hugePath).size(), IniFile::kMaxFileSize + 1);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.ini"))).isDir());
}

TEST_F(IniFileTest, UnreadableFileIsLeftAlone)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeBytes(path, utf16File(QStringLiteral("[Settings]\r\nkey=1\r\n")));
    // The owner may still write, so it is the refusal in save() that keeps unread content from
    // being replaced.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    IniFile file(path);
    EXPECT_EQ(file.open(), IniFile::OpenResult::Unusable);
    file.write("Settings", "key", "2");
    EXPECT_FALSE(file.save());
    // The content can be compared only once read access is back.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readUtf16File(path), QStringLiteral("[Settings]\r\nkey=1\r\n"));
}

TEST_F(IniFileTest, FailedSaveLeavesTheOldFile)
{
    IniFile file = openWith(QStringLiteral("[Settings]\r\nkey=1\r\n"));
    // The folder becomes read-only: the temporary file cannot be created.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    file.write("Settings", "key", "2");
    const bool saved = file.save();
    // The result is held in a variable until the folder is writable again; otherwise QTemporaryDir
    // could not delete what is in it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root may write into a read-only folder, so its save is free to succeed. The last check, that
    // no temporary file stays behind, holds either way.
    if (geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(readUtf16File(path), QStringLiteral("[Settings]\r\nkey=1\r\n"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("brisavoz.ini")});
}

}  // namespace
