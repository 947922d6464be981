// Hold, transfer and the local conference end to end: this program with its
// real engine and windows against SIPp peers on 127.0.0.1.

#include "CallsFixture.h"

#include "conversation/Conversation.h"
#include "engine/SipEngine.h"
#include "support/Kamailio.h"
#include "support/RtpTonePeer.h"

#include <QTextEdit>

#include <array>

namespace {

class HoldTransferConference : public CallsFixture {
protected:
    void SetUp() override
    {
        CallsFixture::SetUp();
        // Several calls may run side by side, which the tests that hold, merge or transfer between
        // two calls depend on.
        settings.singleMode = false;
    }

    // A peer that answers and follows every re-INVITE until the BYE.
    std::unique_ptr<Sipp> answeringPeer()
    {
        auto sipp = std::make_unique<Sipp>(sippScenario("uas_answer_reinvites.xml"));
        // A peer that fails to start becomes a null pointer, so tests assert the pointer before
        // they use it.
        return sipp->start() ? std::move(sipp) : nullptr;
    }

    // Users of a registrar: the program is alice; peers register, then answer
    // on the port they registered from. Calls of a registered account are
    // the ones whose members can leave a conference.
    std::unique_ptr<Kamailio> server;

    // Starts the registrar, points the account settings at it, and only then starts the program,
    // because engine exists for the connection below only after start(). False means that the
    // server did not start or that no registration was reported within 5 seconds.
    bool startRegistered()
    {
        server = std::make_unique<Kamailio>(QStringLiteral("example.test"));
        server->addUser(QStringLiteral("alice"), QStringLiteral("secret"));
        for (const char *peer : {"bob", "carol", "dave"})
            server->addUser(QString::fromLatin1(peer), QStringLiteral("pw"));
        if (!server->start())
            return false;
        settings.enableLocalAccount = false;
        settings.accountId = 1;
        settings.account.server = server->address();
        settings.account.proxy = server->address();
        settings.account.domain = server->domain();
        settings.account.username = QStringLiteral("alice");
        settings.account.password = QStringLiteral("secret");
        settings.account.credentialsStored = true;
        start();
        bool registered = false;
        // Connected before the registration is requested, so that an early answer cannot slip past
        // the flag.
        QObject::connect(engine.get(), &EngineController::registered, [&](const QString &) { registered = true; });
        engine->registerActiveAccount();
        return QTest::qWaitFor([&] { return registered; }, 5000);
    }

    // audioPort: where the peer's SDP says it receives, for a test's own RTP peer.
    std::unique_ptr<Sipp> registeredPeer(const char *user, quint16 audioPort = 0)
    {
        // One port serves two SIPp runs in turn. The first registers the user from it and has to
        // finish, which frees the port; the second then listens there, where the registrar sends
        // the user's calls. Two different ports would leave the registered contact without anyone
        // to answer.
        const quint16 port = freeTcpUdpPort();
        Sipp registration(sippScenario("uac_register_auth.xml"));
        registration.setLocalPort(port);
        registration.setRemotePort(server->port());
        registration.setKey(QStringLiteral("user"), QString::fromLatin1(user));
        registration.setKey(QStringLiteral("domain"), server->domain());
        registration.setAuth(QString::fromLatin1(user), QStringLiteral("pw"));
        // SIPp exits with 0 only when its scenario went through, so a rejected or timed-out
        // registration gives a null peer here rather than a call that fails later without an
        // obvious cause.
        if (!registration.start() || registration.waitForFinished(15000) != 0)
            return nullptr;
        auto peer = std::make_unique<Sipp>(sippScenario("uas_answer_reinvites.xml"));
        peer->setLocalPort(port);
        peer->setAudioPort(audioPort);
        return peer->start() ? std::move(peer) : nullptr;
    }

    // Calls the peer and waits for the call to run; its call id, -1 when it did not.
    int callAnswered(const Sipp &peer, const char *user)
    {
        // Calls the peer at its own address, which needs no registrar. Tests with a registered
        // account use the overload below with a bare user name such as "bob".
        return callAnswered(QString::fromLatin1(user) + u'@' + peer.address());
    }

