#include "ui/CmainDlg.h"

#include "app/SingleInstance.h"
#include "settings/SettingsFixture.h"
#include "ui/TrayIcon.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPointer>
#include <QTest>

namespace {

class CmainDlgTest : public testing::Test, protected SettingsFixture {
protected:
    AppSettings settings = load();
};

TEST_F(CmainDlgTest, TitleBarCloseOnlyHides)
{
    CmainDlg window(settings, {});
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(CmainDlgTest, StartOptionsDecideWindowAndTray)
{
    CmainDlg minimized(settings, {false, true});
    EXPECT_FALSE(minimized.isVisible());
    EXPECT_NE(minimized.trayIcon(), nullptr);

    CmainDlg hidden(settings, {true, true});
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_EQ(hidden.trayIcon(), nullptr);
}

TEST_F(CmainDlgTest, TrayClickTogglesTheWindow)
{
    CmainDlg window(settings, {false, true});
    emit window.trayIcon()->toggleWindowRequested();
    EXPECT_TRUE(window.isVisible());
    emit window.trayIcon()->toggleWindowRequested();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(CmainDlgTest, MessagesOfASecondStart)
{
    CmainDlg window(settings, {false, true});
    // Before the engine runs, relayed commands are refused: the sender brings the window up.
    EXPECT_EQ(window.onInstanceMessage(SingleInstance::Relay, QStringLiteral("/answer")), 1u);
    EXPECT_EQ(window.onInstanceMessage(42, QStringLiteral("x")), 1u);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.onInstanceMessage(SingleInstance::BringToFront, QString()), 0u);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(CmainDlgTest, CloseRequestDestroysTheWindowAndSavesTheSettings)
{
    QPointer<CmainDlg> window = new CmainDlg(settings, {});
    settings.volumeRing = 33;
    settings.saveLater();
    EXPECT_FALSE(readUtf16File(settingsPath()).contains(QStringLiteral("volumeRing=33")));

    EXPECT_EQ(window->onInstanceMessage(SingleInstance::Close, QString()), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("volumeRing=33")));
}

TEST_F(CmainDlgTest, DeferredSaveWritesOnceAfterFiveSeconds)
{
    CmainDlg window(settings, {false, true});
    settings.mainX = 10;
    settings.saveLater();
    QTest::qWait(2500);
    settings.mainX = 20;
    settings.saveLater();  // re-arms the timer
    QTest::qWait(4000);
    EXPECT_FALSE(readUtf16File(settingsPath()).contains(QStringLiteral("mainX=")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readUtf16File(settingsPath()).contains(QStringLiteral("mainX=20")); },
                                2000));
}

}  // namespace
