// Account settings as a peer sees them: each case configures the accounts,
// places two calls to a SIPp peer that declines them and reports a NATed
// address in its Via, and reads the INVITEs it received.

#include "engine/EngineController.h"

#include "calls/CallTarget.h"
#include "engine/WindowMessage.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QUdpSocket>

namespace {

// TEST_DATA_DIR must be a quoted string macro: the compiler joins it to "/sipp/" before
// QStringLiteral sees it, so an unquoted path would not build.
QString scenario(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/sipp/") + QString::fromLatin1(name);
}

// The TCP ports this process listens on.
QSet<int> listeningTcpPorts()
{
    // The table read below lists the sockets of every process in the network namespace. The inodes
    // of this process's own descriptors are gathered first, so that another program's listener
    // cannot slip into the result.
    QSet<QByteArray> ownSockets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The descriptor links of sockets point at no real path, and Qt lists such dangling links only
    // when QDir::System is given. Without that flag no socket would be found.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        // Qt turns the link's text into an absolute path, such as /proc/self/fd/socket:[12345], so
        // only the part after the last slash is kept.
        const QByteArray target = QFile::symLinkTarget(fds.filePath(fd)).section(u'/', -1).toUtf8();
        // "socket:[12345]" has 14 characters: skipping 8 and taking 14 - 9 = 5 leaves the inode
        // 12345.
        if (target.startsWith("socket:["))
            ownSockets << target.mid(8, target.size() - 9);
    }
    // Holds IPv4 listeners only, as that is what /proc/net/tcp covers. If the table cannot be
    // opened the set stays empty, and a comparison with real ports fails.
    QSet<int> ports;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return ports;
    // The first line holds the column titles.
    table.readLine();
    while (!table.atEnd()) {
        // The rows are padded with spaces, so they are simplified before the split, or the field
        // numbers would shift. A local address of 0100007F:13C4 gives "13C4" after the colon,
        // which is port 5060 in hexadecimal.
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // local address, remote address, state (0A: listening), ..., inode
        if (fields.size() > 9 && fields[3] == "0A" && ownSockets.contains(fields[9]))
            ports << fields[1].split(':').value(1).toInt(nullptr, 16);
    }
    return ports;
}

// The cases below fill this by position, so the order of the fields matters: two flags swapped
// would still compile and quietly test something else.
struct WireCase {
    const char *name;
    // A plain function pointer, so the lambdas given for it can capture nothing. It runs on
    // freshly loaded settings, before the engine starts.
    void (*configure)(AppSettings &);
    bool viaLocal;           // dialled as a bare IP address: the local account carries it
    const char *profile;     // of the offered m=audio line
    bool crypto;             // SRTP keys offered
    bool contactFollowsNat;  // the second INVITE's Contact is the address the peer reported
    const char *from;        // in the From header
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WireCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const WireCase &test, std::ostream *os)
{
    *os << test.name;
}

// Domains other than the peer's: a call into an account's own domain goes
// to that domain's server.
void activeAccount(AppSettings &settings)
{
    settings.accountId = 1;
    // Starting from an empty Account drops whatever the loaded settings held, so a case differs
    // from the others only in the fields it sets itself.
    settings.account = Account();
    settings.account.domain = QStringLiteral("office.example");
    settings.account.username = QStringLiteral("alice");
}

// The user may be empty. The case LocalAccountWithoutUserName relies on that and expects the
// domain to stand in as the user part of From.
void localAccount(AppSettings &settings, const QString &user)
{
    settings.enableLocalAccount = true;
    settings.localAccount = Account();
    settings.localAccount.domain = QStringLiteral("desk.example");
    settings.localAccount.username = user;
}

// A test changes `settings` first and calls startEngine() after that, because the controller is
// built from them. Engine events then fill `states`, which callAndWaitForTheEnd() polls.
class AccountWireTest : public testing::TestWithParam<WireCase>, protected SettingsFixture {
protected:
    QTemporaryDir home;
    AppSettings settings;
    std::unique_ptr<EngineController> controller;
    // Latest state of each call by its id. Earlier states are overwritten, so only a final state
    // such as Disconnected can be waited for reliably.
    QHash<int, CallState> states;

    void SetUp() override
    {
        // Set before any controller exists, so that whatever the engine looks up through HOME
        // while starting lands in the temporary folder.
        qputenv("HOME", home.path().toUtf8());
        settings = load();
        // A port found free at this moment keeps the test off ports that a running phone or
        // another test holds.
        settings.sourcePort = freeTcpUdpPort();
    }

    // The controller goes while the rest of the fixture is alive. Left to the destructor, `states`
    // would be destroyed before it, being declared later, and an event sent during shutdown would
    // write into a dead hash.
    void TearDown() override { controller.reset(); }