    // Gets the call id from the selected conversation, so it relies on makeCall() having selected
    // the new call's tab. A refused call and one not confirmed within 5 seconds both return -1.
    int callAnswered(const QString &number)
    {
        if (!calls->makeCall(number, false))
            return -1;
        const int callId = messages->selectedConversation()->callId;
        const bool running = QTest::qWaitFor(
            [&] {
                const std::optional<CallInfo> info = calls->callInfo(callId);
                return info && info->state == CallState::Confirmed;
            },
            5000);
        return running ? callId : -1;
    }

    // A call that is gone reads as Error, so a wait for Active or LocalHold runs into its timeout
    // instead of touching an empty optional.
    MediaStatus media(int callId) const
    {
        const std::optional<CallInfo> info = calls->callInfo(callId);
        return info ? info->mediaStatus : MediaStatus::Error;
    }

    // Tells whether the program counts the call as a conference member; an unknown call is not
    // one. The flag is read under the lock of its CallData, and the shared pointer keeps that data
    // alive meanwhile.
    bool member(int callId) const
    {
        const std::shared_ptr<CallData> data = calls->callData(callId);
        if (!data)
            return false;
        std::lock_guard lock(data->lock);
        return data->inConference;
    }

    // The re-INVITEs the peer got that put it on hold.
    static int holdOffers(const Sipp &peer)
    {
        // The first INVITE sets the call up and is never counted, whatever its SDP says. For
        // example, a setup INVITE, one with a=sendonly and one that resumes the call give 1. Other
        // methods are skipped before the flag changes, so an ACK in between does not use up the
        // "first" place.
        int holds = 0;
        bool first = true;
        for (const QByteArray &message : peer.receivedMessages()) {
            if (sipMethod(message) != "INVITE")
                continue;
            const QByteArray body = sipBody(message);
            if (!first && (body.contains("a=sendonly") || body.contains("a=inactive")))
                ++holds;
            first = false;
        }
        return holds;
    }

    static int requests(const Sipp &peer, const QByteArray &method)
    {
        // The list is kept in a local variable because both iterators must come from the same
        // list; two calls to receivedMessages() could return two different ones.
        const QList<QByteArray> messages = peer.receivedMessages();
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&method](const QByteArray &message) { return sipMethod(message) == method; }));
    }

    QString tabLog(int callId) const { return tabLog(messages->conversationOfCall(callId)); }

    // The selected tab's text is read from the visible log view, any other tab's from the lines
    // stored in its conversation. A caller thus need not know which tab is in front, and a null
    // tab reads as an empty log.
    QString tabLog(const Conversation *tab) const
    {
        if (!tab)
            return {};
        if (tab == messages->selectedConversation())
            return messages->logView()->toPlainText();
        QStringList lines;
        for (const LogLine &line : tab->log)
            lines << line.text;
        return lines.join(u'\n');
    }

    // Ending calls that were in a conference, the library may still send a
    // re-INVITE around the BYE, which SIPp counts as a failed call: the BYE
    // is what counts.
    void hangUpAndFinish(Sipp &first, Sipp &second)
    {
        calls->hangUpAllCalls(false);
        for (Sipp *peer : {&first, &second})
            EXPECT_TRUE(QTest::qWaitFor([&] { return requests(*peer, "BYE") > 0; }, 5000))
                << peer->messageLog().toStdString();
    }
};

