/*
 * Exercises the download of a contact directory over HTTP and HTTPS, its merge into a ContactStore
 * and the timing of the next reload. A Python server started for each test answers from a table of
 * routes, and loadFrom points the settings at one of its URLs, starts a load and waits for the
 * loaded signal. That signal also follows failed downloads, so tests judge the outcome by the
 * store's rows and the timer's interval. The parameterised tests further down call
 * DirectoryDocument directly, without a server, for document formats, URL templates and cache
 * headers.
 */
#include "contacts/UsersDirectory.h"

#include "contacts/ContactStore.h"
#include "settings/AppSettings.h"

#include "TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The test web server (tests/data/http/directory_server.py) on 127.0.0.1.
class DirectoryServer {
public:
    // routes: {"/path": {"status": ..., "headers": {...}, "body": "...", "digest": "user:pw"}}
    explicit DirectoryServer(const QJsonObject &routes, bool https = false)
    {
        // The routes go to the server through a file whose path is on its command line, so the
        // file has to be complete before the process starts.
        const QString routesFile = dir_.filePath(QStringLiteral("routes.json"));
        writeBytes(routesFile, QJsonDocument(routes).toJson());
        QStringList arguments{QStringLiteral(TEST_DATA_DIR "/http/directory_server.py"), QStringLiteral("--routes"),
                              routesFile};
        if (https) {
            // A certificate made now, for 127.0.0.1, that nobody signed.
            const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
            const QString key = dir_.filePath(QStringLiteral("key.pem"));
            // execute blocks until openssl has finished, so both files are in place when the
            // server is given their paths.
            QProcess::execute(QStringLiteral("openssl"),
                              {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                               "/CN=127.0.0.1", "-keyout", key, "-out", cert});
            arguments << QStringLiteral("--cert") << cert << QStringLiteral("--key") << key;
        }
        // The server's first output line is its port number. If the process does not start or
        // prints nothing within the time limits, port_ stays 0.
        process_.start(QStringLiteral("python3"), arguments);
        if (process_.waitForStarted(30000) && process_.waitForReadyRead(30000))
            port_ = process_.readLine().trimmed().toInt();
        scheme_ = https ? QStringLiteral("https") : QStringLiteral("http");
    }
    ~DirectoryServer()
    {
        // Waiting after the kill lets the process end before its QProcess is destroyed. dir_ is
        // declared first and so removed last, after the process that was given its files.
        process_.kill();
        process_.waitForFinished(5000);
    }

    // toInt also yields 0 for text that is no number, so this one check covers every way the start
    // can fail.
    bool isUp() const { return port_ > 0; }
    QString url(const QString &path, const QString &credentials = {}) const
    {
        // Credentials are inserted as they are, without percent-encoding, so they must already be
        // fit for the user part of a URL.
        const QString userPart = credentials.isEmpty() ? QString() : credentials + u'@';
        return scheme_ + QStringLiteral("://") + userPart + QStringLiteral("127.0.0.1:") + QString::number(port_) + path;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString scheme_;
};

QJsonObject route(int status, const QString &body, const QJsonObject &headers = {})
{
    // Digest protection is not set here; a test that needs it adds the "digest" key to the
    // returned object.
    return QJsonObject{{"status", status}, {"body", body}, {"headers", headers}};
}

// The two entries differ on purpose: one uses "number" and the other "phone", and presence is a
// number in the first but a boolean in the second.
const QString kTwoEntries =
    QStringLiteral(R"([{"name": "Reception", "number": "100", "presence": 1},
                       {"name": "Sales", "phone": "200", "info": "Floor 2", "presence": true}])");

class UsersDirectoryTest : public testing::Test {
protected:
    // The order matters: store needs dir for its path, and directory is built from settings and
    // store, so both must exist before it and outlive it.
    QTemporaryDir dir;
    AppSettings settings;
    ContactStore store{dir.filePath(QStringLiteral("Contacts.xml")), nullptr};
    UsersDirectory directory{settings, store};

    void SetUp() override
    {
        store.load();
        store.sort(ContactStore::NumberColumn, Qt::AscendingOrder);
    }

    // Loads from url and waits for the merge.
    bool loadFrom(const QString &url)
    {
        settings.usersDirectory = url;
        // The spy is connected before load() so that it sees the signal. wait() runs the event
        // loop and counts only what arrives during the wait, so loaded has to be emitted after
        // load() has returned.
        QSignalSpy loaded(&directory, &UsersDirectory::loaded);
        directory.load();
        return loaded.wait(20000);
    }

