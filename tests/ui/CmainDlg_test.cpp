/*
 * Drives the real main window through synthetic keys, clicks and directly emitted signals, then
 * checks widgets, the settings file and recorded requests. Tests write a settings file where they
 * need one, load it into the fixture's settings object and build the window on that object, so a
 * reload has to come before the window. Fakes stand in at the edges: FakeCallOperations records
 * call requests and UrlCatcher takes opened addresses. Windows that destroy themselves are created
 * on the heap and watched through a QPointer, while the others live on the stack. Results that
 * arrive through the event loop are awaited with a time limit.
 */
#include "ui/CmainDlg.h"

#include "app/LanguagePack.h"
#include "app/SingleInstance.h"
#include "engine/EngineController.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "contacts/CallHistory.h"
#include "ui/Calls.h"
#include "ui/CIconButton.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "contacts/ContactLookup.h"
#include "conversation/CClosableTabCtrl.h"
#include "conversation/MessagesDlg.h"
#include "ui/Dialer.h"
#include "ui/RinginDlg.h"
#include "ui/FakeCallOperations.h"
#include "ui/StatusBar.h"
#include "ui/TrayIcon.h"

#include "ui/UrlCatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QCloseEvent>
#include <QComboBox>
#include <QHelpEvent>
#include <QTextEdit>
#include <QToolTip>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Holds what would otherwise leak from one test into the next: the settings object each window
// works on, and the cleanup of process-wide state.
class CmainDlgTest : public testing::Test, protected SettingsFixture {
protected:
    // Runs after the test body, when windows on its stack are already gone. A popup or language
    // pack left behind would change the next test, since openMainMenu takes whatever popup is
    // active and the other tests expect English menu texts.
    void TearDown() override
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        LanguagePack::uninstall();
    }

    // Loaded before the test body runs, so a test that writes its own settings file must assign
    // load() again before it builds a window.
    AppSettings settings = load();
};


// Relies on the click returning while the menu is still open: a menu run in a blocking loop would
// never let the next line look for it. Gives null when no popup is active or the active one is not
// a menu.
QMenu *openMainMenu(CmainDlg &window)
{
    QTest::mouseClick(window.menuButton(), Qt::LeftButton);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Separators become "---", so one comparison of the list covers the grouping and the order as well
// as the texts.
QStringList itemTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Clicks the item of the open main menu that shows this text.
void choose(CmainDlg &window, const QString &text)
{
    // The text must match in full, including a shortcut after the tab, as in "Exit\tCtrl+Q". A
    // failed assertion leaves only this helper; the calling test goes on to its own checks.
    QMenu *menu = openMainMenu(window);
    ASSERT_NE(menu, nullptr);
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            // A real click at the item's centre goes through the menu's mouse handling, so a
            // disabled item is not triggered as it could be by a direct call.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            // The loop must not go on: the chosen action may already have changed the menu or
            // begun to destroy the window.
            return;
        }
    }
    FAIL() << "no item " << text.toStdString() << " in " << itemTexts(*menu).join(u'|').toStdString();
}

// An account section with a label, to be appended after a [Settings] section that picks it with
// accountId=1. The label is what the status bar shows for it.
const QString kWork = QStringLiteral("[Account1]\r\nlabel=Work\r\ndomain=example.org\r\nusername=alice\r\n");

