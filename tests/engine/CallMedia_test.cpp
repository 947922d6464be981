// What a call carries beyond its states, against SIPp on 127.0.0.1 and with
// the null devices of media_tests (the microphone's silence keeps RTP going):
// the INVITE's headers, refusals, DTMF both ways, recording, hold and levels.

#include "engine/LinphoneEngine.h"

#include "calls/IncomingCallPolicy.h"
#include "engine/AccountConfig.h"
#include "engine/EngineConfig.h"
#include "engine/EventQueue.h"
#include "engine/WindowMessage.h"
#include "support/FreePort.h"
#include "support/Sipp.h"
#include "support/WavPeak.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

namespace {

// Gives the full path of a scenario file, which must exist under TEST_DATA_DIR.
QString scenario(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/sipp/") + QString::fromLatin1(name);
}

// The capture-playing caller with its capture file written in.
QString playingScenario(const QString &pcap)
{
    // The result is the scenario's XML itself, not a path. The capture's path differs from test to
    // test, so it is written into the text; if the file cannot be opened the text is empty.
    QFile file(scenario("uac_play_pcap.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("PCAP_FILE"), pcap);
}

// The telephone events in RTP packets, one character per event.
QString telephoneEvents(const QList<QByteArray> &packets)
{
    static const char kEvents[] = "0123456789*#ABCD";
    QString events;
    quint32 lastTimestamp = 0;
    for (const QByteArray &packet : packets) {
        // An RTP header without extras takes 12 bytes and an event payload 4, so shorter packets
        // cannot hold one. The mask takes the marker bit off the second byte, leaving the payload
        // type, and audio packets are skipped by it.
        if (packet.size() < 16 || (packet[1] & 0x7f) != 101)
            continue;
        // Repeated packets of one event share its timestamp.
        const quint32 timestamp = qFromBigEndian<quint32>(packet.constData() + 4);
        // The event code is the first byte after the header and serves as an index into kEvents: 1
        // gives "1", 10 gives "*" and 11 gives "#".
        const int event = quint8(packet[12]);
        // Three packets with event 1 at timestamp 800 and two with event 2 at 2400 give "12". The
        // test for an empty result lets the first event count even if its timestamp is 0, the
        // starting value of lastTimestamp. Codes from 16 up have no character and are left out.
        if ((events.isEmpty() || timestamp != lastTimestamp) && event < 16)
            events += QLatin1Char(kEvents[event]);
        lastTimestamp = timestamp;
    }
    return events;
}

// Drives the engine directly, without a controller. The engine posts to `events`, the queue's
// handler appends to `received`, and the tests wait until the event they need turns up there.
// Waiting has to run the event loop, so the helpers use qWaitFor().
class CallMediaTest : public testing::Test {
protected:
    QTemporaryDir home;
    // Holds the library's own files in a subfolder and the recordings beside it, so a test can
    // look for stray files in both.
    QTemporaryDir folder;
    EventQueue events;
    std::unique_ptr<SipEngine> engine;
    // Everything since the start of the test, oldest first. Nothing is taken out when it is read,
    // so a test that repeats a step must clear the list or it will find the earlier event.
    QList<EngineEvent> received;
    int port = 0;

    void SetUp() override
    {
        // The library must leave the user's own folders alone.
        qputenv("HOME", home.path().toUtf8());
        // Set before the engine exists, so its first event already has a receiver.
        events.setHandler([this](const EngineEvent &event) { received << event; });
        engine = std::make_unique<LinphoneEngine>(events, folder.filePath(QStringLiteral("linphone")));
        EngineConfig config;
        // An empty value, when the variable is not set, leaves the log file unnamed.
        config.logFile = qEnvironmentVariable("ENGINE_TEST_LOG");
        config.transports = {{TransportProtocol::UDP, int(freeUdpPort()), true, TransportRequest::Role::Account}};
        ASSERT_TRUE(engine->start(config));
        // Where callers must send their INVITEs: the port the engine reports after the start, not
        // the one asked for.
        port = engine->transports().udp;
    }

    // The engine ends while `received` is alive. The members' own order would destroy the list
    // first, and a late event would then be appended to it.
    void TearDown() override { engine.reset(); }

    // Searches from the end, so the newest event of the kind wins. The result is a copy and stays
    // good while more events are appended.
    std::optional<EngineEvent> lastEvent(int message) const
    {
        for (auto it = received.crbegin(); it != received.crend(); ++it) {
            if (it->message == message)
                return *it;
        }
        return std::nullopt;
    }

    bool waitForMedia(int callId, MediaStatus status)
    {
        // Only the newest media event is looked at. If another call has reported since, or this
        // one has moved on to another status, the wait goes on until it times out.
        return QTest::qWaitFor([&] {
            const std::optional<EngineEvent> event = lastEvent(UM_ON_CALL_MEDIA_STATE);
            return event && event->callInfo->id == callId && event->callInfo->mediaStatus == status;
        }, 10000);
    }

    // A call to SIPp answering with its audio sent to `rtp`.
    int callPeer(Sipp &peer, const QUdpSocket &rtp)
    {
        // Given before start(), since the scenario needs the value when SIPp begins. The peer
        // names this port in its SDP, so the engine's audio comes to the test's own socket, where
        // the packets can be read.
        peer.setKey(QStringLiteral("rtp_port"), QString::number(rtp.localPort()));
        if (!peer.start())
            return -1;
        // Calls of an account go through its server unless it has a route.
        AccountConfig account;
        account.accountId = QStringLiteral("<sip:alice@127.0.0.1>");
        // The peer itself is the route, so the INVITE reaches SIPp directly even though it listens
        // on another port than the account's address suggests.
        account.proxies = {QStringLiteral("<sip:%1;lr>").arg(peer.address())};
        const int accountId = engine->addAccount(account, true);
        int status = 0;
        const QByteArray uri = "<sip:bob@" + peer.address().toUtf8() + ">";
        const int callId = engine->makeCall(accountId, uri, false, nullptr, &status);
        // An EXPECT and not an ASSERT, because the function returns a value. Callers see -1 both
        // for a call that was not placed and for one whose audio did not start within ten seconds.
        EXPECT_GE(callId, 0) << "status " << status;
        if (callId < 0 || !waitForMedia(callId, MediaStatus::Active))
            return -1;
        return callId;
    }

    // Answers the next incoming call.
    int answerIncoming()
    {
        // Any incoming call still in `received` satisfies this, also one already dealt with. Use
        // it once for each test, or clear the list in between.
        if (!QTest::qWaitFor([&] { return lastEvent(UM_ON_INCOMING_CALL).has_value(); }, 10000))
            return -1;
        // The event carries the call's id in wParam.
        const int callId = lastEvent(UM_ON_INCOMING_CALL)->wParam;
        return engine->answer(callId) ? callId : -1;
    }

    // Waits for SIPp to end by itself and gives its exit code: 0 when the scenario went through,
    // -1 when it was still running after `ms`.
    static int finish(Sipp &sipp, int ms = 20000)
    {
        if (!QTest::qWaitFor([&] { return !sipp.isRunning(); }, ms))
            return -1;
        return sipp.waitForFinished(100);
    }
};

TEST_F(CallMediaTest, IncomingCallCarriesTheInviteAndIsRefusedAsAsked)
{
    struct Case {
        int code;
        QString reason;
        QByteArray reasonHeader;  // expected in the response
    };
    // One refusal with a text of its own, which must reach the caller in a Reason header, and one
    // without, where the header must be absent; sipHeader() is then compared with an empty value.
    const Case cases[] = {
        {486, QStringLiteral("Do Not Disturb"), "SIP ;cause=486 ;text=\"Do Not Disturb\""},
        {487, QString(), QByteArray()},
    };
    for (const Case &test : cases) {
        // Without this the second round would find the first round's incoming call and try to
        // refuse a call that is gone.
        received.clear();
        Sipp caller(scenario("uac_invite_headers.xml"));
        caller.setRemotePort(quint16(port));
        caller.addArguments({QStringLiteral("-s"), QStringLiteral("bob")});
        ASSERT_TRUE(caller.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastEvent(UM_ON_INCOMING_CALL).has_value(); }, 10000))
            << caller.messageLog().toStdString();

        // Copied out of the list, because the waits below may append to `received` and move its
        // elements while `invite` still refers to this event.
        const EngineEvent incoming = *lastEvent(UM_ON_INCOMING_CALL);
        // Stops the test before any of the three is dereferenced below.
        ASSERT_TRUE(incoming.invite && incoming.callInfo && incoming.callData);
        const IncomingInvite &invite = *incoming.invite;
        EXPECT_EQ(incoming.wParam, incoming.callInfo->id);
        EXPECT_TRUE(invite.remoteInfo.startsWith(QStringLiteral("\"Caller Name\" <sip:carol@127.0.0.1")))
            << invite.remoteInfo.toStdString();
        EXPECT_EQ(invite.localUser, QStringLiteral("bob"));
        EXPECT_EQ(invite.localHost, QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(invite.callIdHeader.isEmpty());
        // The same Call-ID has to be found in both places, so that the INVITE and the later states
        // of the call can be matched.
        EXPECT_EQ(invite.callIdHeader, incoming.callInfo->callIdHeader);
        EXPECT_EQ(invite.autoAnswerHeader, QStringLiteral("TRUE"));
        EXPECT_EQ(invite.callInfo, QStringLiteral("<sip:127.0.0.1>;answer-after=5"));
        EXPECT_EQ(invite.diversion, QStringLiteral("<sip:forwarder@divert.example>;reason=no-answer"));
        EXPECT_EQ(invite.assertedIdentity, QStringLiteral("\"Asserted\" <sip:asserted@id.example>"));
        EXPECT_EQ(invite.remotePartyId, QStringLiteral("\"Party\" <sip:party@rpid.example>;party=calling"));
        EXPECT_EQ(invite.videoStreams, 1);
        // The call's state follows the presentation.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastEvent(UM_ON_CALL_STATE).has_value(); }, 2000));
        EXPECT_EQ(lastEvent(UM_ON_CALL_STATE)->callInfo->state, CallState::Incoming);

        ASSERT_TRUE(engine->refuse(incoming.wParam, test.code, test.reason));
        EXPECT_EQ(finish(caller), 0) << caller.messageLog().toStdString();
        QByteArray response;
        // Keeps the last final refusal and passes over provisional responses such as 100 or 180,
        // which the peer also receives.
        for (const QByteArray &message : caller.receivedMessages()) {
            if (sipStatusCode(message) >= 400)
                response = message;
        }
        EXPECT_EQ(sipStatusCode(response), test.code) << response.toStdString();
        // Spaces around the semicolons carry no meaning and may differ, so they are removed on
        // both sides: "SIP ;cause=486 ;text=..." is compared as "SIP;cause=486;text=...".
        EXPECT_EQ(sipHeader(response, "Reason").replace(" ;", ";").replace("; ", ";"),
                  QByteArray(test.reasonHeader).replace(" ;", ";"))
            << response.toStdString();
        // Both rounds use one engine, so the refused call must be gone before the next one comes
        // in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->calls().isEmpty(); }, 5000));
    }
}

TEST_F(CallMediaTest, DigitsGoOutAsTelephoneEventsAndAsInfoRequests)
{
    // Bound before the call, because callPeer() passes its port to the peer.
    QUdpSocket rtp;
    ASSERT_TRUE(rtp.bind(QHostAddress::LocalHost, 0));
    Sipp peer(scenario("uas_answer_media.xml"));
    const int callId = callPeer(peer, rtp);
    ASSERT_GE(callId, 0) << peer.messageLog().toStdString();

    QList<QByteArray> packets;
    ASSERT_EQ(engine->sendDtmf(callId, QStringLiteral("12#"), DtmfMethod::Rfc2833), SipEngine::DtmfSent::Yes);
    // Each poll empties the socket into `packets` and decodes the whole list again. Decoding only
    // the new packets would forget the last timestamp and count a repeated event twice.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        while (rtp.hasPendingDatagrams()) {
            QByteArray packet(int(rtp.pendingDatagramSize()), 0);
            rtp.readDatagram(packet.data(), packet.size());
            packets << packet;
        }
        return telephoneEvents(packets) == QStringLiteral("12#");
    }, 10000)) << telephoneEvents(packets).toStdString();

    // Twenty digits all go out: only the tone player has a limit.
    ASSERT_EQ(engine->sendDtmf(callId, QStringLiteral("12#4567890*23456ABCD"), DtmfMethod::SipInfo),
              SipEngine::DtmfSent::Yes);
    // Reads the peer's whole message list on every call, so it can serve both the wait and the
    // final comparison. The content type is checked for each INFO along the way.
    const auto infoBodies = [&] {
        QList<QByteArray> bodies;
        for (const QByteArray &message : peer.receivedMessages()) {
            if (sipMethod(message) == "INFO") {
                EXPECT_EQ(sipHeader(message, "Content-Type"), "application/dtmf-relay");
                bodies << sipBody(message);
            }
        }
        return bodies;
    };
    QList<QByteArray> expected;
    // Wrapped in a QByteArray because a loop over the bare literal would also visit its closing
    // zero byte. For the digit 1 the expected body is "Signal=1", a line break and "Duration=160".
    for (const char digit : QByteArray("12#4567890*23456ABCD"))
        expected << QByteArray("Signal=") + digit + "\r\nDuration=160";
    // Waits for at least twenty, then compares the whole lists, so a digit that is doubled, lost
    // or out of order fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return infoBodies().size() >= 20; }, 15000)) << peer.messageLog().toStdString();
    EXPECT_EQ(infoBodies(), expected);

    ASSERT_TRUE(engine->hangUp(callId));
    EXPECT_EQ(finish(peer), 0) << peer.messageLog().toStdString();
}