TEST_F(HoldTransferConference, HoldAndResumeFromTheHoldButtonReachThePeerAndTheTab)
{
    auto peer = answeringPeer();
    ASSERT_TRUE(peer);
    start();
    const int callId = callAnswered(*peer, "alice");
    ASSERT_NE(callId, -1) << peer->messageLog().toStdString();

    // The same call switches both ways: this one puts the running call on hold, the one further
    // down resumes it.
    calls->toggleHold(callId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return media(callId) == MediaStatus::LocalHold; }, 5000))
        << peer->messageLog().toStdString();
    // Read only after the hold has taken effect, when the re-INVITE has reached the peer. Exactly
    // one hold offer is allowed, so a repeated one fails too.
    EXPECT_EQ(holdOffers(*peer), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return messages->logView()->toPlainText().contains(QStringLiteral("Call on Local Hold")); }, 3000));
    // The duration display freezes: "Hold <since> / <total>".
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.last().first.startsWith(QStringLiteral("Hold ")); }, 3000));

    calls->toggleHold(callId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return media(callId) == MediaStatus::Active; }, 5000))
        << peer->messageLog().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return messages->logView()->toPlainText().contains(QStringLiteral("Call is Active")); }, 3000));

    calls->hangUpAllCalls(false);
    // The peer's scenario ends with the BYE, so hanging up has to come first; an exit code of 0
    // then says that SIPp saw the whole exchange it expected.
    EXPECT_EQ(finish(*peer), 0) << peer->messageLog().toStdString();
}

// With several calls allowed, a second call holds the first unless auto
// conference joins them.
class SecondCall : public HoldTransferConference, public testing::WithParamInterface<bool> {
};

TEST_P(SecondCall, HoldsTheFirstOrJoinsItWithAutoConference)
{
    // Set before the program starts and before any call, so that the mode already applies when the
    // second call is answered.
    settings.AC = GetParam();
    ASSERT_TRUE(startRegistered()) << (server ? server->log().toStdString() : "");
    auto first = registeredPeer("bob");
    auto second = registeredPeer("carol");
    ASSERT_TRUE(first && second);
    const int a = callAnswered(QStringLiteral("bob"));
    ASSERT_NE(a, -1);
    const int b = callAnswered(QStringLiteral("carol"));
    ASSERT_NE(b, -1);

    if (settings.AC) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return member(a) && member(b); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return media(a) == MediaStatus::Active && media(b) == MediaStatus::Active; }, 5000));
        // With auto conference the first call must join without ever being held, not even briefly,
        // so the count has to be 0 and not merely the final state Active.
        EXPECT_EQ(holdOffers(*first), 0) << first->messageLog().toStdString();
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return media(a) == MediaStatus::LocalHold; }, 5000))
            << first->messageLog().toStdString();
        EXPECT_EQ(holdOffers(*first), 1);
        EXPECT_EQ(media(b), MediaStatus::Active);

        // Resuming the first holds the second.
        calls->toggleHold(a);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return media(a) == MediaStatus::Active && media(b) == MediaStatus::LocalHold; }, 5000));
        // Only one of the two separate calls runs at a time: the second was never held before, so
        // resuming the first gives it its first and only hold offer.
        EXPECT_EQ(holdOffers(*second), 1);
    }
    hangUpAndFinish(*first, *second);
}

// Runs the test twice, with auto conference off and on.
INSTANTIATE_TEST_SUITE_P(AutoConference, SecondCall, testing::Bool());