TEST_F(CmainDlgTest, TitleBarCloseOnlyHides)
{
    CmainDlg window(settings, {});
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());
    QCoreApplication::processEvents();
    // The window lives on this test's stack, so a close that deleted it would free memory Qt does
    // not own.
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(CmainDlgTest, StartOptionsDecideWindowAndTray)
{
    // With only the second option set, the window starts hidden but reachable through the tray.
    // With both set, as below, there is no tray icon either.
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
    // Qt counts a minimized window as visible. The toggle therefore can't go by isVisible() alone,
    // or this click would hide the window instead of restoring it.
    window.showMinimized();
    emit window.trayIcon()->toggleWindowRequested();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(CmainDlgTest, MissedCallShowsInTheTrayUntilTheWindowComesBackFromIt)
{
    CmainDlg window(settings, {false, true});
    // Counts the signal, so that one return from the tray is reported exactly once.
    QSignalSpy restored(&window, &CmainDlg::restoredFromTray);
    window.setMissedCall(true);
    EXPECT_TRUE(window.trayIcon()->showsMissedCall());

    // Coming back with a missed call pending also switches to the Logs tab, although the window
    // started on another one.
    emit window.trayIcon()->toggleWindowRequested();
    EXPECT_EQ(window.currentTab(), CmainDlg::LogsTab);
    EXPECT_FALSE(window.trayIcon()->showsMissedCall());
    EXPECT_EQ(restored.size(), 1);

    // Selecting the Logs tab clears it as well.
    window.selectTab(CmainDlg::PhoneTab);
    // Set again while the window is shown on the Phone tab, so that only the tab change on the
    // next line can clear the mark.
    window.setMissedCall(true);
    QTest::keyClick(&window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(window.trayIcon()->showsMissedCall());
}

TEST_F(CmainDlgTest, NoticeClickBringsTheShownWindowForward)
{
    CmainDlg window(settings, {});
    emit window.trayIcon()->noticeClicked();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(CmainDlgTest, CtrlTabWalksTheTabsRoundAndTheChoiceIsKept)
{
    CmainDlg window(settings, {});
    EXPECT_EQ(window.currentTab(), CmainDlg::PhoneTab);
    // Shift+Tab arrives in Qt as Key_Backtab, not as Key_Tab with Shift. From Phone, the first
    // tab, the step back wraps to Contacts; the two steps forward then give Phone and Logs.
    QTest::keyClick(&window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.currentTab(), CmainDlg::ContactsTab);
    EXPECT_TRUE(window.page(CmainDlg::ContactsTab)->isVisible());
    EXPECT_FALSE(window.page(CmainDlg::PhoneTab)->isVisible());
    QTest::keyClick(&window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window.currentTab(), CmainDlg::PhoneTab);
    QTest::keyClick(&window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window.currentTab(), CmainDlg::LogsTab);
    EXPECT_TRUE(window.callsPage()->isVisible());
    EXPECT_EQ(settings.activeTab, CmainDlg::LogsTab);
    // Selecting the tab that is already current reports false, which tells callers that nothing
    // changed.
    EXPECT_FALSE(window.selectTab(CmainDlg::LogsTab));

    // The file is read straight after this call, so the settings have to be written before
    // destroyWindow returns. Logs is stored as 1.
    window.destroyWindow();
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("activeTab=1\r\n")));
}

TEST_F(CmainDlgTest, WindowOpensOnTheStoredTab)
{
    writeSettings(QStringLiteral("[Settings]\r\nactiveTab=2\r\n"));
    // The fixture loaded its settings before this file was written; without the reload the window
    // would open on the default tab.
    settings = load();
    CmainDlg window(settings, {});
    EXPECT_EQ(window.currentTab(), CmainDlg::ContactsTab);
    EXPECT_TRUE(window.page(CmainDlg::ContactsTab)->isVisible());
    EXPECT_FALSE(window.page(CmainDlg::PhoneTab)->isVisible());
    EXPECT_FALSE(window.callsPage()->isVisible());
}

TEST_F(CmainDlgTest, F2AnswersAndF4HangsUpFromAnywhereInTheWindow)
{
    CmainDlg window(settings, {});
    FakeCallOperations operations;
    window.setCallOperations(&operations);
    window.selectTab(CmainDlg::LogsTab);
    // The filter box is a text field and the list handles keys of its own, so these two show that
    // the shortcuts win over the focused widget.
    QTest::keyClick(window.callsPage()->filterBox(), Qt::Key_F2);
    QTest::keyClick(window.callsPage()->list(), Qt::Key_F4);
    // Must add no request: F2 answers only without a modifier, so the list below holds two entries
    // from three key presses.
    QTest::keyClick(window.callsPage()->list(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(operations.requests,
              (QStringList{QStringLiteral("answerRingingCall"), QStringLiteral("hangUpAllCalls 0")}));

    // With the operations not running, the key is dropped rather than queued, and the count stays
    // at two.
    operations.running = false;
    QTest::keyClick(&window, Qt::Key_F2);
    EXPECT_EQ(operations.requests.size(), 2);
}

TEST_F(CmainDlgTest, LogsTabListsTheHistoryNewestFirst)
{
    // A ring written past its end: slot 1 holds the newest call.
    QString text = QStringLiteral("[Settings]\r\ncallsLastKey=1\r\n[Calls]\r\n");
    for (int slot = 0; slot < 1000; ++slot) {
        // Age in calls, counted back from slot 1 and wrapped at 1000. Slot 1 gives 0, slot 0 gives
        // 1, slot 999 gives 1001 - 999 = 2 and slot 2 gives 999. These ages are also the rows
        // expected below.
        const int age = (1 - slot + 1000) % 1000;
        // Both the key and the two fields use %1, which one arg() call replaces everywhere. Each
        // step of age moves the call back by 60 seconds, so no two times are equal and the order
        // is unambiguous.
        text += QStringLiteral("%1=0%1;Caller %1;1;%2;5;x\r\n").arg(slot).arg(1700000000 - age * 60);
    }
    writeSettings(text);
    settings = load();
    CmainDlg window(settings, {});
    const QAbstractItemModel *rows = window.callsPage()->list()->model();
    ASSERT_EQ(rows->rowCount(), 1000);
    // Rows 0 to 2 cross the point where the ring wraps, and row 999 is the oldest call, in the
    // slot right after the newest.
    for (const auto &[row, name] : {std::pair{0, "Caller 1"}, {1, "Caller 0"}, {2, "Caller 999"}, {999, "Caller 2"}})
        EXPECT_EQ(rows->index(row, CallHistory::Name).data().toString(), QString::fromLatin1(name)) << row;
    EXPECT_EQ(window.callsPage()->list()->header()->sortIndicatorSection(), CallHistory::Time);
}

TEST_F(CmainDlgTest, PagesFollowTheWindowsSize)
{
    CmainDlg window(settings, {});
    auto *dialer = new QWidget;
    auto *designed = new QVBoxLayout(dialer);
    designed->setContentsMargins(0, 0, 0, 0);
    // Gives the otherwise empty page a preferred size of 100 by 200, so its place within the
    // window can be measured.
    designed->addSpacerItem(new QSpacerItem(100, 200));
    window.setPhonePage(dialer);
    ASSERT_TRUE(dialer->isVisible());
    // Lets pending layout work finish; geometries read earlier could still change without any
    // resize.
    QCoreApplication::processEvents();
    const QRect dialerBefore = dialer->geometry();
    const QRect logsBefore = window.callsPage()->geometry();
    // Free space to the right of the dialer. QRect::right() is the last column inside the
    // rectangle, hence the -1: for a width of 300 and a dialer covering 100 to 199, it is 300 -
    // 199 - 1 = 100. The tolerance of 1 below allows for an odd remainder.
    const int margin = logsBefore.width() - dialerBefore.right() - 1;
    EXPECT_NEAR(dialerBefore.left(), margin, 1);  // centred

    const QSize larger = window.size() + QSize(100, 50);
    window.resize(larger);
    // A window system may apply a resize later, so the new size is awaited before the pages are
    // measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == larger; }, 2000));
    // The Logs page takes all of the growth.
    EXPECT_EQ(window.callsPage()->size(), logsBefore.size() + QSize(100, 50));
    // The dialer takes a fifth of the growth and moves by two fifths. Of 100 more pixels in width,
    // 40 go to the left, 20 to the dialer and 40 to the right, so it stays centred; of 50 in
    // height, 20, 10 and 20.
    EXPECT_EQ(dialer->geometry(), QRect(dialerBefore.topLeft() + QPoint(40, 20), dialerBefore.size() + QSize(20, 10)));
}

TEST_F(CmainDlgTest, ConversationWindowOpensLeftOfTheMainWindowTheFirstTime)
{
    settings.messagesW = 200;  // so that it fits on the test's screen
    CmainDlg window(settings, {});
    // Asking for the geometry also stores the chosen position in the settings, as the last check
    // shows. The position is measured from the frame, so the title bars line up.
    const QRect placed = window.conversationWindowGeometry();
    EXPECT_EQ(placed, QRect(window.frameGeometry().x() - 200, window.frameGeometry().y(), 200,
                            window.frameGeometry().height()));
    EXPECT_EQ(QPoint(settings.messagesX, settings.messagesY), placed.topLeft());
}

TEST_F(CmainDlgTest, MessagesOfASecondStart)
{
    CmainDlg window(settings, {false, true});
    // A relayed command is taken at once; an unknown kind is not.
    EXPECT_EQ(window.onInstanceMessage(SingleInstance::Relay, QStringLiteral("/answer")), 0u);
    // The return value is the answer to the other instance: 0 means taken, 1 means refused.
    // Neither of these first two messages may bring the hidden window up.
    EXPECT_EQ(window.onInstanceMessage(42, QStringLiteral("x")), 1u);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.onInstanceMessage(SingleInstance::BringToFront, QString()), 0u);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(CmainDlgTest, CloseRequestDestroysTheWindowAndSavesTheSettings)
{
    // The window deletes itself after a close request, so it can't be on the stack. The QPointer
    // turns null at that moment.
    QPointer<CmainDlg> window = new CmainDlg(settings, {});
    settings.volumeRing = 33;
    settings.saveLater();
    // Shows that the change is still only in memory, so finding it in the file later proves that
    // closing did not lose the deferred save.
    EXPECT_FALSE(readUtf16File(settingsPath()).contains(QStringLiteral("volumeRing=33")));

    // Answers before the window is gone: the deletion follows from the event loop, which is why it
    // is awaited.
    EXPECT_EQ(window->onInstanceMessage(SingleInstance::Close, QString()), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("volumeRing=33")));
}

TEST_F(CmainDlgTest, DeferredSaveWritesOnceAfterFiveSeconds)
{
    CmainDlg window(settings, {false, true});
    settings.mainX = 10;
    settings.saveLater();
    // The first timer would fire 5000 ms after the start. Re-armed at 2500, it fires at 7500
    // instead. The check at 2500 + 4000 = 6500 lies between the two, and the last wait lasts until
    // about 8500.
    QTest::qWait(2500);
    settings.mainX = 20;
    settings.saveLater();  // re-arms the timer
    QTest::qWait(4000);
    // Looks for the key with any value, so an early write of the first value, 10, would be caught
    // too.
    EXPECT_FALSE(readUtf16File(settingsPath()).contains(QStringLiteral("mainX=")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readUtf16File(settingsPath()).contains(QStringLiteral("mainX=20")); },
                                2000));
}

TEST_F(CmainDlgTest, MenuButtonOpensTheTranslatedMainMenu)
{
    auto pack = std::make_unique<LanguagePack>();
    ASSERT_EQ(pack->load(QStringLiteral(":/lang/pt_BR.lng")), LanguagePack::Loaded);
    // Has to come before the window and its menu are used. Ownership passes to the installed
    // state, which TearDown clears.
    LanguagePack::install(std::move(pack));
    writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n") + kWork);
    settings = load();
    CmainDlg window(settings, {});

    const QMenu *menu = openMainMenu(window);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemTexts(*menu),
              (QStringList{QStringLiteral("Ativar"), QStringLiteral("Editar conta\tCtrl+M"),
                           QStringLiteral("Adicionar conta..."), QStringLiteral("Configurações\tCtrl+P"),
                           QStringLiteral("---"), QStringLiteral("Sempre visível"),
                           QStringLiteral("Exibir arquivo de log"), QStringLiteral("---"),
                           QStringLiteral("Visitar site\tCtrl+W"), QStringLiteral("---"),
                           QStringLiteral("Sair\tCtrl+Q")}));
    // Positions count the separators: 0 is the activation item, checked because accountId=1
    // selects the only account, and 6 is the log file item, greyed out as these settings do not
    // turn logging on.
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[6]->isEnabled());
}

