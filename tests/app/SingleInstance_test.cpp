/*
 * Plays both the running instance and later starts inside one test process, over a local socket in
 * a temporary runtime directory. The listening side answers from the event loop of the test's
 * thread, so whoever waits for an answer must keep that loop turning: ask() does so around the
 * callback of send(), and whileServing() does so around a blocking call on another thread. A
 * request is two little-endian 32-bit numbers, kind and size in bytes, followed by zero-terminated
 * UTF-16 text; the reply is one such number.
 */
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no socket file is left over from the test
    // before.
    QTemporaryDir runtimeDir;
    // Nothing is started from this path; objects given the same path meet at the same socket.
    QString programPath = QStringLiteral("/opt/brisavoz/brisavoz");

    // Has to come before any serverNameFor(), which puts the socket below this directory.
    void SetUp() override { qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8()); }

    // Runs a blocking call of the second instance while the first one's event loop turns.
    template <class Call>
    auto whileServing(Call call)
    {
        // The launch policy is needed: a deferred call would never become ready, and the loop
        // below would not end.
        auto result = std::async(std::launch::async, call);
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return result.get();
    }

    // The second start's request, with the event loop turning until it is answered.
    static std::optional<quint32> ask(const SingleInstance &second, quint32 kind, const QString &text)
    {
        // Kept apart from the answer, because an empty answer is a result too: the request was
        // given up.
        bool answered = false;
        std::optional<quint32> answer;
        second.send(kind, text, [&](std::optional<quint32> reply) {
            answered = true;
            answer = reply;
        });
        EXPECT_FALSE(answered) << "answers come from the event loop, never from inside send()";
        // Has to stay above the nine seconds that the test with the hung instance allows, or this
        // wait would fail first.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        return answer;
    }

    // A raw request, for messages our own sender never builds.
    std::optional<quint32> sendRaw(const QByteArray &request)
    {
        return whileServing([&]() -> std::optional<quint32> {
            // Created inside the call, so that the socket belongs to the worker thread that uses
            // it.
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::serverNameFor(programPath));
            if (!socket.waitForConnected(1000))
                return std::nullopt;
            socket.write(request);
            socket.waitForBytesWritten(1000);
            // The reply may come in pieces, so nothing is read before all four bytes are there. A
            // closed connection or six seconds of silence ends the wait without a reply.
            while (socket.bytesAvailable() < 4)
                if (!socket.waitForReadyRead(6000))
                    return std::nullopt;
            return qFromLittleEndian<quint32>(socket.read(4).constData());
        });
    }
};

TEST_F(SingleInstanceTest, NobodyListening)
{
    SingleInstance second(programPath);
    EXPECT_FALSE(second.isRunning());
    EXPECT_FALSE(ask(second, SingleInstance::Relay, QStringLiteral("/answer")).has_value());
}

TEST_F(SingleInstanceTest, RelayReachesTheRunningInstanceWithItsAnswer)
{
    // Declared before the instance, so it outlives the handler that appends to it.
    QList<std::pair<quint32, QString>> received;
    SingleInstance first(programPath);
    ASSERT_TRUE(first.listen([&](quint32 kind, const QString &text) {
        received.append({kind, text});
        // Two different answers show that the handler's own return value travels back.
        return text == u"/answer" ? 1u : 0u;
    }));

    SingleInstance second(programPath);
    EXPECT_TRUE(second.isRunning());
    EXPECT_EQ(ask(second, SingleInstance::Relay, QStringLiteral("sip:100@ex")), 0u);
    EXPECT_EQ(ask(second, SingleInstance::Relay, QStringLiteral("/answer")), 1u);
    EXPECT_EQ(ask(second, SingleInstance::Relay, QStringLiteral("Zé €")), 0u);
    // The literal 1 pins the number that Relay has on the wire.
    const QList<std::pair<quint32, QString>> expected{
        {1, QStringLiteral("sip:100@ex")}, {1, QStringLiteral("/answer")}, {1, QStringLiteral("Zé €")}};
    EXPECT_EQ(received, expected);

    // While the first instance listens, another listen() for the same path has to fail instead of
    // taking the socket over.
    SingleInstance third(programPath);
    EXPECT_FALSE(third.listen([](quint32, const QString &) { return 0u; }));
}

// A running instance that hangs must not hang every later start with it.
TEST_F(SingleInstanceTest, InstanceThatNeverAnswersGivesUpInTime)
{
    // Accepts connections but never reads or replies, so isRunning() is true and only the sender's
    // own time limit can end the request.
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(SingleInstance::serverNameFor(programPath)));
    SingleInstance second(programPath);
    EXPECT_TRUE(second.isRunning());
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(ask(second, SingleInstance::Relay, QStringLiteral("/answer")).has_value());
    EXPECT_LT(waited.elapsed(), 9000);
}