// Keys typed faster than the library sends them all reach the peer, in
// order, by telephone events and by INFO requests.
TEST_F(CallMediaTest, DigitsTypedFastArriveComplete)
{
    QUdpSocket rtp;
    ASSERT_TRUE(rtp.bind(QHostAddress::LocalHost, 0));
    Sipp peer(scenario("uas_answer_media.xml"));
    const int callId = callPeer(peer, rtp);
    ASSERT_GE(callId, 0) << peer.messageLog().toStdString();

    const auto typeKeys = [&](DtmfMethod method) {
        // Four keys at 60 ms apart are all handed over within about a quarter of a second. qWait()
        // keeps the event loop running between them, as it would be with a real keyboard.
        for (const QChar key : QStringLiteral("123#")) {
            EXPECT_EQ(engine->sendDtmf(callId, QString(key), method), SipEngine::DtmfSent::Yes);
            QTest::qWait(60);
        }
    };
    typeKeys(DtmfMethod::Rfc2833);
    QList<QByteArray> packets;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        while (rtp.hasPendingDatagrams()) {
            QByteArray packet(int(rtp.pendingDatagramSize()), 0);
            rtp.readDatagram(packet.data(), packet.size());
            packets << packet;
        }
        // Stops at four or more events rather than at the right text, so surplus ones are not
        // hidden but reach the comparison below.
        return telephoneEvents(packets).size() >= 4;
    }, 10000)) << telephoneEvents(packets).toStdString();
    // Leaves half a second for events that should not come. Without it a digit sent twice could
    // arrive after the check and go unnoticed.
    QTest::qWait(500);
    while (rtp.hasPendingDatagrams()) {
        QByteArray packet(int(rtp.pendingDatagramSize()), 0);
        rtp.readDatagram(packet.data(), packet.size());
        packets << packet;
    }
    EXPECT_EQ(telephoneEvents(packets), QStringLiteral("123#"));

    typeKeys(DtmfMethod::SipInfo);
    const auto infoSignals = [&] {
        QByteArray digits;
        for (const QByteArray &message : peer.receivedMessages()) {
            // "Signal=" has 7 characters, so the one at index 7 is the digit.
            if (sipMethod(message) == "INFO")
                digits += sipBody(message).mid(7, 1);
        }
        return digits;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return infoSignals().size() >= 4; }, 10000)) << peer.messageLog().toStdString();
    EXPECT_EQ(infoSignals(), QByteArray("123#"));

    ASSERT_TRUE(engine->hangUp(callId));
    EXPECT_EQ(finish(peer), 0) << peer.messageLog().toStdString();
}