TEST_F(CmainDlgTest, TrayRightClickOpensTheMainMenu)
{
    CmainDlg window(settings, {false, true});
    // Emitting the signal stands in for a right click, which a test can't perform on a system
    // tray.
    emit window.trayIcon()->menuRequested();
    const auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // Without an account there is nothing to activate or edit, so the menu begins with adding one.
    EXPECT_EQ(itemTexts(*menu).first(), QStringLiteral("Add Account..."));
}

TEST_F(CmainDlgTest, TrayTooltipNamesProductAndVersion)
{
    CmainDlg window(settings, {false, true});
    // Anchored at both ends, so extra text such as a missed call note or a fourth version part
    // would fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Brisavoz \\d+\\.\\d+\\.\\d+$"))
                    .match(window.trayIcon()->toolTip())
                    .hasMatch())
        << window.trayIcon()->toolTip().toStdString();
}

TEST_F(CmainDlgTest, ChoosingTheActiveAccountDeactivatesItAndAgainActivatesIt)
{
    writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n") + kWork);
    settings = load();
    CmainDlg window(settings, {});
    EXPECT_EQ(window.statusBar()->accountText(), QStringLiteral("Work"));

    // With a single account the item is a toggle. Deactivating stores accountId=0 but keeps the
    // account itself, so the same item can bring it back below.
    choose(window, QStringLiteral("Make Active"));
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("accountId=0\r\n")));
    EXPECT_EQ(window.statusBar()->statusText(), QStringLiteral("Brisavoz"));
    EXPECT_EQ(window.statusBar()->accountText(), QString());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brisavoz"));

    choose(window, QStringLiteral("Make Active"));
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("accountId=1\r\n")));
    EXPECT_EQ(window.statusBar()->accountText(), QStringLiteral("Work"));
}

