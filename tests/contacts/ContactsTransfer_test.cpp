/*
 * Runs contact import and export against a ContactStore whose Contacts.xml lives in a temporary
 * directory, then tests the CSV reader on its own. The fixture loads the store before a test body
 * starts, and tests then fill it through importCsv or addOrUpdate and look contacts up by number.
 * Some tests also read Contacts.xml back from disk, which shows that an import reaches the file
 * and not just the rows in memory. The row tests skip the store: they write raw bytes, open them
 * with CCSVFile and compare the fields of a line.
 */
#include "contacts/ContactsTransfer.h"

#include "contacts/CCSVFile.h"
#include "contacts/ContactStore.h"

#include "TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString fixture(const char *name)
{
    // The directory part is joined while compiling, so TEST_DATA_DIR has to expand to a string
    // literal.
    return QStringLiteral(TEST_DATA_DIR "/contacts/") + QString::fromLatin1(name);
}

class ContactsTransferTest : public testing::Test {
protected:
    // Declared before store because store's path is built from it; members are also destroyed in
    // reverse, so the directory outlives the store.
    QTemporaryDir dir;
    ContactStore store{dir.filePath(QStringLiteral("Contacts.xml")), nullptr};

    void SetUp() override { store.load(); }

    const Contact &byNumber(const char *number)
    {
        // EXPECT_NE records a missing number but does not stop the test. Returning an empty
        // contact then makes the caller's comparisons fail instead of dereferencing null, and it
        // is static so that the returned reference stays valid.
        const Contact *contact = store.findByNumber(QString::fromUtf8(number));
        EXPECT_NE(contact, nullptr) << number;
        static const Contact none;
        return contact ? *contact : none;
    }
};

TEST_F(ContactsTransferTest, GoogleStyleExportImports)
{
    ASSERT_EQ(ContactsTransfer::importCsv(store, fixture("google.csv")), ContactsTransfer::ImportResult::Imported);
    EXPECT_EQ(store.rowCount(), 3);
    const Contact &ana = byNumber("+55 11 91234-5678");
    EXPECT_EQ(ana.name, QStringLiteral("Ana Souza"));
    // The contact was looked up by its 91234-5678 number, so this row's other number must land in
    // phone and not replace the first.
    EXPECT_EQ(ana.phone, QStringLiteral("+55 11 3333-4444"));
    EXPECT_EQ(ana.email, QStringLiteral("ana@example.org"));
    EXPECT_EQ(ana.comment, QStringLiteral("Met at the fair, 2024"));
    EXPECT_EQ(byNumber("+55 21 98888-7777").name, QStringLiteral("Bruno Lima"));
    EXPECT_EQ(byNumber("+55 31 3222-1111").comment, QStringLiteral("Says \"hi\""));
    // Saved at once.
    EXPECT_TRUE(readBytes(dir.filePath(QStringLiteral("Contacts.xml"))).contains("Bruno Lima"));
}

TEST_F(ContactsTransferTest, OutlookStyleExportImports)
{
    ASSERT_EQ(ContactsTransfer::importCsv(store, fixture("outlook.csv")), ContactsTransfer::ImportResult::Imported);
    EXPECT_EQ(store.rowCount(), 2);
    const Contact &daniel = byNumber("+34 91 111 1111");
    EXPECT_EQ(daniel.name, QStringLiteral("Daniel Ortiz"));
    EXPECT_EQ(daniel.city, QStringLiteral("Madrid"));
    EXPECT_EQ(daniel.zip, QStringLiteral("28001"));
    EXPECT_EQ(daniel.address, QString());  // "Home Street" is not an address column
    EXPECT_EQ(byNumber("+34 600 000 000").comment, QStringLiteral("VIP"));
}

TEST_F(ContactsTransferTest, Utf16SpreadsheetImportsWithComposedNames)
{
    ASSERT_EQ(ContactsTransfer::importCsv(store, fixture("spreadsheet-utf16.csv")),
              ContactsTransfer::ImportResult::Imported);
    EXPECT_EQ(store.rowCount(), 3);
    // QString compares code units, so the single character U+00E1 is required here; an "a"
    // followed by a combining accent would not be equal.
    EXPECT_EQ(byNumber("+351 912 345 678").name, QStringLiteral("F\u00e1tima Nunes"));
    EXPECT_EQ(byNumber("+49 151 2345678").name, QStringLiteral("J\u00fcrgen Wei\u00df"));
    EXPECT_EQ(byNumber("+86 138 0000 0000").name, QStringLiteral("Mei"));
}

TEST_F(ContactsTransferTest, FileWithoutNumberColumnsIsAnUnknownFormat)
{
    const QString path = dir.filePath(QStringLiteral("names.csv"));
    // The header has a name and an e-mail column but nothing to identify a contact by, so the row
    // for Ann must not reach the store.
    writeBytes(path, "Name,E-mail Address\nAnn,ann@example.org\n");
    EXPECT_EQ(ContactsTransfer::importCsv(store, path), ContactsTransfer::ImportResult::UnknownFormat);
    EXPECT_EQ(store.rowCount(), 0);
    writeBytes(path, "");
    EXPECT_EQ(ContactsTransfer::importCsv(store, path), ContactsTransfer::ImportResult::Unreadable);
    // Nothing has created missing.csv in this test's own directory, so this is the case of a path
    // that cannot be opened.
    EXPECT_EQ(ContactsTransfer::importCsv(store, dir.filePath(QStringLiteral("missing.csv"))),
              ContactsTransfer::ImportResult::Unreadable);
}

