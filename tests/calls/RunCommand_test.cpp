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

#include <memory>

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

    // Whether a process runs the script (its path is in the command line).
    static bool isRunning(const QString &script)
    {
        const QByteArray path = QFile::encodeName(script);
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (readBytes(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(path))
                return true;
        }
        return false;
    }

    // Runs the command and waits until the caller would go on.
    void runToEnd(const QString &command, const QString &userPart,
                  std::chrono::milliseconds limit = RunCommand::kWaitLimit)
    {
        bool wentOn = false;
        RunCommand(nullptr, limit).run(command, userPart, &context, [&] { wentOn = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return wentOn; }, 15000));
    }

    static EngineEvent numbered(int n)
    {
        EngineEvent event;
        event.message = n;
        return event;
    }

    QTemporaryDir dir;
    QObject context;
    QList<std::pair<int, QString>> logged;
};

// Callers' user parts come from the network: whatever they hold reaches the
// program as one argument, byte for byte, and no shell ever sees them.
class HostileUserPartTest : public RunCommandTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(HostileUserPartTest, UserPartIsExactlyOneArgument)
{
    const QString program =
        script(QStringLiteral("log call.sh"),
               "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
    const QString userPart = QString::fromUtf8(GetParam());

    runToEnd(QStringLiteral("\"%1\" --event \"call start\"").arg(program), userPart);

    EXPECT_EQ(QString::fromUtf8(readBytes(folder() + QStringLiteral("args"))),
              QStringLiteral("[--event]\n[call start]\n[%1]\n").arg(userPart));
    const QStringList everything = QDir(folder()).entryList(QDir::Files);
    EXPECT_EQ(everything, QStringList({QStringLiteral("args"), QStringLiteral("log call.sh")}));
}

INSTANTIATE_TEST_SUITE_P(Callers, HostileUserPartTest,
                         testing::Values("200 \"Bob\" $(touch pwned); touch pwned2 `touch pwned3` *",
                                         "bob smith", "'single' \"double\"", "a;touch pwned", "$(touch pwned)",
                                         "`touch pwned`", "line\ntouch pwned", "back\\slash\\", "$HOME ${PATH} ~",
                                         "|touch pwned&& >pwned <args", "Jos\u00e9 \u5f20\u4f1f \U0001F4DE",
                                         "--event", "-c touch pwned"));

TEST_F(RunCommandTest, EmptyUserPartAddsNoArgument)
{
    const QString program = script(QStringLiteral("count.sh"), "echo $# > \"$(dirname \"$0\")/count\"\n");
    runToEnd(QStringLiteral("  \"%1\"  ").arg(program), QString());
    EXPECT_EQ(readBytes(folder() + QStringLiteral("count")), QByteArray("0\n"));
}

TEST_F(RunCommandTest, MissingProgramIsLoggedAndGoesOn)
{
    runToEnd(dir.path() + QStringLiteral("/no such program"), QStringLiteral("200"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.front().first, 1);
    EXPECT_TRUE(logged.front().second.contains(QStringLiteral("no such program")))
        << logged.front().second.toStdString();
}

TEST_F(RunCommandTest, EmptyCommandGoesOnAtOnce)
{
    bool wentOn = false;
    RunCommand().run(QStringLiteral("   "), QStringLiteral("200"), &context, [&] { wentOn = true; });
    EXPECT_TRUE(wentOn);
    EXPECT_TRUE(logged.isEmpty());
}

// The program outlives the wait and is not stopped: its mark appears only
// after the caller went on.
TEST_F(RunCommandTest, SlowProgramIsLeftRunningAfterTheLimit)
{
    const QString mark = folder() + QStringLiteral("done");
    const QString program = script(QStringLiteral("slow.sh"), "sleep 2\ntouch \"$(dirname \"$0\")/done\"\n");

    runToEnd(u'"' + program + u'"', QStringLiteral("200"), 100ms);

    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 20000));
    // Its process object goes once it has seen the program end; the leak
    // checker would find it otherwise.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isRunning(program); }, 10000));
    QTest::qWait(500);
}

// Events queued before the command and posted while it runs wait until the
// caller went on, also across a second command started from there; the
// window's own events keep flowing meanwhile.
TEST_F(RunCommandTest, EngineEventsWaitUntilTheCallerWentOn)
{
    EventQueue queue;
    QStringList seen;
    queue.setHandler([&](const EngineEvent &event) { seen << QString::number(event.message); });
    const QString program = u'"' + script(QStringLiteral("quick.sh"), "sleep 0.3\n") + u'"';
    const RunCommand command(&queue);

    queue.post(numbered(1));
    command.run(program, QStringLiteral("200"), &context, [&] {
        seen << QStringLiteral("first done");
        command.run(program, QStringLiteral("200"), &context, [&] { seen << QStringLiteral("second done"); });
    });
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        queue.post(numbered(2));
    });

    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 4; }, 5000)) << seen.join(u',').toStdString();
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("first done"), QStringLiteral("second done"), QStringLiteral("1"),
                                 QStringLiteral("2")}));
}

// A caller that is gone is not called back; the events it held flow again.
TEST_F(RunCommandTest, CallerGoneBeforeTheProgramEnded)
{
    EventQueue queue;
    QList<int> seen;
    queue.setHandler([&](const EngineEvent &event) { seen << event.message; });
    auto caller = std::make_unique<QObject>();
    bool wentOn = false;
    RunCommand(&queue).run(u'"' + script(QStringLiteral("slow.sh"), "sleep 1\n") + u'"', QString(), caller.get(),
                           [&] { wentOn = true; });
    queue.post(numbered(7));
    caller.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
    QTest::qWait(1500);
    EXPECT_FALSE(wentOn);
    EXPECT_EQ(seen, QList<int>{7});
}

} // namespace
