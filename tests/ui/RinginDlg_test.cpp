/*
 * Opens incoming-call popups through RinginPopups and checks what they show, where they stand, and
 * what answering, declining or closing them asks for. ring() has to put the call and its record
 * into the fake before popups.open() is given the id. A closed popup deletes itself later, from
 * the event loop, so tests that go on after closing hold it in a QPointer and wait with isGone().
 */
#include "ui/RinginDlg.h"

#include "app/LanguagePack.h"
#include "contacts/ContactLookup.h"
#include "settings/SettingsFixture.h"
#include "ui/FakeCallOperations.h"
#include "ui/RinginPopups.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// Knows one address, written with angle brackets and the account's domain. An empty result means
// no contact, and the name then comes from the call.
class SomeContacts : public ContactLookup {
public:
    QString contactName(const QString &sipUri) const override
    {
        return sipUri == QLatin1StringView("<sip:200@pbx>") ? QStringLiteral("Bob Office") : QString();
    }
};

class RinginDlgTest : public testing::Test, protected SettingsFixture {
protected:
    void SetUp() override
    {
        settings.accountId = 1;
        settings.account.domain = QStringLiteral("pbx");
        // The main window is visible by default because, with bringToFrontOnIncoming off, a hidden
        // one keeps the popup hidden too.
        mainWindow.show();
    }
    // The language pack is installed for the whole process, so it would otherwise carry over into
    // later tests. This runs even when an assertion ended the test early.
    void TearDown() override { LanguagePack::uninstall(); }

    // A call ringing in from remoteInfo, with the asserted identity when given.
    void ring(int callId, const QString &remoteInfo, const QString &identity = QString())
    {
        CallInfo info;
        info.id = callId;
        info.role = CallRole::Callee;
        info.state = CallState::Incoming;
        info.remoteInfo = remoteInfo;
        // Derived from the id, so call 7 has "call-7@peer", the text that the decline test expects
        // from the signal.
        info.callIdHeader = QStringLiteral("call-%1@peer").arg(callId);
        calls.calls[callId] = info;
        // The asserted identity travels in the call's record, apart from the CallInfo that holds
        // the caller's own address.
        auto data = std::make_shared<CallData>(callId);
        data->identity = identity;
        calls.records[callId] = data;
    }

    // The number is 300 plus the id, so call 7 comes from 307. The result is null when no popup
    // opens.
    RinginDlg *ringAndOpen(int callId)
    {
        ring(callId, QStringLiteral("\"Carol\" <sip:%1@pbx>").arg(300 + callId));
        return popups.open(callId);
    }

    // popups is built from the members above it, so it has to be declared after them.
    AppSettings settings = load();
    FakeCallOperations calls;
    SomeContacts contacts;
    QWidget mainWindow;
    RinginPopups popups{settings, calls, contacts, mainWindow};
};

// The popup deletes itself once it is closed.
bool isGone(const QPointer<RinginDlg> &popup)
{
    return QTest::qWaitFor([&] { return popup.isNull(); }, 2000);
}

TEST_F(RinginDlgTest, ShowsWhoCalls)
{
    // The two headers disagree about the caller. The popup has to show the asserted identity,
    // Alice at 100, and nothing of Mallory.
    ring(1, QStringLiteral("\"Mallory\" <sip:999@pbx>"), QStringLiteral("\"Alice\" <sip:100@pbx>"));
    RinginDlg *asserted = popups.open(1);
    ASSERT_NE(asserted, nullptr);
    EXPECT_TRUE(asserted->isVisible());
    EXPECT_EQ(asserted->windowTitle(), QStringLiteral("Incoming Call"));
    EXPECT_EQ(asserted->nameLabel()->text(), QStringLiteral("Alice"));
    EXPECT_EQ(asserted->numberBox()->text(), QStringLiteral("100"));
    EXPECT_TRUE(asserted->numberBox()->isEnabled());

    // The contact's name replaces "Robert", the name that the caller sent.
    ring(2, QStringLiteral("\"Robert\" <sip:200@pbx>"));
    EXPECT_EQ(popups.open(2)->nameLabel()->text(), QStringLiteral("Bob Office"));

    // The caller chooses this text. As plain text the tags appear as typed instead of being
    // rendered as markup.
    ring(3, QStringLiteral("Eve <i>x</i> <sip:500@pbx>"));
    RinginDlg *plain = popups.open(3);
    EXPECT_EQ(plain->nameLabel()->text(), QStringLiteral("Eve <i>x</i>"));
    EXPECT_EQ(plain->nameLabel()->textFormat(), Qt::PlainText);

    // A name that is only the number is not shown twice.
    ring(4, QStringLiteral("<sip:400@pbx>"));
    RinginDlg *numberOnly = popups.open(4);
    EXPECT_EQ(numberOnly->nameLabel()->text(), QStringLiteral("400"));
    EXPECT_TRUE(numberOnly->numberBox()->text().isEmpty());
    EXPECT_FALSE(numberOnly->numberBox()->isEnabled());
}

TEST_F(RinginDlgTest, TranslatesItsTextsButNotTheCaller)
{
    auto pack = std::make_unique<LanguagePack>();
    ASSERT_EQ(pack->load(QStringLiteral(":/lang/pt_BR.lng")), LanguagePack::Loaded);
    LanguagePack::install(std::move(pack));
    // The caller's name equals the source text of a button. The button has to become "Atender"
    // while the name stays "Answer".
    ring(1, QStringLiteral("\"Answer\" <sip:100@pbx>"));
    RinginDlg *popup = popups.open(1);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Chamada recebida"));
    EXPECT_EQ(popup->answerButton()->text(), QStringLiteral("Atender"));
    EXPECT_EQ(popup->declineButton()->text(), QStringLiteral("Recusar"));
    EXPECT_EQ(popup->nameLabel()->text(), QStringLiteral("Answer"));
}

