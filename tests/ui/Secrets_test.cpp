// A whole session with the log on: digest registration, a call, the users
// directory behind a URL with credentials, and a crash report at the end.
// None of the secrets may show up in any of the files the program leaves.

#include "CallsFixture.h"

#include "app/CrashHandler.h"
#include "contacts/ContactStore.h"
#include "contacts/UsersDirectory.h"
#include "support/HttpFileServer.h"
#include "support/Kamailio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("Zq7-sip-Secret");
const QString kDirectoryPassword = QStringLiteral("Dir-Pa55-word");

// Kept as a function of its own and out of the undefined-behaviour sanitizer's checks, which would
// otherwise report the null write themselves.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void writeThroughNull()
{
    // Volatile pointer: the compiler cannot see it is null and trap instead.
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
}

TEST_F(CallsFixture, NoSecretReachesTheLogOrTheCrashReport)
{
    Kamailio server(QStringLiteral("example.test"));
    server.addUser(QStringLiteral("alice"), kPassword);
    server.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    // Bob registers from this port and later answers on it, so the server can find him under the
    // address it stored.
    const quint16 bobPort = freeTcpUdpPort();
    {
        // The inner block ends this process object before the next one binds the same port.
        Sipp registration(sippScenario("uac_register_auth.xml"));
        registration.setLocalPort(bobPort);
        registration.setRemotePort(server.port());
        registration.setKey(QStringLiteral("user"), QStringLiteral("bob"));
        registration.setKey(QStringLiteral("domain"), server.domain());
        registration.setAuth(QStringLiteral("bob"), QStringLiteral("pw"));
        ASSERT_TRUE(registration.start());
        ASSERT_EQ(registration.waitForFinished(15000), 0) << server.log().toStdString();
    }
    Sipp bob(sippScenario("uas_answer.xml"));
    bob.setLocalPort(bobPort);
    ASSERT_TRUE(bob.start());
    HttpFileServer web;
    ASSERT_TRUE(web.start());
    web.setFile(QStringLiteral("book.json"), R"([{"name": "Reception", "number": "100"}])");

    // The settings are complete, logging included, before start() sets the session going.
    settings.enableLog = true;
    settings.enableLocalAccount = false;
    settings.accountId = 1;
    settings.account.server = server.address();
    settings.account.proxy = server.address();
    settings.account.domain = server.domain();
    settings.account.username = QStringLiteral("alice");
    settings.account.password = kPassword;
    settings.account.credentialsStored = true;
    // The directory's password sits in the user part of the URL, and the query has placeholders
    // for a user name and password.
    settings.usersDirectory = QStringLiteral("http://reader:%1@127.0.0.1:%2/book.json?user={username}&pw={password}")
                                  .arg(kDirectoryPassword)
                                  .arg(web.port());
    start();
    // An optional, because the signal may carry an empty string, which still counts as registered.
    std::optional<QString> registered;
    QObject::connect(engine.get(), &EngineController::registered,
                     [&](const QString &pending) { registered = pending; });
    engine->registerActiveAccount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return registered.has_value(); }, 5000)) << server.log().toStdString();

    ContactStore store(dir.filePath(QStringLiteral("Contacts.xml")), nullptr);
    store.load();
    UsersDirectory directory(settings, store);
    QSignalSpy loaded(&directory, &UsersDirectory::loaded);
    directory.load();
    ASSERT_TRUE(loaded.wait(20000));
    // Shows that the directory was really fetched. Otherwise the search below would prove nothing
    // about its credentials.
    ASSERT_NE(store.findByNumber(QStringLiteral("100")), nullptr) << "the directory was not read";

    ASSERT_TRUE(calls->makeCall(QStringLiteral("bob"), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.receivedMessages().size() >= 2; }, 5000));
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(bob), 0) << bob.messageLog().toStdString();
    // The engine is gone before the fork, which copies just the calling thread into the child, and
    // before the log is read.
    engine.reset();

    // A crash with all of this in memory. Each test runs in a process of its
    // own, so the handler installed here goes with it.
    CrashHandler::install(settings.paths.logDir, QStringLiteral("/nonexistent"), QDateTime::currentDateTime());
    const pid_t child = fork();
    if (child == 0)
        writeThroughNull();
    int status = 0;
    // Waiting for the child to end keeps the scan below from running before the crash has been
    // dealt with.
    waitpid(child, &status, 0);

    // Digest authentication uses the MD5 of user, realm and password, and whoever has that hash
    // can log in to the realm without the password. Both letter cases are searched, since
    // contains() tells them apart.
    const QByteArray ha1 = QCryptographicHash::hash("alice:example.test:" + kPassword.toUtf8(),
                                                    QCryptographicHash::Md5).toHex();
    // The form in which HTTP Basic authentication sends the user name and password: encoded, not
    // encrypted.
    const QByteArray basic = ("reader:" + kDirectoryPassword.toUtf8()).toBase64();
    const QList<QByteArray> secrets{kPassword.toUtf8(), ha1, ha1.toUpper(), kDirectoryPassword.toUtf8(), basic};
    const QString logFile = settings.paths.logFile;
    // An empty log would pass the search below, so the test first makes sure that SIP messages
    // were written.
    ASSERT_TRUE(readBytes(logFile).contains("REGISTER sip:")) << "the log holds no SIP messages";
    struct stat logStatus {};
    stat(QFile::encodeName(logFile).constData(), &logStatus);
    // The mask keeps the permission bits alone: the owner may read and write, nobody else
    // anything.
    EXPECT_EQ(logStatus.st_mode & 0777, 0600u);
    int reports = 0;
    // Looks at the files directly in the log directory, not in folders below it.
    QDirIterator files(settings.paths.logDir, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        reports += path.endsWith(u".dmp");
        const QByteArray content = readBytes(path);
        for (const QByteArray &secret : secrets)
            EXPECT_FALSE(content.contains(secret)) << path.toStdString() << " holds " << secret.toStdString();
    }
    // Exactly one report proves that the crash was caught and that its file was among those
    // searched.
    EXPECT_EQ(reports, 1);
}

}  // namespace
