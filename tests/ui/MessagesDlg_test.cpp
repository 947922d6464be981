/*
 * Drives the conversation window against fake call operations and fixed contacts, checking which
 * tab a call lands in, what the buttons and keys ask for, and which tab is selected afterwards. A
 * test describes a call with call(), gives it a tab with open(), then acts by mouse, by key or
 * through a window method. Whatever the window asks of the calls piles up as text in
 * calls.requests, in order and never cleared, so later assertions see the earlier requests too.
 */
#include "conversation/MessagesDlg.h"

#include "contacts/FixedContacts.h"
#include "conversation/CClosableTabCtrl.h"
#include "conversation/Conversation.h"
#include "settings/AppSettings.h"
#include "ui/FakeCallOperations.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace {

class MessagesDlgTest : public testing::Test {
protected:
    MessagesDlgTest()
    {
        // Members are initialised before this body runs, so the window already exists when the
        // account is filled in.
        settings.accountId = 1;
        settings.account.domain = QStringLiteral("pbx.example.com");
    }

    // A call the engine knows, as the call handling hands it to the window.
    CallInfo call(int id, CallRole role, const char *remote, CallState state,
                  MediaStatus media = MediaStatus::Active)
    {
        CallInfo info;
        info.id = id;
        info.role = role;
        info.remoteInfo = QString::fromUtf8(remote);
        info.state = state;
        info.mediaStatus = media;
        // The fake keeps the call under its id, and the caller gets a copy. Changing the returned
        // CallInfo later, as one test does with its state, leaves the fake's entry as it was.
        calls.calls[id] = info;
        return info;
    }

    // Without info the tab has no call. The result is null when the window refuses the call, so
    // tests that need the conversation check it first.
    Conversation *open(const char *address, const CallInfo *info = nullptr, bool select = true)
    {
        return window.OpenTab(QString::fromUtf8(address), {}, select, info);
    }

    // Matches the visible text, so it depends on untranslated labels. Hidden buttons are found as
    // well, which lets tests check that a button is not visible. The result is null when no button
    // has the text.
    QPushButton *button(const char *text)
    {
        for (QPushButton *candidate : window.findChildren<QPushButton *>()) {
            if (candidate->text() == QString::fromUtf8(text))
                return candidate;
        }
        return nullptr;
    }

    // The click goes to the tab bar at the centre of the tab's rectangle, so the index has to name
    // an existing tab.
    void middleClickTab(int index)
    {
        CClosableTabCtrl *tabs = window.tabs();
        QTest::mouseClick(tabs, Qt::MiddleButton, {}, tabs->tabRect(index).center());
    }

    // The window is built from the three members above it, and members are initialised in order of
    // declaration, so it has to stay last. It is also destroyed first.
    AppSettings settings;
    FakeCallOperations calls;
    FixedContacts contacts;
    MessagesDlg window{settings, calls, contacts, false};
};