TEST_F(CmainDlgTest, ChoosingAnotherAccountMakesItActive)
{
    // With two accounts the menu lists them by name. The second has no label, so user name and
    // domain form its name in both the menu and the status bar.
    writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n") + kWork
                  + QStringLiteral("[Account2]\r\ndomain=example.net\r\nusername=bob\r\n"));
    settings = load();
    CmainDlg window(settings, {});

    choose(window, QStringLiteral("bob@example.net"));
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("accountId=2\r\n")));
    EXPECT_EQ(window.statusBar()->accountText(), QStringLiteral("bob@example.net"));
}

TEST_F(CmainDlgTest, StatusBarShowsWhatTheEngineReports)
{
    CmainDlg window(settings, {});
    // No account: the product name, and no account pane.
    EXPECT_EQ(window.statusBar()->statusText(), QStringLiteral("Brisavoz"));
    EXPECT_EQ(window.statusBar()->statusIcon(), 160);
    EXPECT_EQ(window.statusBar()->accountText(), QString());

    // Emitted directly, so the path from the engine's signal to the status bar is tested without
    // starting the engine.
    emit window.engine().statusChanged(QStringLiteral("Online"), 174);
    EXPECT_EQ(window.statusBar()->statusText(), QStringLiteral("Online"));
    EXPECT_EQ(window.statusBar()->statusIcon(), 174);
}