TEST_F(HoldTransferConference, MergedCallsHoldTogetherAndSeparateDissolvesTheConference)
{
    ASSERT_TRUE(startRegistered()) << (server ? server->log().toStdString() : "");
    auto first = registeredPeer("bob");
    auto second = registeredPeer("carol");
    ASSERT_TRUE(first && second);
    const int a = callAnswered(QStringLiteral("bob"));
    const int b = callAnswered(QStringLiteral("carol"));
    ASSERT_TRUE(a != -1 && b != -1);
    // The second call has put the first on hold by itself. Waiting for that here keeps its hold
    // offer out of the counts taken further down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return media(a) == MediaStatus::LocalHold; }, 5000));

    // The Conference menu offers the other call to merge.
    const ConferenceRules::Menus offered = calls->callMenus(b);
    ASSERT_EQ(offered.merge.size(), 1);
    EXPECT_EQ(offered.merge.front().callId, a);
    calls->mergeCalls(b, a);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return media(a) == MediaStatus::Active && media(b) == MediaStatus::Active; }, 5000))
        << first->messageLog().toStdString();
    EXPECT_TRUE(member(a) && member(b));
    EXPECT_FALSE(calls->callMenus(a).callTransfer) << "members are not transferred";

    // Holding one member holds both.
    const int holdsBefore = holdOffers(*first) + holdOffers(*second);
    calls->toggleHold(a);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return media(a) == MediaStatus::LocalHold && media(b) == MediaStatus::LocalHold; }, 5000))
        << int(media(a)) << " " << int(media(b));
    EXPECT_EQ(holdOffers(*first) + holdOffers(*second), holdsBefore + 2);

    // Resuming it brings both back.
    calls->toggleHold(a);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return media(a) == MediaStatus::Active && media(b) == MediaStatus::Active; }, 5000));

    // A member is never sent a REFER.
    calls->transferCall(a, QStringLiteral("carol@127.0.0.1"));
    // The call that is separated goes on talking and the one left behind is held. Membership ends
    // within the call itself, so it is checked without waiting, while the media states need the
    // peers' answers.
    calls->separate(a);
    EXPECT_FALSE(member(a) || member(b)) << "a conference of two dissolves";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return media(a) == MediaStatus::Active && media(b) == MediaStatus::LocalHold; }, 5000))
        << int(media(a)) << " " << int(media(b)) << first->messageLog().toStdString()
        << second->messageLog().toStdString();
    hangUpAndFinish(*first, *second);
    // Checked after both peers have received their BYE, so that a REFER sent at any time during
    // the calls would be in the list.
    EXPECT_EQ(requests(*first, "REFER"), 0);
}

// Three calls merged into one conference: every member runs, none can be merged any more.
class ThreeParties : public HoldTransferConference {
protected:
    std::unique_ptr<Sipp> bob, carol, dave;
    int a = -1, b = -1, c = -1;
    // A test that sends its own audio has to fill these in before mergeThree(), which passes them
    // to the peers as it starts them. Left at zero they equal registeredPeer()'s default.
    std::array<quint16, 3> audioPorts{};  // of bob, carol and dave

    void mergeThree()
    {
        ASSERT_TRUE(startRegistered()) << (server ? server->log().toStdString() : "");
        bob = registeredPeer("bob", audioPorts[0]);
        carol = registeredPeer("carol", audioPorts[1]);
        dave = registeredPeer("dave", audioPorts[2]);
        ASSERT_TRUE(bob && carol && dave);
        a = callAnswered(QStringLiteral("bob"));
        b = callAnswered(QStringLiteral("carol"));
        c = callAnswered(QStringLiteral("dave"));
        ASSERT_TRUE(a != -1 && b != -1 && c != -1);
        // Each new call has held the one before it, so only c is running here. Waiting for all
        // three to become Active therefore shows that the merge also resumed a and b.
        calls->mergeAll(c);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return media(a) == MediaStatus::Active && media(b) == MediaStatus::Active
                       && media(c) == MediaStatus::Active;
            },
            5000));
        ASSERT_TRUE(member(a) && member(b) && member(c));
    }

    // Ending a conference, the library may still send a member a re-INVITE
    // around its BYE, which SIPp counts as a failed call: the BYE is what counts.
    void hangUpAll()
    {
        calls->hangUpAllCalls(false);
        for (Sipp *peer : {bob.get(), carol.get(), dave.get()})
            EXPECT_TRUE(QTest::qWaitFor([&] { return requests(*peer, "BYE") > 0; }, 5000));
    }
};

TEST_F(ThreeParties, MergeAllJoinsEveryCall)
{
    mergeThree();
    // With every call in the conference, leaving it is the one choice of these three that remains:
    // there is no call left to merge, and members are not transferred.
    const ConferenceRules::Menus offered = calls->callMenus(c);
    EXPECT_TRUE(offered.separate);
    EXPECT_TRUE(offered.merge.isEmpty());
    EXPECT_FALSE(offered.callTransfer);
    hangUpAll();
}