    // Returns void because the ASSERT macros leave the function with a plain return.
    void startEngine()
    {
        controller = std::make_unique<EngineController>(settings, [] { return qint64(0); });
        // Connected before start(), so events raised during the start are seen too. The lambda
        // holds `this`, which is why the controller must not outlive the fixture.
        QObject::connect(controller.get(), &EngineController::engineEvent, [this](const EngineEvent &event) {
            if (event.message == UM_ON_CALL_STATE)
                states[event.callInfo->id] = event.callInfo->state;
        });
        ASSERT_TRUE(controller->start());
        controller->registerActiveAccount();
    }

    // Places a call to the peer and waits for its end: through the active
    // account, or dialled as a bare IP address, which the local account carries.
    void callAndWaitForTheEnd(const Sipp &peer, bool viaLocal)
    {
        // The plain route: the target is written by hand with the active account and a full SIP
        // URI, so PrepareCallTarget() has no part in it.
        PreparedTarget target{true, controller->activeAccountId(), false,
                              "<sip:bob@" + peer.address().toUtf8() + ">"};
        if (viaLocal) {
            // The bare address goes through the same preparation as a dialled number. The two
            // checks after it make sure the local account was really picked; otherwise the INVITE
            // would be compared with the wrong account's settings.
            const CallTargetContext context{settings.account,
                                            settings.accountId,
                                            0,
                                            true,
                                            controller->activeAccountId(),
                                            controller->localAccountId()};
            target = PrepareCallTarget(context, peer.address());
            ASSERT_TRUE(target.ok);
            ASSERT_EQ(target.engineAccount, controller->localAccountId());
        }
        // Filled by makeCall() and printed if the call could not be placed, which shows as a
        // negative id.
        int status = 0;
        const int callId = controller->engine().makeCall(target.engineAccount, target.uri, false, nullptr, &status);
        ASSERT_GE(callId, 0) << status;
        // qWaitFor() runs the event loop while it polls, and this lets the state events arrive.
        // The peer's messages are printed on a timeout, since they show how far the call came.
        ASSERT_TRUE(QTest::qWaitFor([&] { return states.value(callId) == CallState::Disconnected; }, 15000))
            << peer.messageLog().toStdString();
        // The Disconnected event can come before the engine has dropped the call from its list.
        // Waiting for an empty list keeps the first call from overlapping the second.
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller->engine().calls().isEmpty(); }, 3000));
    }
};

TEST_P(AccountWireTest, InviteCarriesTheAccountSettings)
{
    const WireCase &test = GetParam();
    // Has to come before startEngine(), which hands the settings to the controller.
    test.configure(settings);
    startEngine();
    Sipp peer(scenario("uas_decline_behind_nat.xml"));
    // One SIPp process takes both calls and then exits by itself, so the two INVITEs end up in one
    // message list and the exit code covers both.
    peer.setCalls(2);
    ASSERT_TRUE(peer.start());
    // The engine can learn the reported address only from a response, so the first INVITE cannot
    // carry it yet. The second call, placed once the first is over, shows whether the account took
    // it up.
    callAndWaitForTheEnd(peer, test.viaLocal);
    callAndWaitForTheEnd(peer, test.viaLocal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !peer.isRunning(); }, 10000));
    // SIPp exits with 0 only if its calls went through the scenario as written, so this also
    // checks the messages that are not looked at below.
    EXPECT_EQ(peer.waitForFinished(100), 0) << peer.messageLog().toStdString();

    QList<QByteArray> invites;
    // The peer also receives other requests, such as the ACK that follows its refusal. Only the
    // INVITEs count, and they must be exactly one per call, or the indexes below would mean
    // something else.
    for (const QByteArray &message : peer.receivedMessages()) {
        if (sipMethod(message) == "INVITE")
            invites << message;
    }
    ASSERT_EQ(invites.size(), 2) << peer.messageLog().toStdString();
    const QByteArray sdp = sipBody(invites[0]);
    // Cut at the audio line, "m=audio 4000 RTP/AVP 0" splits at the spaces into the type, the port
    // and, at index 2, the profile.
    const QByteArray media = sdp.mid(sdp.indexOf("m=audio "));
    EXPECT_EQ(media.split(' ').value(2), QByteArray(test.profile)) << sdp.toStdString();
    EXPECT_EQ(sdp.contains("a=crypto:"), test.crypto) << sdp.toStdString();
    EXPECT_TRUE(sipHeader(invites[0], "From").contains(test.from)) << invites[0].toStdString();

    const QByteArray contact = sipHeader(invites[1], "Contact");
    // The fixed address is the one the scenario reports in its Via. The other choice uses the UDP
    // port the engine really listens on, read while the controller is still running.
    const QByteArray expected = test.contactFollowsNat
                                    ? QByteArray("198.51.100.7:4000")
                                    : "127.0.0.1:" + QByteArray::number(controller->engine().transports().udp);
    EXPECT_TRUE(contact.contains(expected)) << contact.toStdString();
}