TEST_F(CallMediaTest, InBandDigitsCallsOfferNoTelephoneEvents)
{
    // The DTMF method is part of the configuration given at the start, so the engine is restarted
    // to change it. `port` keeps the value from SetUp(), which does no harm here because the only
    // call goes out.
    engine->stop();
    EngineConfig config;
    config.transports = {{TransportProtocol::UDP, int(freeUdpPort()), true, TransportRequest::Role::Account}};
    config.dtmfMethod = DtmfMethod::InBand;
    ASSERT_TRUE(engine->start(config));
    QUdpSocket rtp;
    ASSERT_TRUE(rtp.bind(QHostAddress::LocalHost, 0));
    Sipp peer(scenario("uas_answer_media.xml"));
    const int callId = callPeer(peer, rtp);
    ASSERT_GE(callId, 0) << peer.messageLog().toStdString();
    // The first message the peer received, or an empty one if there was none, which then fails the
    // check of its method.
    const QByteArray invite = peer.receivedMessages().value(0);
    EXPECT_EQ(sipMethod(invite), "INVITE");
    EXPECT_FALSE(sipBody(invite).contains("telephone-event")) << invite.toStdString();
    // The answer is InBand and not Yes: the engine reports that this digit has to travel as sound,
    // in line with the offer that held no telephone events.
    EXPECT_EQ(engine->sendDtmf(callId, QStringLiteral("5"), DtmfMethod::InBand), SipEngine::DtmfSent::InBand);
    ASSERT_TRUE(engine->hangUp(callId));
    EXPECT_EQ(finish(peer), 0) << peer.messageLog().toStdString();
}