TEST_F(CmainDlgTest, F10AndAltMoveToTheMenuButtonWhichOpensTheMenu)
{
    CmainDlg window(settings, {});
    QTest::keyClick(&window, Qt::Key_F10);
    // Asks the window for its focus widget, not the application, so the check holds even when the
    // window is not the active one.
    EXPECT_EQ(window.focusWidget(), window.menuButton());

    // Without this the button would still have the focus from F10 and the Alt check would pass by
    // itself.
    window.menuButton()->clearFocus();
    // Only the release is sent, since that is when Alt acts; reacting to the press would get in
    // the way of Alt combinations.
    QTest::keyRelease(&window, Qt::Key_Alt);
    EXPECT_EQ(window.focusWidget(), window.menuButton());

    QTest::keyClick(window.menuButton(), Qt::Key_Space);
    EXPECT_NE(qobject_cast<QMenu *>(QApplication::activePopupWidget()), nullptr);
}

TEST_F(CmainDlgTest, F10OnTheMenuButtonAndEscapeReturnToThePage)
{
    CmainDlg window(settings, {});
    window.selectTab(CmainDlg::LogsTab);
    QTest::keyClick(&window, Qt::Key_F10);
    EXPECT_EQ(window.focusWidget(), window.menuButton());
    // The same key leads back when the button has the focus. The focus returns to the Logs list,
    // the current page's own widget, not to a fixed one.
    QTest::keyClick(window.menuButton(), Qt::Key_F10);
    EXPECT_EQ(window.focusWidget(), window.callsPage()->list());

    QTest::keyClick(&window, Qt::Key_F10);
    QTest::keyClick(window.menuButton(), Qt::Key_Escape);
    EXPECT_EQ(window.focusWidget(), window.callsPage()->list());
    // Escape must leave the button only, without closing or hiding the window.
    EXPECT_TRUE(window.isVisible());
}