// The last argument names each case after its `name`, so these may hold only letters, digits and
// underscores and must differ from each other. A filter such as *SrtpOptional then runs a single
// case.
INSTANTIATE_TEST_SUITE_P(
    Accounts, AccountWireTest,
    testing::Values(
        WireCase{"RewriteAllowed",
                 [](AppSettings &s) {
                     activeAccount(s);
                     s.account.allowRewrite = true;
                 },
                 false, "RTP/AVP", false, true, "<sip:alice@office.example>"},
        WireCase{"RewriteOffKeepsTheLocalContact", [](AppSettings &s) { activeAccount(s); }, false, "RTP/AVP",
                 false, false, "<sip:alice@office.example>"},
        WireCase{"SrtpMandatory",
                 [](AppSettings &s) {
                     activeAccount(s);
                     s.account.SRTP = QStringLiteral("mandatory");
                 },
                 false, "RTP/SAVP", true, false, "<sip:alice@office.example>"},
        WireCase{"SrtpOptional",
                 [](AppSettings &s) {
                     activeAccount(s);
                     // The offer expected here is the same as for "mandatory": RTP/SAVP with keys.
                     // The two settings cannot be told apart by the INVITE alone.
                     s.account.SRTP = QStringLiteral("optional");
                 },
                 false, "RTP/SAVP", true, false, "<sip:alice@office.example>"},
        WireCase{"LocalAccountSrtpStaysOnTheLocalAccount",
                 [](AppSettings &s) {
                     activeAccount(s);
                     localAccount(s, QStringLiteral("desk"));
                     // SRTP is asked for on the account that does not carry this call. Plain
                     // RTP/AVP in the INVITE shows that the setting does not leak into the active
                     // account.
                     s.localAccount.SRTP = QStringLiteral("mandatory");
                 },
                 false, "RTP/AVP", false, false, "<sip:alice@office.example>"},
        WireCase{"LocalAccountSrtp",
                 [](AppSettings &s) {
                     activeAccount(s);
                     localAccount(s, QStringLiteral("desk"));
                     // Same settings as the case before, but dialled as a bare address. Now the
                     // local account carries the call, and its SRTP and identity must show.
                     s.localAccount.SRTP = QStringLiteral("mandatory");
                 },
                 true, "RTP/SAVP", true, false, "<sip:desk@desk.example>"},
        WireCase{"LocalAccountWithoutUserName",
                 [](AppSettings &s) {
                     activeAccount(s);
                     localAccount(s, QString());
                 },
                 true, "RTP/AVP", false, false, "<sip:desk.example@desk.example>"}),
    [](const testing::TestParamInfo<WireCase> &info) { return std::string(info.param.name); });

// With ICE on, an account still asks the STUN server of the settings.
TEST_F(AccountWireTest, IceKeepsTheStunServer)
{
    // Plays the STUN server only as far as being asked: it never answers, so the INVITE checked
    // below is one sent without a STUN reply. Port 0 lets the system pick a free port, which goes
    // into the setting.
    QUdpSocket stun;
    ASSERT_TRUE(stun.bind(QHostAddress::LocalHost, 0));
    activeAccount(settings);
    settings.account.ICE = true;
    settings.enableSTUN = true;
    settings.STUN = QStringLiteral("127.0.0.1:%1").arg(stun.localPort());
    startEngine();
    Sipp peer(scenario("uas_decline_behind_nat.xml"));
    ASSERT_TRUE(peer.start());
    int status = 0;
    // Placed directly rather than through callAndWaitForTheEnd(), so the STUN request can be
    // watched for while the call is still going on.
    const int callId = controller->engine().makeCall(controller->activeAccountId(),
                                                     "<sip:bob@" + peer.address().toUtf8() + ">", false, nullptr,
                                                     &status);
    ASSERT_GE(callId, 0) << status;
    EXPECT_TRUE(QTest::qWaitFor([&] { return stun.hasPendingDatagrams(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !peer.isRunning(); }, 15000));
    // value(0) gives an empty message if nothing arrived, so the check fails instead of reading
    // past the end.
    const QByteArray invite = peer.receivedMessages().value(0);
    EXPECT_TRUE(sipBody(invite).contains("a=ice-ufrag")) << invite.toStdString();
}

// Without the local account nothing asks for the standard ports: TCP and TLS
// listen where the library chose, and on nothing else.
TEST_F(AccountWireTest, ListensOnlyOnThePlannedTransports)
{
    activeAccount(settings);
    startEngine();
    const SipEngine::Transports ports = controller->engine().transports();
    EXPECT_EQ(ports.udp, settings.sourcePort);
    // Compared as whole sets, so a missing listener fails as well as an extra one. The parentheses
    // keep the macro from taking the comma inside the braces as the start of another argument.
    EXPECT_EQ(listeningTcpPorts(), (QSet<int>{ports.tcp, ports.tls}));
    EXPECT_NE(ports.tcp, 5060);
    EXPECT_NE(ports.tls, 5061);
}

}  // namespace
