#include "calls/RunCommand.h"

#include "TestFiles.h"
#include "app/Log.h"
#include "engine/EventQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

class RunCommandTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Log::setSink([this](int level, const char *, const QString &text) { logged.append({level, text}); });
    }
    void TearDown() override { Log::setSink({}); }

    // An executable shell script in a folder whose name has a blank.
    QString script(const QString &name, const QByteArray &body)
    {
        QDir().mkpath(folder());
        const QString path = folder() + name;
        writeBytes(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString folder() const { return dir.path() + QStringLiteral("/event commands/"); }

    QTemporaryDir dir;
    QList<std::pair<int, QString>> logged;
};

TEST_F(RunCommandTest, UserPartIsExactlyOneArgument)
{
    const QString program =
        script(QStringLiteral("log call.sh"),
               "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
    const QString userPart = QStringLiteral("200 \"Bob\" $(touch pwned); touch pwned2 `touch pwned3` *");

    RunCommand().run(QStringLiteral("\"%1\" --event \"call start\"").arg(program), userPart);

    EXPECT_EQ(QString::fromUtf8(readBytes(folder() + QStringLiteral("args"))),
              QStringLiteral("[--event]\n[call start]\n[%1]\n").arg(userPart));
    const QStringList everything = QDir(folder()).entryList(QDir::Files);
    EXPECT_EQ(everything, QStringList({QStringLiteral("args"), QStringLiteral("log call.sh")}));
}

TEST_F(RunCommandTest, EmptyUserPartAddsNoArgument)
{
    const QString program = script(QStringLiteral("count.sh"), "echo $# > \"$(dirname \"$0\")/count\"\n");
    RunCommand().run(QStringLiteral("  \"%1\"  ").arg(program), QString());
    EXPECT_EQ(readBytes(folder() + QStringLiteral("count")), QByteArray("0\n"));
}

TEST_F(RunCommandTest, MissingProgramIsLoggedAndReturns)
{
    RunCommand().run(dir.path() + QStringLiteral("/no such program"), QStringLiteral("200"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.front().first, 1);
    EXPECT_TRUE(logged.front().second.contains(QStringLiteral("no such program")))
        << logged.front().second.toStdString();
}

TEST_F(RunCommandTest, EmptyCommandRunsNothing)
{
    RunCommand().run(QStringLiteral("   "), QStringLiteral("200"));
    EXPECT_TRUE(logged.isEmpty());
}

// The program outlives the wait and is not stopped: its mark appears only
// after run() has returned.
TEST_F(RunCommandTest, SlowProgramIsLeftRunningAfterTheLimit)
{
    const QString mark = folder() + QStringLiteral("done");
    const QString program = script(QStringLiteral("slow.sh"), "sleep 2\ntouch \"$(dirname \"$0\")/done\"\n");

    RunCommand(nullptr, 100ms).run(u'"' + program + u'"', QStringLiteral("200"));

    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 20000));
}

TEST_F(RunCommandTest, EngineEventsWaitForTheProgram)
{
    EventQueue queue;
    bool running = false;
    QList<bool> deliveredWhileRunning;
    queue.setHandler([&](const EngineEvent &) { deliveredWhileRunning.append(running); });
    const QString program = script(QStringLiteral("quick.sh"), "sleep 0.3\n");
    QTimer::singleShot(0, &queue, [&] { queue.post({}); });

    running = true;
    RunCommand(&queue).run(u'"' + program + u'"', QStringLiteral("200"));
    running = false;

    EXPECT_TRUE(QTest::qWaitFor([&] { return !deliveredWhileRunning.isEmpty(); }, 5000));
    EXPECT_EQ(deliveredWhileRunning, QList<bool>{false});
}

} // namespace