// Each peer sends a tone of its own; in the conference each hears the two
// others, told apart by frequency, and not itself.
TEST_F(ThreeParties, EveryMemberHearsTheOtherTwo)
{
    RtpTonePeer bobAudio(500), carolAudio(900), daveAudio(1400);
    const std::array<RtpTonePeer *, 3> audio{&bobAudio, &carolAudio, &daveAudio};
    const std::array<double, 3> tones{500, 900, 1400};
    // The ports must be known before the calls are made, because the program learns from each
    // peer's SDP where to send its audio.
    for (size_t index = 0; index < audio.size(); ++index)
        audioPorts[index] = audio[index]->port();
    mergeThree();
    const std::array<Sipp *, 3> peers{bob.get(), carol.get(), dave.get()};
    for (size_t index = 0; index < peers.size(); ++index) {
        quint16 phonePort = 0;
        for (const QByteArray &message : peers[index]->receivedMessages()) {
            // The last INVITE with an audio port wins, since holding, resuming and merging send
            // re-INVITEs whose SDP replaces the earlier one. INVITEs without a usable port are
            // passed over, and if none had one the assertion below stops the test.
            if (sipMethod(message) == "INVITE" && sdpAudioPort(sipBody(message)) != 0)
                phonePort = sdpAudioPort(sipBody(message));
        }
        ASSERT_NE(phonePort, 0);
        audio[index]->sendTo(phonePort);
    }
    QTest::qWait(500);  // past the jitter buffers' start
    // Forgets what was heard while the streams were starting, so that the 1.5 seconds that follow
    // measure only the settled mix.
    for (RtpTonePeer *peer : audio)
        peer->clearHeard();
    QTest::qWait(1500);

    for (size_t listener = 0; listener < audio.size(); ++listener) {
        for (size_t speaker = 0; speaker < audio.size(); ++speaker) {
            // Goes through all nine pairs. For bob, who sends 500 Hz, the 500 Hz share must stay
            // under 0.05 while those of 900 and 1400 Hz must each exceed 0.2. The gap between the
            // two limits leaves room for uneven levels without letting an echo or a missing voice
            // pass.
            const double share = audio[listener]->heardShare(tones[speaker]);
            if (speaker == listener)
                EXPECT_LT(share, 0.05) << "peer " << listener << " hears itself";
            else
                EXPECT_GT(share, 0.2) << "peer " << listener << " hears peer " << speaker << ": " << share;
        }
    }
    hangUpAll();
}

TEST_F(ThreeParties, SeparatingOneKeepsTheOtherTwoTogether)
{
    mergeThree();
    // The separated call keeps talking and the remaining two are held, yet they stay members; that
    // is why toggling one of them below brings back both.
    calls->separate(c);
    EXPECT_FALSE(member(c));
    EXPECT_TRUE(member(a) && member(b));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return media(c) == MediaStatus::Active && media(a) == MediaStatus::LocalHold
                   && media(b) == MediaStatus::LocalHold;
        },
        5000))
        << int(media(a)) << int(media(b)) << int(media(c));

    // Resuming one of them brings both back together and holds the separated call.
    calls->toggleHold(a);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return media(a) == MediaStatus::Active && media(b) == MediaStatus::Active
                   && media(c) == MediaStatus::LocalHold;
        },
        5000))
        << int(media(a)) << int(media(b)) << int(media(c)) << "\ndave:\n" << dave->messageLog().toStdString();
    hangUpAll();
}

