#include "app/CrashHandler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A real invalid memory access, not a raised signal: the handler runs on a
// faulting thread, as it does in a crash.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void writeThroughNull()
{
    // Volatile pointer: the compiler cannot see it is null and trap instead.
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
}

class CrashHandlerTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString marker = dir.filePath(QStringLiteral("restarted"));
    QString program = dir.filePath(QStringLiteral("brisavoz"));

    void SetUp() override
    {
        // Stands in for the program: a restart leaves a mark.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Crashes a child process with the handler installed; returns its wait status.
    int crashChild(int secondsUp, bool engineRunning)
    {
        const pid_t child = fork();
        if (child == 0) {
            CrashHandler::install(dir.path() + u'/', program,
                                  QDateTime::currentDateTime().addSecs(-secondsUp));
            CrashHandler::setEngineRunning(engineRunning);
            writeThroughNull();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    QString report() const
    {
        const QStringList dumps = QDir(dir.path()).entryList({QStringLiteral("dump*.dmp")});
        if (dumps.size() != 1)
            return {};
        QFile file(dir.filePath(dumps.first()));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    bool restarted(int waitMs) const
    {
        for (int i = 0; i < waitMs / 50 && !QFile::exists(marker); ++i)
            QThread::msleep(50);
        return QFile::exists(marker);
    }
};

TEST_F(CrashHandlerTest, CrashWritesAReportAndEndsWithTheSignal)
{
    const int status = crashChild(60, false);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    const QString text = report();
    EXPECT_TRUE(text.startsWith(QStringLiteral("signal: 11 (Segmentation fault)\ntime: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("backtrace:\n")));
    EXPECT_GT(text.count(u'\n'), 4);  // frames follow
    EXPECT_FALSE(restarted(500));
}

TEST_F(CrashHandlerTest, RunningEngineAfterTenSecondsRestartsTheProgram)
{
    const int status = crashChild(11, true);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(report().isEmpty());
    EXPECT_TRUE(restarted(5000));
}

TEST_F(CrashHandlerTest, EarlyCrashIsNotRestarted)
{
    const int status = crashChild(2, true);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(restarted(500));
}

}  // namespace
