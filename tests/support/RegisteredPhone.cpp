/*
 * Runs a copy of the program against a private SIP server and measures it from outside. start()
 * writes the settings, launches the copy and watches the server's log for the registration. After
 * that relay() starts the same copy again in the same environment, while ping() goes through
 * SingleInstance from the test process, so both depend on the phone's program path and runtime
 * folder. The other readers take their figures from /proc by process id or list the portable
 * folder.
 */
#include "support/RegisteredPhone.h"

#include "app/SingleInstance.h"
#include "support/FreePort.h"
#include "support/ProgramCopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTest>

RegisteredPhone::RegisteredPhone(const QString &programPath)
{
    program_ = copyProgram(programPath, home_.filePath(QStringLiteral("phone")));
}

RegisteredPhone::~RegisteredPhone()
{
    // Waiting after the kill matters: the temporary folders are removed only after this body, when
    // the process no longer uses them.
    if (phone_.state() != QProcess::NotRunning) {
        phone_.kill();
        phone_.waitForFinished();
    }
}

QProcessEnvironment RegisteredPhone::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    env.insert(QStringLiteral("HOME"), home_.path());
    // Clients that honour these variables send their web requests to a loopback port. The no_proxy
    // variables go too, so no host is exempt.
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:9"));
    env.remove(QStringLiteral("no_proxy"));
    env.remove(QStringLiteral("NO_PROXY"));
    return env;
}

bool RegisteredPhone::start(const QString &extraSettings)
{
    server_.addUser(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    server_.addUser(QStringLiteral("bob"), QString::fromLatin1(kBobPassword));
    if (!server_.start())
        return false;
    sipPort_ = freeTcpUdpPort();
    // The extra lines land before [Account1], so they must end with a line break or the section
    // header would join the last one. The two-string arg() fills %2 and %3 in one pass, so a
    // percent sign in them is not taken for a marker.
    const QString settings =
        QStringLiteral("[Settings]\r\nsourcePort=%1\r\naccountId=1\r\naudioCodecs=PCMU/8000/1\r\nsingleMode=0\r\n"
                       "%3[Account1]\r\nlabel=Alice\r\nserver=%2\r\nproxy=%2\r\ndomain=example.test\r\n"
                       "username=alice\r\npassword=alice-pw\r\n")
            .arg(sipPort_)
            .arg(server_.address(), extraSettings);
    QFile file(home_.filePath(QStringLiteral("phone/brisavoz.ini")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A UTF-16 little-endian byte order mark, then the text; size() counts 16-bit units, hence the
    // doubling.
    file.write(QByteArray("\xFF\xFE", 2)
               + QByteArray(reinterpret_cast<const char *>(settings.utf16()), settings.size() * 2));
    file.close();

    // This process finds the phone's socket where the phone puts it.
    qputenv("XDG_RUNTIME_DIR", runtimeDir_.path().toUtf8());
    phone_.setProcessEnvironment(environment());
    phone_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    phone_.setStandardOutputFile(QProcess::nullDevice());
    phone_.start(program_, {QStringLiteral("/minimized")});
    // qWaitFor() keeps this thread's events running meanwhile. After a timeout the phone is left
    // running until the destructor.
    return phone_.waitForStarted() && QTest::qWaitFor([&] { return registrations() > 0; }, 15000);
}

bool RegisteredPhone::isRunning() const
{
    return phone_.state() == QProcess::Running;
}

int RegisteredPhone::registrations() const
{
    return int(server_.log().count(QStringLiteral("registering sip:alice@example.test")));
}

int RegisteredPhone::relay(const QStringList &arguments)
{
    QProcess second;
    second.setProcessEnvironment(environment());
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(program_, arguments);
    if (!second.waitForFinished(10000))
        return -1;
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

std::optional<qint64> RegisteredPhone::ping() const
{
    // A kind the phone does not know: answered 1 at once by its main thread.
    const SingleInstance instance(program_);
    // Made first: it gives a thread of the caller's own the event dispatcher
    // the request runs on. The request always ends, at the latest by its timeout.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> micros;
    // The callback uses locals by reference, which exec() keeps alive. It must come from the event
    // loop, since a quit() before exec() would be lost.
    instance.send(99, QString(), [&](std::optional<quint32> answer) {
        if (answer)
            micros = clock.nsecsElapsed() / 1000;
        loop.quit();
    });
    loop.exec();
    return micros;
}

int RegisteredPhone::openFiles() const
{
    // QDir::System is needed to list descriptors such as sockets and pipes, whose links point to
    // no real path.
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(phone_.processId())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

qint64 RegisteredPhone::statusValue(const QByteArray &name) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(phone_.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon stops a longer name with the same beginning from matching. "VmRSS:   51234 kB"
        // gives 51234.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

qint64 RegisteredPhone::residentKiB() const
{
    return statusValue("VmRSS");
}

int RegisteredPhone::threads() const
{
    return int(statusValue("Threads"));
}

QStringList RegisteredPhone::files() const
{
    return QDir(home_.filePath(QStringLiteral("phone"))).entryList(QDir::Files | QDir::Hidden);
}