TEST_F(ContactsTransferTest, ExportedFileImportsBackWithoutChange)
{
    Contact tricky;
    // The comma and the quotes both force quoting on export, and each inner quote has to be
    // doubled.
    tricky.name = QStringLiteral("Smith, \"Jr\"");
    tricky.number = QStringLiteral("100");
    tricky.comment = QStringLiteral("a,b");
    tricky.presence = true;
    // Inverting zero sets every bit, so the mask leaves out no field.
    store.addOrUpdate(tricky, true, false, ~ContactFields(0));
    Contact plain;
    plain.name = QStringLiteral("Ann");
    plain.number = QStringLiteral("200");
    plain.directory = true;
    store.addOrUpdate(plain, true, false, ~ContactFields(0));

    const QString path = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(ContactsTransfer::exportCsv(store, path));
    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFName,Number,First Name,Last Name,Phone Number,Mobile Number,"
                                 "E-mail Address,Address,City,State,Postal Code,Comment,Id,Presence,Directory\n"));
    // Nine empty columns, First Name to Postal Code, lie between the number and the comment, hence
    // the ten commas. Id is empty too, and presence and directory are written as 1 and 0. The
    // leading line break in the pattern ties the match to the start of a row.
    EXPECT_TRUE(bytes.contains("\n\"Smith, \"\"Jr\"\"\",100,,,,,,,,,,\"a,b\",,1,0\n")) << bytes.constData();
    EXPECT_FALSE(bytes.contains('\r'));

    // Taken before the import so that the file can be compared byte for byte afterwards. Two rows
    // at the end mean that the imported numbers matched the existing contacts instead of adding
    // duplicates.
    const QByteArray before = readBytes(dir.filePath(QStringLiteral("Contacts.xml")));
    ASSERT_EQ(ContactsTransfer::importCsv(store, path), ContactsTransfer::ImportResult::Imported);
    EXPECT_EQ(store.rowCount(), 2);
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("Contacts.xml"))), before);
}

TEST_F(ContactsTransferTest, XmlExportIsACopyOfTheContactsFile)
{
    Contact one;
    one.number = QStringLiteral("1");
    store.addOrUpdate(one, true, false, ~ContactFields(0));
    const QString target = dir.filePath(QStringLiteral("copy.xml"));
    // The target already exists, so the export has to replace its content.
    writeBytes(target, "old");
    ASSERT_TRUE(ContactsTransfer::exportXml(dir.filePath(QStringLiteral("Contacts.xml")), target));
    EXPECT_EQ(readBytes(target), readBytes(dir.filePath(QStringLiteral("Contacts.xml"))));
    EXPECT_EQ(ContactsTransfer::withExtension(QStringLiteral("/tmp/Contacts"), QStringLiteral("xml")),
              QStringLiteral("/tmp/Contacts.xml"));
    // An extension that is already there is kept even when it differs from the requested one.
    EXPECT_EQ(ContactsTransfer::withExtension(QStringLiteral("/tmp/a.csv"), QStringLiteral("xml")),
              QStringLiteral("/tmp/a.csv"));
}

// The line is a C string and ends at the first zero byte, so UTF-16 input, which is full of them,
// needs the separate test below.
struct RowCase {
    const char *line;
    std::vector<const char *> fields;
};

class CsvRows : public testing::TestWithParam<RowCase> {};

TEST_P(CsvRows, SplitByTheQuotingRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("row.csv"));
    writeBytes(path, QByteArray(GetParam().line));
    CCSVFile file;
    ASSERT_TRUE(file.open(path, CCSVFile::Mode::Read));
    QStringList fields;
    ASSERT_TRUE(file.readData(fields));
    QStringList expected;
    for (const char *field : GetParam().fields)
        expected << QString::fromUtf8(field);
    EXPECT_EQ(fields, expected);
}

// Blanks are dropped at the two ends of the line but kept beside commas, so "  a , b ,c  " gives
// "a ", " b " and "c". A bare line break is a successful read with no fields, while "a,,c" keeps
// its empty middle field. The last line may lack a line break, and a UTF-8 byte order mark does
// not become part of the first name.
INSTANTIATE_TEST_SUITE_P(
    Lines, CsvRows,
    testing::Values(RowCase{"a,b,c\n", {"a", "b", "c"}}, RowCase{"a,b,c\r\n", {"a", "b", "c"}},
                    RowCase{"  a , b ,c  \r\n", {"a ", " b ", "c"}}, RowCase{"\n", {}},
                    RowCase{"\"x,y\",\"say \"\"hi\"\"\",z", {"x,y", "say \"hi\"", "z"}},
                    RowCase{"a,,c", {"a", "", "c"}}, RowCase{"\xEF\xBB\xBFName,Number\n", {"Name", "Number"}}));

TEST(CCSVFile, Utf16LinesReadLikeUtf8Lines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.csv"));
    const QString text = QStringLiteral("N\u00famero,\u4e2d\r\nx,y\n");
    // The mark is followed by the string's own 16-bit units in host byte order, so FF FE fits a
    // little-endian machine. size() counts units, hence the factor of two for bytes.
    writeBytes(path, QByteArray("\xFF\xFE", 2)
                         + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
    CCSVFile file;
    ASSERT_TRUE(file.open(path, CCSVFile::Mode::Read));
    EXPECT_TRUE(file.isUnicode());
    QStringList fields;
    ASSERT_TRUE(file.readData(fields));
    EXPECT_EQ(fields, (QStringList{QStringLiteral("N\u00famero"), QStringLiteral("\u4e2d")}));
    ASSERT_TRUE(file.readData(fields));
    EXPECT_EQ(fields, (QStringList{"x", "y"}));
    // Two lines were written, so the third read reports the end by returning false.
    EXPECT_FALSE(file.readData(fields));
}

}  // namespace