TEST_F(CmainDlgTest, CtrlQExits)
{
    QPointer<CmainDlg> window = new CmainDlg(settings, {});
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
}

TEST_F(CmainDlgTest, AlwaysOnTopTogglesTheWindowAndIsSaved)
{
    QPointer<CmainDlg> window = new CmainDlg(settings, {});
    choose(*window, QStringLiteral("Always on Top"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags change, so the toggle has to show it again.
    EXPECT_TRUE(window->isVisible());

    // Leaving through the menu also writes the settings, which is how the flag reaches the file.
    choose(*window, QStringLiteral("Exit\tCtrl+Q"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
    EXPECT_TRUE(readUtf16File(settingsPath()).contains(QStringLiteral("alwaysOnTop=1\r\n")));
}

TEST_F(CmainDlgTest, ViewLogFileOpensTheLogFile)
{
    writeSettings(QStringLiteral("[Settings]\r\nenableLog=1\r\n"));
    settings = load();
    // The file is created before the menu opens, and logging is on in the settings; the test above
    // shows the item disabled without these.
    writeBytes(settings.paths.logFile, "log line\n");
    // Takes over the "file" scheme while it lives, so no desktop program is launched.
    UrlCatcher catcher(QStringLiteral("file"));
    CmainDlg window(settings, {});

    choose(window, QStringLiteral("View Log File"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(settings.paths.logFile)});
}

TEST_F(CmainDlgTest, VisitWebsiteOpensTheWebSite)
{
    UrlCatcher catcher(QStringLiteral("https"));
    CmainDlg window(settings, {});

    choose(window, QStringLiteral("Visit Website\tCtrl+W"));
    // Must stop the test on failure, because first() needs an entry. Only a non-empty host is
    // required, which keeps the test independent of the address itself.
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_FALSE(catcher.opened.first().host().isEmpty());
}

TEST_F(CmainDlgTest, FirstStartPlacesTheWindowAtTheBottomRightOfTheWorkArea)
{
    CmainDlg window(settings, {});
    // The available geometry leaves out panels and taskbars. It is compared with the frame, so
    // borders lie within it too.
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.frameGeometry().bottomRight(), workArea.bottomRight());
}

TEST_F(CmainDlgTest, GeometryIsSavedAndRestored)
{
    QPointer<CmainDlg> window = new CmainDlg(settings, {});
    // Just above the minimum, so the resize is not clamped and the size differs from the smallest
    // one.
    const QSize size = window->minimumSize() + QSize(10, 5);
    window->move(20, 10);
    window->resize(size);
    // Move and resize events reach the settings through the event loop. One value of each kind is
    // awaited, so neither change is missed when the window goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.mainX == 20 && settings.mainH == size.height(); }, 2000));
    window->destroyWindow();
    // The old window works on this same settings object, so it must be gone before the object is
    // replaced.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));

    // Reading the file again makes sure the position comes from disk and not from memory.
    settings = load();
    CmainDlg restored(settings, {});
    EXPECT_EQ(restored.pos(), QPoint(20, 10));
    EXPECT_EQ(restored.size(), size);
}

TEST_F(CmainDlgTest, NoResizeFixesTheSize)
{
    writeSettings(QStringLiteral("[Settings]\r\nnoResize=1\r\n"));
    settings = load();
    CmainDlg window(settings, {});
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST_F(CmainDlgTest, SharedKeysWorkInTheConversationWindowAndThePopup)
{
    UrlCatcher catcher(QStringLiteral("https"));
    CmainDlg window(settings, {});
    FakeCallOperations operations;
    window.setCallOperations(&operations);
    window.messages()->show();
    // The log view is a text widget in a separate window, so these keys reach the shared actions
    // only if they are handled beyond the main window.
    QTest::keyClick(window.messages()->logView(), Qt::Key_F2);
    QTest::keyClick(window.messages()->logView(), Qt::Key_F4);
    QTest::keyClick(window.messages()->logView(), Qt::Key_W, Qt::ControlModifier);

    CallInfo info;
    info.id = 3;
    info.role = CallRole::Callee;
    info.state = CallState::Incoming;
    info.remoteInfo = QStringLiteral("sip:300@127.0.0.1");
    const NoContacts contacts;
    // Has the main window as parent, so it is deleted along with it. It gets the same fake
    // operations, which puts its F2 into the same list of requests.
    auto *popup = new RinginDlg(settings, operations, contacts, 3, info, CallData(3), &window);
    popup->show();
    QTest::keyClick(popup, Qt::Key_F2);
    // The main window's own keys stay there.
    QTest::keyClick(window.messages()->logView(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window.currentTab(), settings.activeTab);

    // F2 and F4 from the conversation window come first, then F2 from the popup. Ctrl+W adds no
    // call request; it shows up in the catcher instead.
    EXPECT_EQ(operations.requests, (QStringList{QStringLiteral("answerRingingCall"), QStringLiteral("hangUpAllCalls 0"),
                                                QStringLiteral("answerRingingCall")}));
    EXPECT_EQ(catcher.opened.size(), 1);
}

TEST_F(CmainDlgTest, PhoneTabGivesTheNumberBoxTheKeyboard)
{
    CmainDlg window(settings, {});
    // Phone is already current at the start and selecting it again would change nothing, so the
    // test leaves it first.
    window.selectTab(CmainDlg::LogsTab);
    window.selectTab(CmainDlg::PhoneTab);
    const auto *box = window.dialer()->findChild<QComboBox *>(QStringLiteral("numberBox"));
    ASSERT_NE(box, nullptr);
    // In an editable combo box either the box or its inner line edit can be reported as holding
    // the focus.
    EXPECT_TRUE(window.focusWidget() == box || window.focusWidget() == box->lineEdit());
}

// The keypad keeps the page's width, and the logo its place in the middle,
// whether no status toggle shows or all five do.
TEST_F(CmainDlgTest, DialerLayoutDoesNotDependOnTheStatusToggles)
{
    QList<QRect> keys;
    // The first set leaves all toggles hidden, the second shows all five; each gets a fresh
    // window, and the call button's place is collected for the comparison at the end.
    for (const char *toggles : {"singleMode=1\r\n", "singleMode=0\r\nautoAnswer=button\r\ndenyIncoming=button\r\n"
                                                    "recordingPath=/tmp\r\n"}) {
        writeSettings(QStringLiteral("[Settings]\r\n") + QString::fromLatin1(toggles));
        settings = load();
        CmainDlg window(settings, {});
        QCoreApplication::processEvents();
        const Dialer *dialer = window.dialer();
        const auto *logo = dialer->findChild<QWidget *>(QStringLiteral("logo"));
        ASSERT_NE(logo, nullptr);
        keys << dialer->findChild<QWidget *>(QStringLiteral("call"))->geometry();
        for (const QPushButton *button : dialer->findChildren<QPushButton *>()) {
            if (button->property("toggleId").isValid()) {
                // Growing the logo by 1 pixel demands a gap, not just no overlap: with a logo
                // covering 50 to 99, a button starting at 100 fails and one at 101 passes.
                EXPECT_FALSE(button->geometry().intersects(logo->geometry().adjusted(-1, -1, 1, 1)))
                    << button->text().toStdString();
            }
        }
        // A child inherits its parent's cursor unless it has its own, so both are checked: the
        // hand belongs to the logo alone.
        EXPECT_EQ(logo->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(dialer->cursor().shape(), Qt::ArrowCursor);
        // True only in the first round, with the toggles hidden.
        if (keys.size() == 1) {
            EXPECT_NEAR(logo->geometry().center().x(), dialer->width() / 2, 1);
        }
    }
    EXPECT_EQ(keys[0], keys[1]);
}

TEST_F(CmainDlgTest, CutOffHistoryCellsShowTheirTextAsTooltip)
{
    // A width of 20 is too narrow for the text of the time column. The number "100" is short
    // enough for its own column, which serves as the counterexample.
    writeSettings(QStringLiteral("[Settings]\r\ncallsWidth2=20\r\ncallsLastKey=0\r\n[Calls]\r\n"
                                 "0=100;A;0;1600000000;5;Busy Here\r\n"));
    settings = load();
    CmainDlg window(settings, {});
    window.selectTab(CmainDlg::LogsTab);
    CListCtrl_SortItemsEx *list = window.callsPage()->list();
    QCoreApplication::processEvents();
    // Gives the tip shown for a cell of the first row, or an empty string when none appears. The
    // previous tip is awaited until gone, as its text could be taken for the new one.
    auto tooltipAt = [&](int column) {
        // A tip goes away after a short fade.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        const QRect cell = list->visualRect(list->model()->index(0, column));
        // Tooltip events carry the position twice: relative to the viewport, which finds the cell,
        // and on the screen, which places the tip.
        QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(CallHistory::Time), list->model()->index(0, CallHistory::Time).data().toString());
    EXPECT_EQ(tooltipAt(CallHistory::Number), QString());
}

// Message on the Logs tab opens the party's tab in a shown window, also when
// asked for before the engine is up.
TEST_F(CmainDlgTest, MessageFromTheHistoryShowsTheConversation)
{
    // With this default action, Return on a history entry opens a conversation instead of placing
    // a call.
    writeSettings(QStringLiteral("[Settings]\r\ndefaultAction=message\r\ncallsLastKey=0\r\n[Calls]\r\n"
                                 "0=bob@127.0.0.1;Bob;0;1600000000;5;\r\n"));
    settings = load();
    // A port free for both TCP and UDP, so the engine can start beside other programs that use
    // SIP.
    settings.sourcePort = freeTcpUdpPort();
    CmainDlg window(settings, {});
    window.selectTab(CmainDlg::LogsTab);
    CListCtrl_SortItemsEx *list = window.callsPage()->list();
    // Return acts on the current row, so one has to be chosen first.
    list->setCurrentIndex(list->model()->index(0, 0));
    // Asked for while the engine is still on its way, the tab opens once it is up.
    QTest::keyClick(list, Qt::Key_Return);
    // Gives a tab that opened too early time to appear, so the count of 0 means the request is
    // really being held back.
    QTest::qWait(50);
    EXPECT_EQ(window.messages()->tabCount(), 0);
    window.startEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.messages()->tabCount() == 1; }, 2000));
    EXPECT_TRUE(window.messages()->isVisible());
    EXPECT_EQ(window.messages()->tabs()->tabToolTip(0), QStringLiteral("bob@127.0.0.1"));
}

}  // namespace
