/*
 * Checks when the program asks an update server for news and when it shows the user a question
 * about it. A local HTTP server hands out a small text file, and each test sets the interval,
 * calls checkAtStart and then looks at three traces: the server's request log, the question box
 * and the saved check time. The checker works on the fixture's settings object, so a test can
 * change the interval between two starts. Links the user accepts end in a UrlCatcher instead of a
 * browser.
 */
#include "ui/UpdateChecker.h"

#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/HttpFileServer.h"
#include "ui/UrlCatcher.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kFile = QStringLiteral("softphone-update.txt");

class UpdateCheckerTest : public testing::Test, protected SettingsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        settings.updatesInterval = QStringLiteral("daily");
    }

    // One engine start; true when a request was answered (or failed).
    bool startEngine(UpdateChecker &checker)
    {
        // The spy is connected before the check begins, so even an immediate answer is counted. A
        // failed request also emits the signal; false means that 15 seconds passed without one.
        QSignalSpy answered(&checker, &UpdateChecker::answered);
        checker.checkAtStart();
        return answered.wait(15000);
    }

    HttpFileServer server;
    AppSettings settings = load();
    QWidget window;
};

struct ServedCase {
    const char *name;
    QByteArray body;  // empty: no file, the server answers 404
    bool asks;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const ServedCase &c, std::ostream *out)
{
    *out << c.name;
}

class ServedAnswers : public UpdateCheckerTest, public testing::WithParamInterface<ServedCase> {};

TEST_P(ServedAnswers, OnlyANewerVersionBringsTheQuestion)
{
    if (!GetParam().body.isEmpty())
        server.setFile(kFile, GetParam().body);
    UpdateChecker checker(settings, window, server.address(), QStringLiteral("2.5.1"));
    ASSERT_TRUE(startEngine(checker));
    // The program runs as 2.5.1, so 2.5.2 asks, while 2.5.1 and 2.5.0 stay silent.
    EXPECT_EQ(checker.question() != nullptr, GetParam().asks);
    // The server logs a request after answering it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(server.requests(), QStringList{"/softphone-update.txt?version=2.5.1&client=Brisavoz&lite=1"});
}

// A served file has the download link on line one, the version on line two and notes after that,
// with either kind of line end. The malformed page has no version on a second line, so it asks
// nothing even though 2.5.2 occurs in it.
INSTANTIATE_TEST_SUITE_P(
    LocalServer, ServedAnswers,
    testing::Values(ServedCase{"Newer", "http://127.0.0.1/get\r\n2.5.2\r\nNotes\r\n", true},
                    ServedCase{"Same", "http://127.0.0.1/get\n2.5.1\n", false},
                    ServedCase{"Older", "http://127.0.0.1/get\n2.5.0\n", false},
                    ServedCase{"Malformed", "<html><body>2.5.2</body></html>\n", false},
                    ServedCase{"Missing", "", false}),
    [](const testing::TestParamInfo<ServedCase> &info) { return info.param.name; });

TEST_F(UpdateCheckerTest, AnUnreachableServerIsSilentAndTheTimeIsStillTaken)
{
    const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(freeTcpUdpPort());
    UpdateChecker checker(settings, window, nobody, QStringLiteral("2.5.1"));
    ASSERT_TRUE(startEngine(checker));
    EXPECT_EQ(checker.question(), nullptr);
    // The time is taken on failure too, so an unreachable server counts as a check made.
    EXPECT_GT(settings.checkUpdatesTime, 0);
    EXPECT_GT(load().checkUpdatesTime, 0);  // saved at once
}

TEST_F(UpdateCheckerTest, TheQuestionComesAtMostOncePerIntervalAndYesOpensTheDownload)
{
    // The scheme must match the link served below, otherwise the click on Yes would reach the real
    // desktop.
    UrlCatcher browser(QStringLiteral("https"));
    server.setFile(kFile, "https://brisavoz.org/download\n9.0\nAll new.\n");
    UpdateChecker checker(settings, window, server.address(), QStringLiteral("2.5.1"));
    ASSERT_TRUE(startEngine(checker));
    QMessageBox *question = checker.question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Brisavoz Update Available"));
    EXPECT_EQ(question->text(), QStringLiteral("Do you want to update now?\n\nAll new."));
    EXPECT_TRUE(question->isVisible());
    question->button(QMessageBox::Yes)->click();
    // The box may go away only once events have run, hence the wait instead of a direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !checker.question(); }));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://brisavoz.org/download"))});

    // A restart within the day asks nothing.
    checker.checkAtStart();
    // No signal tells that nothing was sent, so the test gives a stray request 300 ms to show up.
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(checker.question(), nullptr);
}

TEST_F(UpdateCheckerTest, NoClosesTheQuestionWithoutOpeningAnything)
{
    UrlCatcher browser(QStringLiteral("http"));
    server.setFile(kFile, "http://127.0.0.1/get\n9.0\n\n");
    UpdateChecker checker(settings, window, server.address(), QStringLiteral("2.5.1"));
    ASSERT_TRUE(startEngine(checker));
    ASSERT_NE(checker.question(), nullptr);
    // Empty notes leave out the blank lines too, unlike the text with "All new." above.
    EXPECT_EQ(checker.question()->text(), QStringLiteral("Do you want to update now?"));
    checker.question()->button(QMessageBox::No)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !checker.question(); }));
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(UpdateCheckerTest, NeverAsksNothingAndAlwaysAsksAtEveryStart)
{
    server.setFile(kFile, "http://127.0.0.1/get\n2.5.1\n");
    UpdateChecker checker(settings, window, server.address(), QStringLiteral("2.5.1"));
    settings.updatesInterval = QStringLiteral("never");
    checker.checkAtStart();
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().isEmpty());
    // Zero shows that a skipped check does not take the time either.
    EXPECT_EQ(settings.checkUpdatesTime, 0);

    // With this value the time stored by the first start does not hold back the second.
    settings.updatesInterval = QStringLiteral("always");
    ASSERT_TRUE(startEngine(checker));
    ASSERT_TRUE(startEngine(checker));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }));
}

}  // namespace