TEST_F(CallMediaTest, DigitsFromThePeerReachTheWindow)
{
    Sipp caller(playingScenario(QStringLiteral("/usr/share/sip-tester/dtmf_2833_1.pcap")));
    caller.setRemotePort(quint16(port));
    // -d sets the length of SIPp's pauses in milliseconds, so the call stays up for a while before
    // the scenario moves on.
    caller.addArguments({QStringLiteral("-s"), QStringLiteral("alice"), QStringLiteral("-d"), QStringLiteral("1500")});
    ASSERT_TRUE(caller.start());
    ASSERT_GE(answerIncoming(), 0) << caller.messageLog().toStdString();
    EXPECT_EQ(finish(caller), 0) << caller.messageLog().toStdString();

    QString digits;
    // The text is rebuilt from `received` on every poll and therefore cleared first, or digits
    // already seen would be added again. Each event carries one digit as a character code in
    // lParam.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        digits.clear();
        for (const EngineEvent &event : std::as_const(received)) {
            if (event.message == UM_ON_DTMF_DIGIT)
                digits += QChar(event.lParam);
        }
        return digits == QStringLiteral("15");
    }, 5000)) << digits.toStdString();
}

TEST_F(CallMediaTest, RecordingHoldsThePeersAudio)
{
    Sipp caller(playingScenario(QStringLiteral("/usr/share/sip-tester/g711a.pcap")));
    caller.setRemotePort(quint16(port));
    caller.addArguments({QStringLiteral("-s"), QStringLiteral("alice"), QStringLiteral("-d"), QStringLiteral("2500")});
    ASSERT_TRUE(caller.start());
    const int callId = answerIncoming();
    ASSERT_GE(callId, 0) << caller.messageLog().toStdString();
    // Recording starts only once the audio runs, so the file has something to take in from its
    // beginning.
    ASSERT_TRUE(waitForMedia(callId, MediaStatus::Active));

    const QString wav = folder.filePath(QStringLiteral("call.wav"));
    ASSERT_TRUE(engine->startRecording(callId, wav));
    EXPECT_TRUE(engine->isRecording(callId));
    {
        // recorderId is shared data and is read under its lock. The block ends the lock before the
        // engine is called again, as a call that needs the same lock would otherwise hang.
        std::lock_guard lock(engine->callData(callId)->lock);
        EXPECT_NE(engine->callData(callId)->recorderId, -1);
    }
    // Levels exist while a call has audio. The last check of the test expects none once the call
    // is over.
    EXPECT_TRUE(engine->signalLevels().has_value());
    // The peer hangs up: the recording ends with the call.
    EXPECT_EQ(finish(caller), 0) << caller.messageLog().toStdString();
    // Nobody stops the recording here, so this event can come only from the end of the call. It
    // gives the file's path in `text` and the call's id in wParam.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastEvent(UM_ON_RECORDING_DONE).has_value(); }, 5000));
    const EngineEvent done = *lastEvent(UM_ON_RECORDING_DONE);
    EXPECT_EQ(done.text, wav);
    EXPECT_EQ(done.wParam, callId);
    {
        // Read through the event's own callData, because the call has ended and need no longer be
        // known to the engine.
        std::lock_guard lock(done.callData->lock);
        EXPECT_EQ(done.callData->recorderId, -1);
    }
    // The engine's own microphone is silent and silence peaks near zero, so a value this high
    // shows that the peer's sound is in the file.
    EXPECT_GT(peakOfWav(wav), 1000);
    EXPECT_FALSE(engine->signalLevels().has_value());
}