    QStringList rows()
    {
        // Sorted again before reading, so that the expected lists do not depend on where a merge
        // puts new rows.
        store.sort(ContactStore::NumberColumn, Qt::AscendingOrder);
        QStringList shown;
        for (int row = 0; row < store.rowCount(); ++row)
            shown << store.row(row).number + u'=' + store.row(row).name;
        return shown;
    }
};

TEST_F(UsersDirectoryTest, DocumentIsMergedAndReloadedWhenTheServerSays)
{
    Contact mine;
    // This contact is not marked as a directory contact but shares number 100 with the document,
    // so the merge has to update it without taking it over.
    mine.name = QStringLiteral("My reception");
    mine.number = QStringLiteral("100");
    mine.email = QStringLiteral("desk@example.org");
    store.addOrUpdate(mine, true, false, ~ContactFields(0));
    Contact gone;
    gone.name = QStringLiteral("Gone");
    gone.number = QStringLiteral("300");
    // Marked as coming from the directory and absent from the document, which makes it the one
    // contact the merge should remove.
    gone.directory = true;
    store.addOrUpdate(gone, true, false, ~ContactFields(0));

    DirectoryServer server({{"/book.json", route(200, kTwoEntries, {{"Cache-Control", "public, max-age=30"}})}});
    ASSERT_TRUE(server.isUp());
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/book.json"))));

    // 100 takes the document's name, 200 is new and 300 is gone.
    EXPECT_EQ(rows(), (QStringList{"100=Reception", "200=Sales"}));
    const Contact *reception = store.findByNumber(QStringLiteral("100"));
    EXPECT_FALSE(reception->directory);  // the user's own contact stays theirs
    // The document gives no e-mail for 100, and a value it does not mention must survive the
    // merge.
    EXPECT_EQ(reception->email, QStringLiteral("desk@example.org"));
    EXPECT_TRUE(reception->presence);
    const Contact *sales = store.findByNumber(QStringLiteral("200"));
    EXPECT_TRUE(sales->directory);
    EXPECT_FALSE(sales->presence);  // a boolean is not the number the format asks for
    EXPECT_EQ(sales->info, QStringLiteral("Floor 2"));
    EXPECT_TRUE(readBytes(dir.filePath(QStringLiteral("Contacts.xml"))).contains("name=\"Sales\""));
    // The served max-age of 30 seconds is raised to the minimum of 60; the timer counts in
    // milliseconds.
    EXPECT_EQ(directory.reloadTimer().interval(), 60 * 1000);
    EXPECT_TRUE(directory.reloadTimer().isActive());
}

TEST_F(UsersDirectoryTest, UnusableAnswersLeaveTheDirectoryContacts)
{
    // The first route fills the store with directory contacts, which the later answers could
    // wrongly remove. Its max-age of 100000 is cut to one day, 86400 seconds.
    DirectoryServer server({{"/book.json", route(200, kTwoEntries, {{"Cache-Control", "max-age=100000"}})},
                            {"/text", route(200, "just text", {{"Cache-Control", "max-age=120"}})},
                            {"/object.json", route(200, R"({"name": "X", "number": "9"})")},
                            {"/broken.json", route(200, R"([{"name": "Y", "number": "9"}, 5, {"number": "8"}])")},
                            {"/empty", route(200, "")}});
    ASSERT_TRUE(server.isUp());
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/book.json"))));
    EXPECT_EQ(directory.reloadTimer().interval(), 86400 * 1000);
    const QStringList merged{"100=Reception", "200=Sales"};

    // No route exists for this path. The load still ends with the signal, the rows stay, and the
    // next attempt comes after the default hour.
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/missing"))));
    EXPECT_EQ(rows(), merged);
    EXPECT_EQ(directory.reloadTimer().interval(), 3600 * 1000);

    // The body is useless but the answer itself arrived, so its max-age of 120 still sets the
    // delay.
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/text"))));
    EXPECT_EQ(rows(), merged);
    EXPECT_EQ(directory.reloadTimer().interval(), 120 * 1000);

    // Valid JSON, but the root is an object where a list of entries is needed, so 9 is not added.
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/object.json"))));
    EXPECT_EQ(rows(), merged);
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/empty"))));
    EXPECT_EQ(rows(), merged);

    // Entries before an element that is no object are merged; nothing is removed.
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/broken.json"))));
    // Number 8 follows the bare 5 in the document and is not merged. 9 comes last because numbers
    // are sorted as text.
    EXPECT_EQ(rows(), (QStringList{"100=Reception", "200=Sales", "9=Y"}));
    EXPECT_TRUE(store.filterEnabled());
}

