/*
 * Checks how an Account, the AppSettings and the set of open transports are turned into an
 * AccountConfig. Tests start from one sample account, or from the local defaults, change the
 * fields in question and compare the matching fields of the result. forActiveAccount covers the
 * account that registers with a server, forLocalAccount the one that has no registrar and may be
 * addressed by a host passed in. The tables concentrate on edge cases such as empty strings,
 * closed transports and zero ports. The last one covers the fallbacks of windowTitle.
 */
#include "engine/AccountConfig.h"

#include <gtest/gtest.h>

// Found by argument lookup, so it lives beside its type.
static void PrintTo(const AccountCredential &credential, std::ostream *os)
{
    *os << credential.realm.toStdString() << ' ' << credential.scheme.toStdString() << ' '
        << credential.user.toStdString() << ' ' << credential.password.toStdString();
}

namespace {

// Flags in the order UDP, TCP, TLS, each true when that transport is open.
const OpenTransports kAllTransports{true, true, true};

// Server and domain are different hosts, so a result shows which of them it came from: the account
// ID uses the domain, the registrar URI the server. Fields not set here keep the defaults of
// Account, and tests for a single field rely on that.
Account sampleAccount()
{
    Account account;
    account.server = QStringLiteral("sip.example.com");
    account.username = QStringLiteral("alice");
    account.domain = QStringLiteral("example.com");
    account.password = QStringLiteral("secret");
    return account;
}

struct TransportCase {
    const char *transport;
    OpenTransports open;
    // The transport in effect, which differs from the setting when the wanted one is not open.
    TransportKind kind;
    // True only for an explicit udp setting with UDP open. An empty setting also ends up with UDP
    // but is not bound to the transport.
    bool bound;
    const char *accountId, *registrar, *proxy;
};

class Transport : public testing::TestWithParam<TransportCase>
{
};

TEST_P(Transport, KindBindingAndAddresses)
{
    Account account = sampleAccount();
    account.transport = QString::fromLatin1(GetParam().transport);
    account.proxy = QStringLiteral("proxy.example.com");
    const AccountConfig config = AccountConfig::forActiveAccount(account, AppSettings(), GetParam().open);
    EXPECT_EQ(config.transportKind, GetParam().kind);
    EXPECT_EQ(config.bindToAccountUdpTransport, GetParam().bound);
    EXPECT_EQ(config.accountId, GetParam().accountId);
    EXPECT_EQ(config.registrarUri, GetParam().registrar);
    // The result is a list even for one proxy, so the expected text is wrapped in a list of one
    // entry.
    EXPECT_EQ(config.proxies, QStringList(QString::fromLatin1(GetParam().proxy)));
}

// The suffix follows the transport in effect, not the setting: tcp adds ;transport=tcp, while tls
// with TLS closed gives UDP and plain URIs, since a leftover ;transport=tls would still ask for
// TLS. UDP adds nothing. In the account ID the suffix stands inside the angle brackets, which
// makes it a parameter of the URI; outside them it would belong to the header. The registrar and
// the proxy stand without brackets.
INSTANTIATE_TEST_SUITE_P(
    Table, Transport,
    testing::Values(TransportCase{"udp", kAllTransports, TransportKind::UDP, true, "<sip:alice@example.com>",
                                  "sip:sip.example.com", "sip:proxy.example.com"},
                    TransportCase{"udp",
                                  {false, true, true},
                                  TransportKind::UDP,
                                  false,
                                  "<sip:alice@example.com>",
                                  "sip:sip.example.com",
                                  "sip:proxy.example.com"},
                    TransportCase{"", kAllTransports, TransportKind::UDP, false, "<sip:alice@example.com>",
                                  "sip:sip.example.com", "sip:proxy.example.com"},
                    TransportCase{"tcp", kAllTransports, TransportKind::TCP, false,
                                  "<sip:alice@example.com;transport=tcp>",
                                  "sip:sip.example.com;transport=tcp", "sip:proxy.example.com;transport=tcp"},
                    TransportCase{"tls", kAllTransports, TransportKind::TLS, false,
                                  "<sip:alice@example.com;transport=tls>",
                                  "sip:sip.example.com;transport=tls", "sip:proxy.example.com;transport=tls"},
                    // a transport that did not open falls back to UDP, unbound
                    TransportCase{"tls",
                                  {true, true, false},
                                  TransportKind::UDP,
                                  false,
                                  "<sip:alice@example.com>",
                                  "sip:sip.example.com",
                                  "sip:proxy.example.com"}));

TEST(AccountConfig, DisplayNameIsQuotedBeforeTheAddress)
{
    Account account = sampleAccount();
    account.displayName = QStringLiteral("Alice Smith");
    // A name is put in quotes with a space before the address. With an empty name, as in the table
    // above, neither quotes nor space remain.
    EXPECT_EQ(AccountConfig::forActiveAccount(account, AppSettings(), kAllTransports).accountId,
              "\"Alice Smith\" <sip:alice@example.com>");
}

TEST(AccountConfig, EmptyServerRegistersNowhere)
{
    Account account = sampleAccount();
    // Without a server the URI must be empty, not a bare sip: prefix. Qt treats a null and an
    // empty QString as equal, so either one passes.
    account.server.clear();
    EXPECT_EQ(AccountConfig::forActiveAccount(account, AppSettings(), kAllTransports).registrarUri,
              QString());
}

TEST(AccountConfig, ValuesTakenFromTheAccount)
{
    Account account = sampleAccount();
    account.keepAlive = 25;
    account.registerRefresh = 600;
    account.disableSessionTimer = true;
    account.ICE = true;
    account.allowRewrite = true;
    account.publish = true;
    // messageWaiting follows from this number: it is true here and false for the sample account
    // below, which sets none.
    account.voicemailNumber = QStringLiteral("*97");
    AccountConfig config = AccountConfig::forActiveAccount(account, AppSettings(), kAllTransports);
    EXPECT_EQ(config.keepAliveSeconds, 25);
    EXPECT_EQ(config.registrationPeriodSeconds, 600);
    EXPECT_TRUE(config.sessionTimersOff);
    EXPECT_TRUE(config.ICE);
    EXPECT_TRUE(config.allowRewrite);
    EXPECT_TRUE(config.publish);
    EXPECT_TRUE(config.messageWaiting);
    // An active account gets priority 0, above the -1 expected for a local account further down.
    EXPECT_EQ(config.priority, 0);

    // The same flags from an untouched account. Without this second half, a flag that is stuck at
    // true would pass.
    config = AccountConfig::forActiveAccount(sampleAccount(), AppSettings(), kAllTransports);
    EXPECT_FALSE(config.sessionTimersOff);
    EXPECT_FALSE(config.ICE);
    EXPECT_FALSE(config.allowRewrite);
    EXPECT_FALSE(config.publish);
    EXPECT_FALSE(config.messageWaiting);
}

struct CredentialCase {
    const char *authID;
    const char *user;
};

class Credential : public testing::TestWithParam<CredentialCase>
{
};

TEST_P(Credential, AuthIdOrUsername)
{
    Account account = sampleAccount();
    account.authID = QString::fromLatin1(GetParam().authID);
    // The fields are realm, scheme, user and password. Only the user depends on authID; the
    // password stays that of the account in both cases.
    EXPECT_EQ(AccountConfig::forActiveAccount(account, AppSettings(), kAllTransports).credential,
              (AccountCredential{"*", "Digest", GetParam().user, "secret"}));
}

// An empty authID falls back to the username alice, while a-1234 takes its place.
INSTANTIATE_TEST_SUITE_P(Table, Credential,
                         testing::Values(CredentialCase{"", "alice"}, CredentialCase{"a-1234", "a-1234"}));

struct SrtpCase {
    const char *setting;
    SrtpMode mode;
};

class Srtp : public testing::TestWithParam<SrtpCase>
{
};

TEST_P(Srtp, ModeFromTheSetting)
{
    Account account = sampleAccount();
    account.SRTP = QString::fromLatin1(GetParam().setting);
    EXPECT_EQ(AccountConfig::forActiveAccount(account, AppSettings(), kAllTransports).SRTP, GetParam().mode);
}

// The text is matched exactly, upper and lower case included: Mandatory with a capital M is not
// recognised and gives Disabled, just as an empty setting does.
INSTANTIATE_TEST_SUITE_P(Table, Srtp,
                         testing::Values(SrtpCase{"", SrtpMode::Disabled},
                                         SrtpCase{"optional", SrtpMode::Optional},
                                         SrtpCase{"mandatory", SrtpMode::Mandatory},
                                         SrtpCase{"Mandatory", SrtpMode::Disabled}));

// min and max are the settings. port is the first port, and range tells how far the ports may go
// beyond it; it is not the last port.
struct RtpCase {
    int min, max;
    int port, range;
};

class RtpPorts : public testing::TestWithParam<RtpCase>
{
};

TEST_P(RtpPorts, PortAndRange)
{
    AppSettings settings;
    settings.rtpPortMin = GetParam().min;
    settings.rtpPortMax = GetParam().max;
    const AccountConfig config = AccountConfig::forActiveAccount(sampleAccount(), settings, kAllTransports);
    EXPECT_EQ(config.rtpPort, GetParam().port);
    EXPECT_EQ(config.rtpPortRange, GetParam().range);
}

// With both ends set the range is max - min: 10500 - 10000 = 500, and equal ends give 0. A min of
// 0 gives 0 for both values even with a max of 20000. A max of 0 keeps the port at 10000 and holds
// the range at 0, where a plain subtraction would give -10000.
INSTANTIATE_TEST_SUITE_P(Table, RtpPorts,
                         testing::Values(RtpCase{0, 0, 0, 0}, RtpCase{0, 20000, 0, 0},
                                         RtpCase{10000, 0, 10000, 0}, RtpCase{10000, 10000, 10000, 0},
                                         RtpCase{10000, 10500, 10000, 500}));

struct PublicAddressCase {
    bool enableSTUN;
    const char *STUN;
    const char *expected;
};

class PublicAddress : public testing::TestWithParam<PublicAddressCase>
{
};

TEST_P(PublicAddress, OnlyWithoutStun)
{
    AppSettings settings;
    settings.enableSTUN = GetParam().enableSTUN;
    settings.STUN = QString::fromLatin1(GetParam().STUN);
    Account account = sampleAccount();
    // Set in each case, so an empty result can come only from the STUN settings.
    account.publicAddr = QStringLiteral("203.0.113.7");
    EXPECT_EQ(AccountConfig::forActiveAccount(account, settings, kAllTransports).publicAddress,
              GetParam().expected);
}

// STUN takes the place of the fixed address only if it is enabled and names a server. A server
// with the switch off does not count, nor does the switch with an empty text. The text with a lone
// semicolon between spaces holds nothing but blank entries, so it counts as naming no server.
INSTANTIATE_TEST_SUITE_P(Table, PublicAddress,
                         testing::Values(PublicAddressCase{false, "stun.example.com", "203.0.113.7"},
                                         PublicAddressCase{true, "", "203.0.113.7"},
                                         PublicAddressCase{true, " ; ", "203.0.113.7"},
                                         PublicAddressCase{true, "stun.example.com", ""}));

TEST(AccountConfig, ProxiesSplitAtSpacesAtMostEight)
{
    Account account = sampleAccount();
    account.transport = QStringLiteral("tcp");
    // The two spaces after p1 must not produce an empty proxy, and p9, the ninth, is dropped.
    account.proxy = QStringLiteral("p1  p2 p3 p4 p5 p6 p7 p8 p9");
    QStringList expected;
    // The order is kept, and each proxy gets its own scheme and transport suffix.
    for (int n = 1; n <= 8; ++n)
        expected.append(QStringLiteral("sip:p%1;transport=tcp").arg(n));
    EXPECT_EQ(AccountConfig::forActiveAccount(account, AppSettings(), kAllTransports).proxies, expected);
}

struct LocalCase {
    const char *username, *domain, *displayName;
    const char *accountId;
};

class LocalAccount : public testing::TestWithParam<LocalCase>
{
};

TEST_P(LocalAccount, IdFromUsernameAndHost)
{
    // Starts from the local defaults instead of the sample account, then overwrites the three
    // fields that shape the ID, so empty texts in the table really reach the code as empty.
    Account account = Account::localDefaults();
    account.username = QString::fromLatin1(GetParam().username);
    account.domain = QString::fromLatin1(GetParam().domain);
    account.displayName = QString::fromLatin1(GetParam().displayName);
    // The last argument is the host that stands in when the account has no domain.
    const AccountConfig config = AccountConfig::forLocalAccount(account, AppSettings(), kAllTransports,
                                                                QStringLiteral("192.168.1.20"));
    EXPECT_EQ(config.accountId, GetParam().accountId);
    // A local account registers nowhere, even though a transport is open.
    EXPECT_EQ(config.registrarUri, QString());
    EXPECT_EQ(config.priority, -1);
}

// An empty username takes the @ with it: the ID holds sip:desk.lan, not sip:@desk.lan. A domain
// wins over the host passed in, and a display name is quoted as for an active account.
INSTANTIATE_TEST_SUITE_P(Table, LocalAccount,
                         testing::Values(LocalCase{"user", "", "", "<sip:user@192.168.1.20>"},
                                         LocalCase{"", "", "", "<sip:192.168.1.20>"},
                                         LocalCase{"user", "desk.lan", "", "<sip:user@desk.lan>"},
                                         LocalCase{"", "desk.lan", "Front Desk",
                                                   "\"Front Desk\" <sip:desk.lan>"}));

struct TitleCase {
    const char *label, *displayName, *username;
    const char *title;
};

class WindowTitle : public testing::TestWithParam<TitleCase>
{
};

TEST_P(WindowTitle, LabelElseDisplayNameElseUsername)
{
    // A default Account rather than the sample, so that only these three fields can supply the
    // title.
    Account account;
    account.label = QString::fromLatin1(GetParam().label);
    account.displayName = QString::fromLatin1(GetParam().displayName);
    account.username = QString::fromLatin1(GetParam().username);
    EXPECT_EQ(windowTitle(account), GetParam().title);
}

// The first text that is not empty wins. Each row clears one more field, so the choice moves from
// label to displayName to username while the prefix stays the same.
INSTANTIATE_TEST_SUITE_P(Table, WindowTitle,
                         testing::Values(TitleCase{"Office", "Alice", "alice", "Brisavoz - Office"},
                                         TitleCase{"", "Alice", "alice", "Brisavoz - Alice"},
                                         TitleCase{"", "", "alice", "Brisavoz - alice"}));

}  // namespace