// Gateways to the telephone network (SIP-I, SIP-T) send their SDP beside an
// ISUP part in a multipart body. Such an offer is answered with SDP, and
// such an answer sets the call's audio going.
TEST_F(CallMediaTest, SdpBesideIsupIsTakenAsTheOfferAndAsTheAnswer)
{
    Sipp gateway(scenario("uac_call_multipart.xml"));
    gateway.setRemotePort(quint16(port));
    // Fills in the handling of the ISUP part: "optional" lets a receiver pass over what it does
    // not understand. The next test sends the same scenario with "required".
    gateway.setKey(QStringLiteral("handling"), QStringLiteral("optional"));
    gateway.addArguments({QStringLiteral("-s"), QStringLiteral("alice"), QStringLiteral("-d"), QStringLiteral("500")});
    ASSERT_TRUE(gateway.start());
    const int incoming = answerIncoming();
    ASSERT_GE(incoming, 0) << gateway.messageLog().toStdString();
    EXPECT_TRUE(waitForMedia(incoming, MediaStatus::Active));
    EXPECT_EQ(finish(gateway), 0) << gateway.messageLog().toStdString();
    QByteArray answer;
    // The CSeq tells the answer to the INVITE from a 200 given to another request of the same
    // call, such as a BYE.
    for (const QByteArray &message : gateway.receivedMessages()) {
        if (sipStatusCode(message) == 200 && sipHeader(message, "CSeq").contains("INVITE"))
            answer = message;
    }
    // The reply is plain SDP although the offer was multipart.
    EXPECT_EQ(sipHeader(answer, "Content-Type"), "application/sdp") << answer.toStdString();
    EXPECT_TRUE(sipBody(answer).contains("m=audio ")) << answer.toStdString();

    QUdpSocket rtp;
    ASSERT_TRUE(rtp.bind(QHostAddress::LocalHost, 0));
    Sipp answering(scenario("uas_answer_multipart.xml"));
    // callPeer() already waits for active audio, so a valid id means the SDP was found inside the
    // multipart answer. The packets awaited next show that its port was read correctly too.
    const int outgoing = callPeer(answering, rtp);
    ASSERT_GE(outgoing, 0) << answering.messageLog().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rtp.hasPendingDatagrams(); }, 3000))
        << "no audio to the answer's port";
    ASSERT_TRUE(engine->hangUp(outgoing));
    EXPECT_EQ(finish(answering), 0) << answering.messageLog().toStdString();
}