TEST_F(RinginDlgTest, SecondPopupCascadesBy22Pixels)
{
    RinginDlg *first = ringAndOpen(1);
    RinginDlg *second = ringAndOpen(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pos(), first->pos() + QPoint(22, 22));
    // The list runs from the oldest popup to the newest.
    EXPECT_EQ(popups.popups(), (QList<RinginDlg *>{first, second}));
}

TEST_F(RinginDlgTest, SavedPositionOffScreenIsPulledBack)
{
    settings.ringinX = 100000;
    settings.ringinY = -100000;
    RinginDlg *popup = ringAndOpen(1);
    // The virtual geometry spans the monitors together, and the frame, not just the content, has
    // to lie within it.
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_TRUE(screen.contains(popup->frameGeometry())) << popup->x() << "," << popup->y();
}

TEST_F(RinginDlgTest, MovingThePopupStoresItsPosition)
{
    RinginDlg *popup = ringAndOpen(1);
    popup->move(123, 45);
    // The position need not be in the settings as soon as move() returns, so the test polls for up
    // to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.ringinX == 123 && settings.ringinY == 45; }, 2000));
}

TEST_F(RinginDlgTest, AnswerAsksToAnswerTheCall)
{
    RinginDlg *popup = ringAndOpen(7);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(calls.requests, QStringList{QStringLiteral("postAnswerCall 7 0")});
    // It stays until the call stops ringing.
    QPointer<RinginDlg> kept(popup);
    // Answering twice, first by key and then by button, must not send a second request.
    QTest::mouseClick(popup->answerButton(), Qt::LeftButton);
    EXPECT_EQ(calls.requests.size(), 1);
    // Closing from outside, once the call has stopped ringing, must not count as a decline, so the
    // number of requests stays at one.
    popups.closeForCall(7);
    EXPECT_TRUE(isGone(kept));
    EXPECT_EQ(calls.requests.size(), 1);
}

TEST_F(RinginDlgTest, DeclineRefusesWithBusyHere)
{
    QSignalSpy declined(&popups, &RinginPopups::declined);
    QSignalSpy status(&popups, &RinginPopups::statusChanged);
    QSignalSpy ringStops(&popups, &RinginPopups::ringSoundStopRequested);
    QPointer<RinginDlg> popup = ringAndOpen(7);
    QTest::mouseClick(popup->declineButton(), Qt::LeftButton);
    // Declining sends the SIP status 486, Busy Here, as a negative number; answering sends 0.
    EXPECT_EQ(calls.requests, QStringList{QStringLiteral("postAnswerCall 7 -486")});
    ASSERT_EQ(declined.size(), 1);
    EXPECT_EQ(declined[0][0].toString(), QStringLiteral("call-7@peer"));
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0][0].toString(), QStringLiteral("-"));
    EXPECT_EQ(status[0][1].toInt(), 160);
    EXPECT_EQ(ringStops.size(), 1);
    // The popup leaves the list as soon as it is declined, before the object itself is deleted.
    EXPECT_TRUE(popups.isEmpty());
    EXPECT_TRUE(isGone(popup));
}

TEST_F(RinginDlgTest, IgnoringClosesOnlyThePopup)
{
    QSignalSpy ringStops(&popups, &RinginPopups::ringSoundStopRequested);
    QPointer<RinginDlg> first = ringAndOpen(1);
    QPointer<RinginDlg> second = ringAndOpen(2);
    EXPECT_TRUE(first->ignoreHint()->isVisible());

    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_TRUE(isGone(first));
    EXPECT_EQ(popups.popups(), QList<RinginDlg *>{second.data()});
    // The ring goes on for the other call.
    EXPECT_EQ(ringStops.size(), 0);
    // With the last popup closed there is nothing left to ring for. Neither close sends a request,
    // so both calls are simply left unanswered.
    second->close();
    EXPECT_EQ(ringStops.size(), 1);
    EXPECT_TRUE(calls.requests.isEmpty());
}

TEST_F(RinginDlgTest, WithoutIgnoringClosingDeclines)
{
    // Set before the popup opens, since the hint about ignoring has to be hidden from the start.
    settings.noIgnoreCall = true;
    QSignalSpy declined(&popups, &RinginPopups::declined);
    QPointer<RinginDlg> popup = ringAndOpen(7);
    EXPECT_FALSE(popup->ignoreHint()->isVisible());
    popup->close();
    EXPECT_EQ(calls.requests, QStringList{QStringLiteral("postAnswerCall 7 -486")});
    // One signal: closing this way declines the call once, with the same request as the Decline
    // button.
    EXPECT_EQ(declined.size(), 1);
    EXPECT_TRUE(isGone(popup));
}

TEST_F(RinginDlgTest, QuietProgramKeepsThePopupBesideItsHiddenWindow)
{
    mainWindow.hide();
    settings.bringToFrontOnIncoming = false;
    RinginDlg *popup = ringAndOpen(1);
    EXPECT_FALSE(popup->isVisible());
    // The popup existed all along and was merely hidden; showAll() brings up the waiting one.
    popups.showAll();
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(RinginDlgTest, StoppedEngineOpensNoPopupAndStopsTheRing)
{
    QSignalSpy ringStops(&popups, &RinginPopups::ringSoundStopRequested);
    // ringAndOpen() still registers the call, so the stopped engine is the reason that no popup
    // opens. The ring has to stop too, as no popup is there to end it.
    calls.running = false;
    EXPECT_EQ(ringAndOpen(1), nullptr);
    EXPECT_EQ(ringStops.size(), 1);
}

}  // namespace