TEST_F(MessagesDlgTest, IncomingCallFromThePbxAddressMeetsThePartysTab)
{
    Conversation *outgoing = open("sip:100@pbx.example.com");
    ASSERT_NE(outgoing, nullptr);
    // The same party calls from the bare IP address of the server instead of the account's domain.
    // User part 100 has to lead to the tab that is already open, not to a second one.
    const CallInfo incoming = call(5, CallRole::Callee, "sip:100@192.168.1.5", CallState::Incoming);

    EXPECT_EQ(open("sip:100@192.168.1.5", &incoming, false), outgoing);
    EXPECT_EQ(window.tabCount(), 1);
    EXPECT_EQ(outgoing->callId, 5);
    EXPECT_EQ(window.tabs()->tabText(0), QStringLiteral("100"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("100"));
}

TEST_F(MessagesDlgTest, NameFoundForTheCallStaysForItsLaterStates)
{
    // The contact is stored under the account's domain while the call comes from an IP address, so
    // the lookup has to use the domain form. The contact's name also wins over "Desk", the name
    // sent with the call.
    contacts.names[QStringLiteral("<sip:100@pbx.example.com>")] = QStringLiteral("Reception");
    CallInfo incoming = call(5, CallRole::Callee, "\"Desk\" <sip:100@192.168.1.5>", CallState::Incoming);
    Conversation *conversation = window.OpenTab(incoming.remoteInfo, {}, true, &incoming);
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(conversation->name, QStringLiteral("Reception"));

    // With the contact gone a new lookup could not give "Reception", so the name checked below can
    // come only from what the conversation kept.
    contacts.names.clear();
    incoming.state = CallState::Confirmed;
    window.OpenTab(incoming.remoteInfo, {}, true, &incoming);
    EXPECT_EQ(conversation->name, QStringLiteral("Reception"));
    EXPECT_EQ(window.tabs()->tabText(0), QStringLiteral("Reception"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Reception"));

    // Without its call the tab takes the name the address gives now.
    window.callEnded(incoming);
    EXPECT_EQ(open("sip:100@pbx.example.com"), conversation);
    // No contact matches any more, so the name falls back to the user part of the address.
    EXPECT_EQ(conversation->name, QStringLiteral("100"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("100"));
}

TEST_F(MessagesDlgTest, SecondLiveCallFromThePartyIsRefusedWithBusy)
{
    const CallInfo first = call(5, CallRole::Callee, "sip:100@192.168.1.5", CallState::Confirmed);
    ASSERT_NE(open("sip:100@192.168.1.5", &first), nullptr);

    // The tab already holds live call 5, so call 6 gets no conversation and is turned down with
    // 486, the SIP status Busy Here, passed as a negative number.
    const CallInfo second = call(6, CallRole::Callee, "sip:100@192.168.1.5", CallState::Incoming);
    EXPECT_EQ(open("sip:100@192.168.1.5", &second), nullptr);
    // A call that is already over gets no tab either, but it needs no refusal: the request list
    // below holds just the one for call 6.
    const CallInfo ended = call(7, CallRole::Callee, "sip:100@192.168.1.5", CallState::Disconnected);
    EXPECT_EQ(open("sip:100@192.168.1.5", &ended), nullptr);

    EXPECT_EQ(calls.requests, QStringList{QStringLiteral("postAnswerCall 6 -486")});
    EXPECT_EQ(window.tabCount(), 1);
    EXPECT_EQ(window.conversationAt(0)->callId, 5);
}

TEST_F(MessagesDlgTest, CloseAllSparesTheCallThatClosingTheTabHangsUp)
{
    const CallInfo running = call(5, CallRole::Caller, "sip:100@pbx.example.com", CallState::Confirmed);
    open("sip:100@pbx.example.com", &running);
    open("sip:200@pbx.example.com");
    open("sip:300@pbx.example.com");
    window.show();

    // The two tabs without a call go. The one with call 5 stays, nothing is hung up, and the
    // window remains visible because a tab is left.
    QTest::mouseClick(button("Close All"), Qt::LeftButton);
    ASSERT_EQ(window.tabCount(), 1);
    EXPECT_EQ(window.conversationAt(0)->callId, 5);
    EXPECT_TRUE(calls.requests.isEmpty());
    EXPECT_TRUE(window.isVisible());

    // The spy starts after Close All, so it counts what closing the last tab causes.
    QSignalSpy mainWindowAsked(&window, &MessagesDlg::mainWindowToFrontRequested);
    middleClickTab(0);
    // Closing the tab hangs up its own call first. The window is then empty and hides, which
    // brings the second request, the same one that hiding with Esc makes.
    EXPECT_EQ(calls.requests, (QStringList{QStringLiteral("hangUpCall 5"), QStringLiteral("hangUpAllCalls 0")}));
    EXPECT_EQ(window.tabCount(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(mainWindowAsked.count(), 1);
    EXPECT_TRUE(window.logView()->toPlainText().isEmpty());
}

TEST_F(MessagesDlgTest, EscapeMovesToTheHeldCallAndResumesIt)
{
    const CallInfo held = call(5, CallRole::Caller, "sip:100@pbx.example.com", CallState::Confirmed,
                               MediaStatus::LocalHold);
    open("sip:100@pbx.example.com", &held);
    // Opening this tab selects it, so the held call is in the background when Esc is pressed. The
    // callId of -1 checked below means that the tab has no call.
    open("sip:200@pbx.example.com");
    window.show();
    ASSERT_EQ(window.selectedConversation()->callId, -1);

    // The first Esc selects the held call's tab and takes it off hold instead of hiding the
    // window.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(window.selectedConversation()->callId, 5);
    EXPECT_EQ(calls.requests, QStringList{QStringLiteral("toggleHold 5")});
    EXPECT_TRUE(window.isVisible());

    // With the call's tab selected, Esc leaves the window alone.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MessagesDlgTest, EscapeWithoutCallsHidesAndHangsUp)
{
    open("sip:200@pbx.example.com");
    window.show();
    QSignalSpy mainWindowAsked(&window, &MessagesDlg::mainWindowToFrontRequested);

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // Esc hides the window but closes no tab, so the conversation is still there.
    EXPECT_EQ(window.tabCount(), 1);
    EXPECT_EQ(calls.requests, QStringList{QStringLiteral("hangUpAllCalls 0")});
    EXPECT_EQ(mainWindowAsked.count(), 1);
}

TEST_F(MessagesDlgTest, CallButtonsFollowTheSelectedTab)
{
    open("sip:200@pbx.example.com");
    window.show();
    QTest::mouseClick(button("Call"), Qt::LeftButton);
    EXPECT_EQ(calls.requests, QStringList{QStringLiteral("callFromTab 0 0")});
    // The fake just records the request and starts no call, so the tab still has none and there is
    // nothing to end.
    EXPECT_FALSE(button("End Call")->isVisible());

    QSignalSpy controls(&window, &MessagesDlg::callControlsChanged);
    // Registers call 8 with the fake, then ties it to the tab by hand. Both have to be done before
    // showCallButtons(), which chooses the buttons by the selected tab's call.
    const CallInfo placed = call(8, CallRole::Caller, "sip:200@pbx.example.com", CallState::Confirmed);
    window.selectedConversation()->callId = 8;
    window.showCallButtons(true);
    EXPECT_FALSE(button("Call")->isVisible());
    ASSERT_TRUE(button("End Call")->isVisible());
    EXPECT_TRUE(button("Hold")->isVisible());
    ASSERT_EQ(controls.count(), 1);
    EXPECT_TRUE(controls.at(0).at(0).value<ConversationRules::CallControls>().holdEnabled);

    QTest::mouseClick(button("End Call"), Qt::LeftButton);
    EXPECT_EQ(calls.requests.last(), QStringLiteral("hangUpCallAndConference 8"));

    // Ending the call resets the tab's callId to -1, and the buttons return to those for a tab
    // without a call.
    window.callEnded(placed);
    EXPECT_EQ(window.selectedConversation()->callId, -1);
    EXPECT_TRUE(button("Call")->isVisible());
    EXPECT_FALSE(button("Hold")->isVisible());
}

TEST_F(MessagesDlgTest, EndedCallMovesTheSelectionToAnotherCall)
{
    const CallInfo first = call(5, CallRole::Caller, "sip:100@pbx.example.com", CallState::Confirmed);
    const CallInfo second = call(6, CallRole::Caller, "sip:200@pbx.example.com", CallState::Confirmed);
    open("sip:100@pbx.example.com", &first);
    open("sip:200@pbx.example.com", &second);
    // This tab has no call but is selected, since it was opened last.
    open("sip:300@pbx.example.com");

    window.callEnded(second);
    EXPECT_EQ(window.selectedConversation()->callId, 5);
    // No other call is left to move to, so the selection stays on the tab whose call just ended.
    window.callEnded(first);
    EXPECT_EQ(window.selectedConversation()->address, QStringLiteral("100@pbx.example.com"));
}

TEST_F(MessagesDlgTest, TabIconShowsTheCallState)
{
    const CallInfo ringing = call(5, CallRole::Callee, "sip:100@pbx.example.com", CallState::Incoming);
    Conversation *conversation = open("sip:100@pbx.example.com", &ringing);
    EXPECT_FALSE(window.tabs()->tabIcon(0).isNull());
    // Null for both pointers says that there is no call to show, which clears the icon.
    window.UpdateTabIcon(*conversation, nullptr, nullptr);
    EXPECT_TRUE(window.tabs()->tabIcon(0).isNull());
}

// The first tab, opened while the window is hidden, is drawn once it shows.
TEST_F(MessagesDlgTest, FirstTabOpenedWhileHiddenGetsItsStrip)
{
    // Showing and hiding first means that the window has been up without any tab. OpenTab() then
    // has to bring it back by itself, even though it is told not to select the tab.
    window.show();
    window.hide();
    window.OpenTab(QStringLiteral("sip:bob@127.0.0.1"), {}, false);
    ASSERT_TRUE(window.isVisible());
    // Layout and resize events are still queued here, so sizes read earlier could be the old ones.
    QCoreApplication::processEvents();
    EXPECT_GE(window.tabs()->height(), window.tabs()->sizeHint().height());
    EXPECT_GT(window.tabs()->tabRect(0).width(), 0);
}

// Four parties at the window's default width: each tab keeps a readable share
// of the strip, and its tooltip the whole name.
TEST_F(MessagesDlgTest, FourTabsShareTheStripReadably)
{
    window.resize(550, 300);
    window.show();
    const QStringList names{QStringLiteral("0301234567890"), QStringLiteral("0302345678901"),
                            QStringLiteral("0303456789012"), QStringLiteral("0304567890123")};
    for (const QString &name : names)
        window.OpenTab(QStringLiteral("sip:%1@pbx.example.com").arg(name), {}, false);
    QCoreApplication::processEvents();
    CClosableTabCtrl *tabs = window.tabs();
    // The yardstick is the width of ten of the thirteen digits in the tab bar's own font, so it
    // follows whatever font the machine uses.
    const int readable = tabs->fontMetrics().horizontalAdvance(QStringLiteral("0301234567"));
    for (int index = 0; index < names.size(); ++index) {
        EXPECT_GE(tabs->tabRect(index).width(), readable) << index;
        // A right edge beyond the bar would mean that the tab is partly or wholly out of view.
        EXPECT_LE(tabs->tabRect(index).right(), tabs->width()) << index;
        EXPECT_EQ(tabs->tabToolTip(index), names[index]);
    }
}

}  // namespace