TEST_F(SingleInstanceTest, MalformedRequestsAreAnsweredNotProcessed)
{
    QStringList texts;
    SingleInstance first(programPath);
    // The handler returns 0, so an answer of 1 below cannot have come from it.
    ASSERT_TRUE(first.listen([&](quint32, const QString &text) { return texts.append(text), 0u; }));

    // The size is passed apart from the payload so that the two can disagree.
    const auto request = [](quint32 kind, quint32 size, const QByteArray &payload) {
        QByteArray bytes(8, Qt::Uninitialized);
        qToLittleEndian<quint32>(kind, bytes.data());
        qToLittleEndian<quint32>(size, bytes.data() + 4);
        return bytes + payload;
    };
    EXPECT_EQ(sendRaw(request(1, 4, QByteArray("a\0b\0", 4))), 1u);        // not terminated
    EXPECT_EQ(sendRaw(request(1, 3, QByteArray("a\0\0", 3))), 1u);         // odd size
    EXPECT_EQ(sendRaw(request(1, 0xFFFFFFF0, QByteArray())), 1u);            // absurd size
    EXPECT_TRUE(texts.isEmpty());
    // The text ends at its first zero, as a C string does.
    EXPECT_EQ(sendRaw(request(1, 8, QByteArray("a\0\0\0b\0\0\0", 8))), 0u);
    // The eight bytes are four UTF-16 units: a, zero, b, zero. The b is dropped, yet the request
    // counts as well formed and gets the handler's 0.
    EXPECT_EQ(texts, QStringList{QStringLiteral("a")});
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedInstanceIsTakenOver)
{
    const QByteArray path = SingleInstance::serverNameFor(programPath).toUtf8();
    // Plain system calls, because QLocalServer removes its socket file when it closes, and here
    // the file has to remain.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);  // the file stays, nobody listens

    SingleInstance first(programPath);
    // Binding to a path that exists fails, so listen() succeeds only if the dead file is cleared
    // away first.
    EXPECT_TRUE(first.listen([](quint32, const QString &) { return 0u; }));
}

// Another user who can reach the socket (file modes relaxed here on purpose)
// is still refused: the peer's credentials decide, not the file's mode.
TEST_F(SingleInstanceTest, AnotherUsersRelayIsRefused)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    QStringList texts;
    SingleInstance first(programPath);
    ASSERT_TRUE(first.listen([&](quint32, const QString &text) { return texts.append(text), 0u; }));
    const QByteArray path = SingleInstance::serverNameFor(programPath).toUtf8();
    // The directory is created for its owner only; without this the other user would fail at
    // connect() and the credentials would never be looked at.
    chmod(QFile::encodeName(runtimeDir.path()).constData(), 0777);
    chmod(path.constData(), 0666);

    const pid_t child = fork();
    // The group is changed first, since after setuid() the process may no longer do it. Leaving
    // through _exit() skips the destructors, which would remove the parent's runtime directory.
    if (child == 0) {
        // Only system calls from here: the parent's threads are not in this process.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            _exit(4);
        // Relay "/exit": kind 1, then twelve bytes of UTF-16 with its ending zero.
        const char request[] = "\x01\0\0\0\x0c\0\0\0/\0e\0x\0i\0t\0\0\0";
        // The minus one drops the zero that the compiler adds to the literal: 8 bytes of header
        // and 12 of text are sent.
        if (write(fd, request, sizeof request - 1) < 0)
            _exit(5);
        char answer[4];
        // Zero, a closed connection, and a read error both count as refused; only received bytes
        // give exit code 1.
        _exit(read(fd, answer, sizeof answer) > 0 ? 1 : 0);
    }
    int status = -1;
    // The listener runs in this very process, so a blocking waitpid() would leave the child
    // waiting in read().
    while (waitpid(child, &status, WNOHANG) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 3-5: the test's own setup failed";
    EXPECT_TRUE(texts.isEmpty());
}

TEST_F(SingleInstanceTest, CopiesInOtherFoldersAreOtherPrograms)
{
    // The file name is the same in both, so the folder has to be part of what makes the socket
    // name.
    EXPECT_NE(SingleInstance::serverNameFor(QStringLiteral("/a/brisavoz")),
              SingleInstance::serverNameFor(QStringLiteral("/b/brisavoz")));
    EXPECT_TRUE(SingleInstance::serverNameFor(programPath).startsWith(runtimeDir.path()));
}

}  // namespace