// An ISUP part marked as one that must be understood: the phone cannot, so
// the call is refused with "415 Unsupported Media Type", naming what it
// takes, and never rings.
TEST_F(CallMediaTest, AnIsupPartThatMustBeUnderstoodIsRefused)
{
    Sipp gateway(scenario("uac_call_multipart.xml"));
    gateway.setRemotePort(quint16(port));
    gateway.setKey(QStringLiteral("handling"), QStringLiteral("required"));
    gateway.addArguments({QStringLiteral("-s"), QStringLiteral("alice")});
    ASSERT_TRUE(gateway.start());
    // The gateway ends once it has its refusal. Waiting for that first means that an incoming call
    // event, had there been one, would have had time to arrive before the last check.
    EXPECT_EQ(finish(gateway), 0) << gateway.messageLog().toStdString();
    QByteArray refusal;
    for (const QByteArray &message : gateway.receivedMessages()) {
        // Provisional responses are below 300 and are passed over, so what remains is the final
        // refusal.
        if (sipStatusCode(message) >= 300)
            refusal = message;
    }
    EXPECT_EQ(sipStatusCode(refusal), 415) << refusal.toStdString();
    EXPECT_EQ(sipHeader(refusal, "Accept"), "application/sdp") << refusal.toStdString();
    EXPECT_FALSE(lastEvent(UM_ON_INCOMING_CALL).has_value());
}