// Invite to Conference calls the party and mixes it with the current call once it answers.
TEST_F(HoldTransferConference, InvitedPartyJoinsTheCurrentCallWhenItAnswers)
{
    ASSERT_TRUE(startRegistered()) << (server ? server->log().toStdString() : "");
    auto bob = registeredPeer("bob");
    auto carol = registeredPeer("carol");
    ASSERT_TRUE(bob && carol);
    const int a = callAnswered(QStringLiteral("bob"));
    ASSERT_NE(a, -1);

    calls->inviteToConference(QStringLiteral("carol"));
    // The invitation returns no id, so the new call is found through the tab it selected. The
    // checks make sure that this is a real call and not still bob's.
    const Conversation *invited = messages->selectedConversation();
    ASSERT_TRUE(invited && invited->callId != -1 && invited->callId != a);
    const int b = invited->callId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return member(a) && member(b); }, 5000));
    // member() reads the program's own flag, while isMixed() asks the engine whether the audio is
    // joined. Both are awaited, as the flag alone would not show that the parties are connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->engine().isMixed(a) && engine->engine().isMixed(b); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return media(a) == MediaStatus::Active && media(b) == MediaStatus::Active; }, 5000))
        << int(media(a)) << " " << int(media(b));
    EXPECT_EQ(holdOffers(*bob), 0) << "the current call is not held for the invitation";
    hangUpAndFinish(*bob, *carol);
}

TEST_F(HoldTransferConference, AttendedTransferSendsTheFirstPartyToTheSecond)
{
    ASSERT_TRUE(startRegistered()) << (server ? server->log().toStdString() : "");
    auto bob = registeredPeer("bob");
    auto carol = registeredPeer("carol");
    ASSERT_TRUE(bob && carol);
    const int a = callAnswered(QStringLiteral("bob"));
    const int b = callAnswered(QStringLiteral("carol"));
    ASSERT_TRUE(a != -1 && b != -1);
    const ConferenceRules::Menus offered = calls->callMenus(a);
    ASSERT_EQ(offered.attendedTransfer.size(), 1);
    // Bob's call is on hold and carol's is running, so carol's is the one party that bob's can be
    // sent to.
    EXPECT_EQ(offered.attendedTransfer.front().callId, b);

    calls->attendedTransfer(a, b);
    // An empty result means that the call no longer exists. The program ends bob's call by itself;
    // nothing in the test has hung up yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls->callInfo(a); }, 5000)) << "hung up once it succeeded";
    QByteArray referTo;
    for (const QByteArray &message : bob->receivedMessages()) {
        if (sipMethod(message) == "REFER")
            referTo = sipHeader(message, "Refer-To");
    }
    EXPECT_TRUE(referTo.contains("carol@")) << referTo.toStdString();
    // Replaces names the dialog that carol already has with the program, so that bob's new call
    // takes its place instead of ringing her a second time. Without it this would be a blind
    // transfer.
    EXPECT_TRUE(referTo.contains("Replaces")) << referTo.toStdString();
    EXPECT_EQ(finish(*bob), 0) << bob->errorLog().toStdString();
    // Carol's call is still up, because the peers only answer and do not carry out the transfer,
    // so it has to be ended before her scenario can finish.
    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(*carol), 0) << carol->errorLog().toStdString();
}

TEST_F(HoldTransferConference, BlindTransferHangsUpOnceThePeerReportsSuccess)
{
    auto peer = answeringPeer();
    ASSERT_TRUE(peer);
    start();
    const int callId = callAnswered(*peer, "alice");
    ASSERT_NE(callId, -1);
    // Fetched while the call still runs: afterwards the tab's callId is -1 and it can no longer be
    // found by the call's id.
    const Conversation *tab = messages->conversationOfCall(callId);

    calls->transferCall(callId, QStringLiteral("carol@127.0.0.1:5999"));
    // The test never hangs up, so the peer can finish only if the program ends the call by itself
    // after the reported success.
    EXPECT_EQ(finish(*peer), 0) << peer->messageLog().toStdString();
    // Takes the first REFER, or an empty message if there was none, in which case the Refer-To
    // check below fails and prints nothing.
    const QByteArray refer = [&] {
        for (const QByteArray &message : peer->receivedMessages()) {
            if (sipMethod(message) == "REFER")
                return message;
        }
        return QByteArray();
    }();
    EXPECT_TRUE(sipHeader(refer, "Refer-To").contains("carol@127.0.0.1:5999")) << refer.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->callId == -1; }, 3000));
    const QString log = messages->logView()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Call transfered successfully, disconnecting call"))) << log.toStdString();
}

}  // namespace