TEST_F(UsersDirectoryTest, DigestProtectedDirectoryIsReadWithTheUrlsCredentials)
{
    QJsonObject book = route(200, kTwoEntries);
    book["digest"] = QStringLiteral("alice:s3cret");
    DirectoryServer server({{"/book.json", book}});
    ASSERT_TRUE(server.isUp());
    // A refused login still completes the load, which is why the empty store and not the return
    // value shows the failure. The second load must then use the credentials of its own URL and
    // not repeat the rejected ones.
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/book.json"), QStringLiteral("alice:wrong"))));
    EXPECT_EQ(store.rowCount(), 0);
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/book.json"), QStringLiteral("alice:s3cret"))));
    EXPECT_EQ(store.rowCount(), 2);
}

TEST_F(UsersDirectoryTest, SelfSignedHttpsIsRefusedUnlessAllowed)
{
    DirectoryServer server({{"/book.json", route(200, kTwoEntries)}}, true);
    ASSERT_TRUE(server.isUp());
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/book.json"))));
    EXPECT_EQ(store.rowCount(), 0);
    // A failed TLS handshake gives no headers to read a delay from, so the default hour applies.
    EXPECT_EQ(directory.reloadTimer().interval(), 3600 * 1000);

    // Changed after directory was built, so the setting has to be read at each load.
    settings.usersDirectoryInsecure = true;
    ASSERT_TRUE(loadFrom(server.url(QStringLiteral("/book.json"))));
    EXPECT_EQ(store.rowCount(), 2);
}