TEST_F(CallMediaTest, HoldAndResumeShowInTheMediaState)
{
    QUdpSocket rtp;
    ASSERT_TRUE(rtp.bind(QHostAddress::LocalHost, 0));
    Sipp peer(scenario("uas_answer_media.xml"));
    const int callId = callPeer(peer, rtp);
    ASSERT_GE(callId, 0) << peer.messageLog().toStdString();

    // Accepted while a call is up. The same request after the hang up is expected to fail, so the
    // two lines together show that the volume depends on a running call.
    EXPECT_TRUE(engine->setCaptureDeviceVolume(50));
    ASSERT_TRUE(engine->setHold(callId, true));
    // This wait also serves the next one: with LocalHold as the newest media event, the Active
    // found after resuming cannot be the one from the start of the call.
    EXPECT_TRUE(waitForMedia(callId, MediaStatus::LocalHold)) << peer.messageLog().toStdString();
    ASSERT_TRUE(engine->setHold(callId, false));
    EXPECT_TRUE(waitForMedia(callId, MediaStatus::Active)) << peer.messageLog().toStdString();

    ASSERT_TRUE(engine->hangUp(callId));
    EXPECT_EQ(finish(peer), 0) << peer.messageLog().toStdString();
    EXPECT_FALSE(engine->setCaptureDeviceVolume(50));
    // A call that was never recorded leaves no file behind.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.wav")}, QDir::Files), QStringList());
    // The library's own folder is searched as well, since a recorder prepared in advance could
    // leave its file there rather than beside the test's recordings.
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("linphone"))).entryList({QStringLiteral("*.wav")}, QDir::Files),
              QStringList());
}

}  // namespace