namespace {

// The far end completes an attended transfer: the new party's INVITE with
// Replaces takes the call's place, and the old call's tab names that party.
TEST_F(HoldTransferConference, CallReplacedByTheFarEndNamesTheNewParty)
{
    Sipp peer(sippScenario("uas_answer_then_replace.xml"));
    peer.setKey(QStringLiteral("target"), QStringLiteral("carol@127.0.0.1"));
    ASSERT_TRUE(peer.start());
    start();
    const int a = callAnswered(peer, "bob");
    ASSERT_NE(a, -1);
    // Kept now because the call it belongs to is about to disappear, and the log is checked after
    // that.
    const Conversation *replacedTab = messages->conversationOfCall(a);

    // Looks the new call up afresh each time, since the far end creates it and the test is never
    // given its id. It must be another call than a, confirmed, and from carol; -1 means not yet.
    const auto carolsCall = [&] {
        for (int id : engine->engine().calls()) {
            const std::optional<CallInfo> info = calls->callInfo(id);
            if (id != a && info && info->state == CallState::Confirmed && info->remoteInfo.contains(u"carol@"))
                return id;
        }
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return carolsCall() != -1; }, 5000)) << peer.messageLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls->callInfo(a); }, 5000)) << "the replaced call ends";
    const QString named = QStringLiteral("Call Transfer: carol@127.0.0.1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabLog(replacedTab).contains(named); }, 3000))
        << tabLog(replacedTab).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return messages->conversationOfCall(carolsCall()) != nullptr; }, 3000))
        << "the new call has a tab of its own";

    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(peer), 0) << peer.errorLog().toStdString();
}

// A far end that asks to be transferred to a party the program already talks
// to is not followed: the call the library starts for it ends at once.
TEST_F(HoldTransferConference, ATransferRequestTowardsAPartyInACallIsNotFollowed)
{
    auto bob = answeringPeer();
    ASSERT_TRUE(bob);
    Sipp alice(sippScenario("uas_answer_then_refer.xml"));
    // The transfer target is the very address that the program calls first, so when alice asks for
    // the transfer its party is already in a call.
    const QString bobAddress = QStringLiteral("bob@") + bob->address();
    alice.setKey(QStringLiteral("target"), bobAddress);
    ASSERT_TRUE(alice.start());
    start();
    // Bob has to be called before alice, whose scenario asks for the transfer once she has
    // answered.
    const int b = callAnswered(*bob, "bob");
    ASSERT_NE(b, -1);
    const int a = callAnswered(alice, "alice");
    ASSERT_NE(a, -1);

    const QString refused = QStringLiteral("Call Transfer: %1 (Refused) [Final]").arg(bobAddress);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabLog(a).contains(refused); }, 5000)) << tabLog(a).toStdString();
    // The call to the target ended at once; both calls stay.
    const auto liveCalls = [&] {
        const QList<int> ids = engine->engine().calls();
        return std::count_if(ids.begin(), ids.end(), [&](int id) {
            const std::optional<CallInfo> info = calls->callInfo(id);
            return info && info->state != CallState::Disconnected;
        });
    };
    // The engine still lists the call it started for the transfer, so three are listed but only
    // two count as live: a and b. Requiring the three shows that this call was really created and
    // then ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->engine().calls().size() == 3 && liveCalls() == 2; }, 5000));
    EXPECT_TRUE(calls->callInfo(a) && calls->callInfo(b));
    // Alice's call must be running again after the refusal and not be left on hold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return media(a) == MediaStatus::Active; }, 5000)) << int(media(a)) << alice.messageLog().toStdString();

    calls->hangUpAllCalls(false);
    EXPECT_EQ(finish(alice), 0) << alice.errorLog().toStdString();
}

}  // namespace