// Nesting deeper than a directory ever goes: refused, never a stack overflow.
QByteArray nestedArrays(int depth)
{
    // A depth of 2 gives "[[]]".
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

struct DocumentCase {
    QByteArray body;
    std::vector<const char *> rows;  // number=name after the merge
};

class DirectoryDocuments : public testing::TestWithParam<DocumentCase> {};

// One contact of the user's own is stored first, so each case also shows what a document does to a
// contact that is not from the directory. Rows are compared as number=name/info.
TEST_P(DirectoryDocuments, EveryFormatGivesItsEntries)
{
    QTemporaryDir dir;
    ContactStore store(dir.filePath(QStringLiteral("Contacts.xml")), nullptr);
    store.load();
    Contact mine;
    mine.name = QStringLiteral("Mine");
    mine.number = QStringLiteral("1");
    store.addOrUpdate(mine, true, false, ~ContactFields(0));

    DirectoryDocument::merge(store, DirectoryDocument::parse(GetParam().body));
    store.sort(ContactStore::NumberColumn, Qt::AscendingOrder);
    QStringList shown;
    for (int row = 0; row < store.rowCount(); ++row)
        shown << store.row(row).number + u'=' + store.row(row).name + u'/' + store.row(row).info;
    QStringList expected;
    for (const char *row : GetParam().rows)
        expected << QString::fromUtf8(row);
    EXPECT_EQ(shown, expected);
}

// A string is needed for a JSON number, so "phone" 5 is used and the numeric 7 is not. A unit with
// Phone1 and Phone2 gives one contact, under the first. In the element format, values placed
// before the number are not used: Dee is shown as 6 and Eve gets no info. Contact 1 keeps the name
// Mine there but takes the info, whereas the attribute format does rename it. Input with no usable
// entries, such as arrays nested 200000 deep, leaves the user's contact as it was.
INSTANTIATE_TEST_SUITE_P(
    Formats, DirectoryDocuments,
    testing::Values(
        DocumentCase{"null", {"1=Mine/"}}, DocumentCase{"[]", {"1=Mine/"}},
        DocumentCase{R"([{"phone": "5", "firstname": "Ana", "lastname": "Reis", "number": 7}])", {"1=Mine/", "5=Ana Reis/"}},
        DocumentCase{"<?xml version=\"1.0\"?><contacts><contact name=\"A &amp; B\" number=\"2\" info=\"lunch\" "
                     "directory=\"0\"/><contact name=\"Mine too\" number=\"1\"/></contacts>",
                     {"1=Mine too/", "2=A & B/lunch"}},
        DocumentCase{"<YealinkIPPhoneBook><Title>x</Title><Menu Name=\"Staff\"><Unit Name=\"Bo\" Phone1=\"3\" "
                     "Phone2=\"33\"/><Unit Name=\"Cy\" Phone3=\"4\"/></Menu></YealinkIPPhoneBook>",
                     {"1=Mine/", "3=Bo/", "4=Cy/"}},
        DocumentCase{"<IPPhoneDirectory><DirectoryEntry><Name>Dee</Name><Telephone>6</Telephone></DirectoryEntry>"
                     "<entry><extension>1</extension><name>Renamed</name><info>away</info></entry>"
                     "<entry><info>first</info><extension>7</extension><name>Eve</name></entry></IPPhoneDirectory>",
                     {"1=Mine/away", "6=6/", "7=Eve/"}},
        DocumentCase{"\xff\xfe<contacts/>", {"1=Mine/"}}, DocumentCase{nestedArrays(20), {"1=Mine/"}},
        DocumentCase{nestedArrays(200000), {"1=Mine/"}}));

// An accountId of 0 means that no account is active.
struct UrlCase {
    const char *urlTemplate;
    int accountId;
    const char *expected;
};

class DirectoryUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(DirectoryUrls, TemplateIsFilledFromTheAccount)
{
    Account account;
    // The dot, the at sign and the space in the password below make it visible whether a
    // placeholder is percent-encoded. The time is passed in as an argument, so {time} has a fixed
    // result.
    account.username = QStringLiteral("ana.l@x");
    account.password = QStringLiteral("p w");
    account.server = QStringLiteral("pbx.example.org");
    EXPECT_EQ(DirectoryDocument::buildUrl(QString::fromUtf8(GetParam().urlTemplate), account, GetParam().accountId,
                                          1700000000),
              QString::fromUtf8(GetParam().expected));
}

// Each %s takes the next of username, password and server, unencoded; a fourth one yields nothing,
// and %% becomes a single percent sign. Other sequences, such as %d and %20, stay as they are.
// Named placeholders are percent-encoded, even the dot, so "ana.l@x" becomes "ana%2el%40x". With
// account 0 the server becomes localhost and the other values are blank, including the MD5 value.
INSTANTIATE_TEST_SUITE_P(
    Templates, DirectoryUrls,
    testing::Values(
        UrlCase{"http://d/book.xml", 1, "http://d/book.xml"},
        UrlCase{"http://%s:%s@%s/b?x=100%%", 1, "http://ana.l@x:p w@pbx.example.org/b?x=100%"},
        UrlCase{"http://{server}/b?u={username}&p={password}&t={time}", 1,
                "http://pbx.example.org/b?u=ana%2el%40x&p=p%20w&t=1700000000"},
        UrlCase{"http://{server}/b?m={md5_password}", 1, "http://pbx.example.org/b?m=782213d5eb51edb7aa97ccfc7388e18e"},
        UrlCase{"http://{server}/b?u={username}&m={md5_password}", 0, "http://localhost/b?u=&m="},
        UrlCase{"http://d/%d%20%s%s%s%s", 1, "http://d/%d%20ana.l@xp wpbx.example.org"}));

// Positive values are limited to between 60 and 86400 seconds. Zero and a missing max-age both
// mean the default of 3600, so zero is not raised to 60. Header and directive names match in
// either case, and a number too large for an integer counts as very long and gives 86400.
TEST(DirectoryDelay, CacheHeaderIsClamped)
{
    const auto delay = [](const char *headers) { return DirectoryDocument::reloadDelaySeconds(QByteArray(headers)); };
    EXPECT_EQ(delay("HTTP/1.1 200 OK\r\nCache-Control: max-age=30\r\n\r\n"), 60);
    EXPECT_EQ(delay("HTTP/1.1 200 OK\r\ncache-control: no-cache, MAX-AGE=7200\r\n\r\n"), 7200);
    EXPECT_EQ(delay("HTTP/1.1 200 OK\r\nCache-Control: max-age=100000\r\n\r\n"), 86400);
    EXPECT_EQ(delay("HTTP/1.1 200 OK\r\nCache-Control: max-age=0\r\n\r\n"), 3600);
    EXPECT_EQ(delay("HTTP/1.1 200 OK\r\nExpires: 0\r\n\r\n"), 3600);
    EXPECT_EQ(delay("HTTP/1.1 200 OK\r\nCache-Control: max-age=99999999999999999999\r\n\r\n"), 86400);
}

}  // namespace
