/*
 * Checks how the saved settings become the configuration the engine starts with. Most tests fill
 * an AppSettings, pass it through EngineConfig::fromSettings() and compare the derived fields:
 * clock rate, channels, server lists, user agent, codec order and switches. The plan of transports
 * is tested on its own, since it depends on just the source port and the local account. The last
 * tests cover filling in default codecs in the settings themselves, including the way to the saved
 * file.
 */
#include "engine/EngineConfig.h"

#include "settings/SettingsFixture.h"

#include <gtest/gtest.h>

// Found by argument lookup, so it lives beside its type.
static void PrintTo(const TransportRequest &request, std::ostream *os)
{
    // Indexed by the enum's value, so the order must be that of TransportProtocol, and a new
    // protocol needs a name here.
    const char *const protocols[] = {"UDP", "TCP", "TLS"};
    *os << protocols[static_cast<int>(request.protocol)] << ' ' << request.port
        << (request.fallBackToAnyPort ? " or any" : "")
        << (request.role == TransportRequest::Role::LocalAccountUdp5060 ? " (local account)" : "");
}

namespace {

using Role = TransportRequest::Role;

// Input is the space-separated codec list and the echo canceller switch; the rest is the expected
// sound format.
struct MediaCase {
    const char *audioCodecs;
    bool EC;
    int clockRate, channelCount;
};

void PrintTo(const MediaCase &c, std::ostream *os)
{
    *os << '"' << c.audioCodecs << "\" EC=" << c.EC;
}

class Media : public testing::TestWithParam<MediaCase>
{
};

TEST_P(Media, ClockRateAndChannelsFollowTheCodecs)
{
    AppSettings settings;
    settings.audioCodecs = QString::fromLatin1(GetParam().audioCodecs);
    settings.EC = GetParam().EC;
    const EngineConfig config = EngineConfig::fromSettings(settings, QStringLiteral("1.0"));
    EXPECT_EQ(config.clockRate, GetParam().clockRate);
    EXPECT_EQ(config.channelCount, GetParam().channelCount);
}

// The highest rate in the list wins, but opus counts as 24000 Hz mono whatever its id says: with
// PCMU it gives 24000, and next to L16/48000/1 the result is 48000. L16/44100/2 brings two
// channels, which echo cancellation reduces to one. An empty list gives 8000 Hz mono.
INSTANTIATE_TEST_SUITE_P(Table, Media,
                         testing::Values(MediaCase{"opus/48000/2 PCMU/8000/1", false, 24000, 1},
                                         MediaCase{"PCMU/8000/1 L16/44100/2", false, 44100, 2},
                                         MediaCase{"PCMU/8000/1 L16/44100/2", true, 44100, 1},
                                         MediaCase{"PCMA/8000/1", false, 8000, 1},
                                         MediaCase{"G722/16000/1  speex/32000/1", false, 32000, 1},
                                         MediaCase{"", false, 8000, 1},
                                         MediaCase{"L16/48000/1 opus/48000/2", false, 48000, 1}));

struct TransportCase {
    int sourcePort;
    bool localAccount;
    std::vector<TransportRequest> plan;
};

class Transports : public testing::TestWithParam<TransportCase>
{
};

// The plans are compared as lists, so the order of the requests is checked too.
TEST_P(Transports, PlanFollowsThePortRules)
{
    EXPECT_EQ(transportPlan(GetParam().sourcePort, GetParam().localAccount), GetParam().plan);
}

// In these constants port 0 asks for any free port, so the fallback flag is false there. The local
// account's TCP and TLS ports may fall back to another port.
const TransportRequest kTcpAny{TransportProtocol::TCP, 0, false, Role::Account};
const TransportRequest kTlsAny{TransportProtocol::TLS, 0, false, Role::Account};
const TransportRequest kTcpLocal{TransportProtocol::TCP, 5060, true, Role::Account};
const TransportRequest kTlsLocal{TransportProtocol::TLS, 5061, true, Role::Account};
const TransportRequest kUdpAny{TransportProtocol::UDP, 0, false, Role::Account};
// This one has no fallback: its whole purpose is port 5060, and the account traffic has a UDP
// request of its own.
const TransportRequest kUdpLocalExtra{TransportProtocol::UDP, 5060, false, Role::LocalAccountUdp5060};

// With the local account, UDP 5060 is requested as an extra. It comes before the main UDP request
// when that may take any port, and after it when the port is fixed, as with 5080. If the source
// port is itself 5060, the extra is left out, as the port would be asked for twice.
INSTANTIATE_TEST_SUITE_P(
    Table, Transports,
    testing::Values(
        TransportCase{0, false, {kUdpAny, kTcpAny, kTlsAny}},
        TransportCase{0, true, {kUdpLocalExtra, kUdpAny, kTcpLocal, kTlsLocal}},
        TransportCase{5080, false, {{TransportProtocol::UDP, 5080, true, Role::Account}, kTcpAny, kTlsAny}},
        TransportCase{
            5080,
            true,
            {{TransportProtocol::UDP, 5080, true, Role::Account}, kUdpLocalExtra, kTcpLocal, kTlsLocal}},
        TransportCase{
            5060, true, {{TransportProtocol::UDP, 5060, true, Role::Account}, kTcpLocal, kTlsLocal}}));

// Shared by the STUN and name server tests; enabled stands for a different setting in each.
struct ServersCase {
    bool enabled;
    const char *text;
    QStringList expected;
};

class StunServers : public testing::TestWithParam<ServersCase>
{
};

TEST_P(StunServers, OnlyWhenEnabled)
{
    AppSettings settings;
    settings.enableSTUN = GetParam().enabled;
    settings.STUN = QString::fromLatin1(GetParam().text);
    EXPECT_EQ(EngineConfig::fromSettings(settings, {}).stunServers, GetParam().expected);
}

// Commas, semicolons and spaces all separate, and empty pieces between them are dropped, so " ;,
// a;;b " gives a and b. At most eight servers are kept: the ninth is cut off.
INSTANTIATE_TEST_SUITE_P(
    Table, StunServers,
    testing::Values(
        ServersCase{true, "stun.a.net; stun.b.net ,stun.c.net", {"stun.a.net", "stun.b.net", "stun.c.net"}},
        ServersCase{false, "stun.a.net; stun.b.net ,stun.c.net", {}}, ServersCase{true, "", {}},
        ServersCase{true, " ;, a;;b ", {"a", "b"}},
        ServersCase{true, "1,2,3,4,5,6,7,8,9", {"1", "2", "3", "4", "5", "6", "7", "8"}}));

class NameServers : public testing::TestWithParam<ServersCase>
{
};

// Switching DNS SRV off empties the list even when the text names servers, and the switch itself
// is passed on unchanged.
TEST_P(NameServers, OnlyWithDnsSrv)
{
    AppSettings settings;
    settings.dnsSrv = GetParam().enabled;
    settings.dnsSrvNs = QString::fromLatin1(GetParam().text);
    const EngineConfig config = EngineConfig::fromSettings(settings, {});
    EXPECT_EQ(config.nameServers, GetParam().expected);
    EXPECT_EQ(config.dnsSrv, GetParam().enabled);
}

// The limit here is four, so the fifth entry is dropped.
INSTANTIATE_TEST_SUITE_P(Table, NameServers,
                         testing::Values(ServersCase{true, "10.0.0.1, 10.0.0.2", {"10.0.0.1", "10.0.0.2"}},
                                         ServersCase{false, "10.0.0.1, 10.0.0.2", {}},
                                         ServersCase{true, "1;2;3;4;5", {"1", "2", "3", "4"}}));

// A user agent in the settings replaces the built one entirely; the version is not appended to it.
TEST(EngineConfig, UserAgentFromSettingsOrProductAndVersion)
{
    AppSettings settings;
    EXPECT_EQ(EngineConfig::fromSettings(settings, QStringLiteral("0.1.0")).userAgent, "Brisavoz/0.1.0");
    settings.userAgent = QStringLiteral("Desk Phone 2");
    EXPECT_EQ(EngineConfig::fromSettings(settings, QStringLiteral("0.1.0")).userAgent, "Desk Phone 2");
}

TEST(EngineConfig, SwitchesComeFromTheSettings)
{
    AppSettings settings;
    settings.paths.logFile = QStringLiteral("/tmp/brisavoz.log");
    settings.EC = true;
    settings.VAD = true;
    settings.rport = false;
    EngineConfig config = EngineConfig::fromSettings(settings, {});
    EXPECT_EQ(config.echoCancellerTailMs, 200);
    EXPECT_TRUE(config.VAD);
    EXPECT_FALSE(config.rport);
    // The path is set, but logging has not been enabled, so the engine gets no log file.
    EXPECT_EQ(config.logFile, QString());

    settings.EC = false;
    settings.VAD = false;
    settings.enableLog = true;
    config = EngineConfig::fromSettings(settings, {});
    // The switch becomes a tail length: 200 ms when on, 0 when off.
    EXPECT_EQ(config.echoCancellerTailMs, 0);
    EXPECT_FALSE(config.VAD);
    EXPECT_EQ(config.logFile, "/tmp/brisavoz.log");
}

// The order decides the codec priorities, so it must survive the split. The double space must not
// yield an empty entry.
TEST(EngineConfig, CodecOrderKeepsTheSettingsOrder)
{
    AppSettings settings;
    settings.audioCodecs = QStringLiteral("G722/16000/1 opus/48000/2  PCMU/8000/1");
    EXPECT_EQ(EngineConfig::fromSettings(settings, {}).codecOrder,
              QStringList({"G722/16000/1", "opus/48000/2", "PCMU/8000/1"}));
}

TEST(EngineConfig, EmptyCodecsMeanTheDefault)
{
    AppSettings settings;
    settings.audioCodecs.clear();
    EXPECT_EQ(EngineConfig::fromSettings(settings, {}).codecOrder,
              QStringList({"PCMA/8000/1", "PCMU/8000/1"}));
}

TEST(EngineConfig, FilledDefaultCodecsReachTheNextSave)
{
    SettingsFixture fixture;
    fixture.writeSettings(QStringLiteral("[Settings]\r\naudioCodecs=\r\n"));
    AppSettings settings = fixture.load();
    // Loading leaves the empty value as it is. Otherwise the fill below would have nothing to do
    // and the test would prove nothing.
    ASSERT_TRUE(settings.audioCodecs.isEmpty());

    // Returns true when it changed the settings. It works on the object itself, which is why the
    // following save writes the codecs to the file.
    EXPECT_TRUE(fillDefaultAudioCodecs(settings));
    settings.save();
    EXPECT_TRUE(readUtf16File(fixture.settingsPath())
                    .contains(QStringLiteral("audioCodecs=PCMA/8000/1 PCMU/8000/1")));
}

// The false result tells the caller that nothing was filled in.
TEST(EngineConfig, ChosenCodecsAreLeftAlone)
{
    AppSettings settings;
    settings.audioCodecs = QStringLiteral("G722/16000/1");
    EXPECT_FALSE(fillDefaultAudioCodecs(settings));
    EXPECT_EQ(settings.audioCodecs, "G722/16000/1");
}

}  // namespace
