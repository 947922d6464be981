/*
 * Checks how the state of the stack, the calls, the registration and the user's presence turn into
 * the status line. Each test starts from the input of a registered account, changes a few fields
 * and compares what updateStatus returns: a text, an icon and the flags for the account dialog,
 * the window and the registration. An empty result means the status line is left alone. The tables
 * go from the early decisions, such as calls in progress, to the texts for a registered account
 * and for the other outcomes. The last test repeats some of them with a language pack installed,
 * which is global and has to be removed again.
 */
#include "engine/RegistrationStatus.h"

#include "app/LanguagePack.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Found by argument lookup, so it lives beside StatusUpdate in the global namespace.
static void PrintTo(const StatusUpdate &u, std::ostream *os)
{
    *os << '"' << u.text.toStdString() << "\" icon " << u.icon << " open " << u.openAccount << " forward "
        << u.bringWindowForward << " ok " << u.registrationOk;
}

namespace {

// A registered account on UDP, online, no automatic answering.
StatusInput registeredInput()
{
    // Unchanged, this input gives "Online" with the online icon. Text, icon and the flags not set
    // here keep their defaults.
    StatusInput input;
    input.stackRunning = true;
    input.activeRegistrationExists = true;
    input.hasRegistrar = true;
    input.registration = RegistrationState::Ok;
    input.statusCode = 200;
    input.reasonPhrase = QStringLiteral("OK");
    // This value alone adds no suffix; AA has to be on as well.
    input.autoAnswer = QStringLiteral("button");
    return input;
}

// The expected update when the account is not registered: the window and registration flags stay
// at their defaults.
StatusUpdate shown(const char *text, int icon = NeutralIcon, bool openAccount = false)
{
    return {QString::fromUtf8(text), icon, openAccount};
}

// The last two values are the window flag, off, and the registration flag, on.
StatusUpdate registeredAs(const char *text, int icon = OnlineIcon)
{
    return {QString::fromUtf8(text), icon, false, false, true};
}

// Besides the text, these are the inputs that decide whether the registration is looked at at all.
struct GateCase {
    const char *what;
    const char *text;
    bool stackRunning, callsExist, activeRegistrationExists, openAccount;
    std::optional<StatusUpdate> expected;
};

void PrintTo(const GateCase &c, std::ostream *os)
{
    *os << c.what;
}

class Gate : public testing::TestWithParam<GateCase>
{
};

TEST_P(Gate, WhoseTextIsShown)
{
    const GateCase &c = GetParam();
    StatusInput input = registeredInput();
    input.text = QString::fromUtf8(c.text);
    // A registered account that is online would never get this icon by itself, so it shows whether
    // the caller's icon was kept or replaced.
    input.icon = AwayIcon;
    input.stackRunning = c.stackRunning;
    input.callsExist = c.callsExist;
    input.activeRegistrationExists = c.activeRegistrationExists;
    input.openAccount = c.openAccount;
    EXPECT_EQ(updateStatus(input), c.expected);
}

// The order of the checks shows in the cases with several conditions at once. A stack that is down
// wins over existing calls: that case has calls and still gets an update, with the account flag
// passed on. A given text keeps its icon but drops the account flag. A dash asks for the derived
// text even when calls would otherwise hold the line.
INSTANTIATE_TEST_SUITE_P(
    Table, Gate,
    testing::Values(GateCase{"calls own the status line", "", true, true, true, false, std::nullopt},
                    GateCase{"a dash derives the text even during calls", "-", true, true, true, false,
                             registeredAs("Online")},
                    GateCase{"a given text as it is, without the account dialog", "Calling", true, false,
                             true, true, shown("Calling", AwayIcon)},
                    GateCase{"stack down", "", false, true, true, true, shown("Brisavoz", NeutralIcon, true)},
                    GateCase{"no account in the stack", "-", true, false, false, false, shown("Brisavoz")},
                    GateCase{"no account in the stack, after registering", "", true, false, false, true,
                             shown("Brisavoz", NeutralIcon, true)}));

struct RegisteredCase {
    PresenceState presence;
    TransportKind transport;
    StatusUpdate expected;
};

class Registered : public testing::TestWithParam<RegisteredCase>
{
};

TEST_P(Registered, PresenceAndTransportPickTextAndIcon)
{
    StatusInput input = registeredInput();
    input.presence = GetParam().presence;
    input.transportKind = GetParam().transport;
    EXPECT_EQ(updateStatus(input), GetParam().expected);
}

// The transport matters only while online, where TLS has its own icon. TCP looks like UDP, and
// Away over TLS keeps the plain away icon.
INSTANTIATE_TEST_SUITE_P(
    Table, Registered,
    testing::Values(RegisteredCase{PresenceState::Online, TransportKind::UDP, registeredAs("Online")},
                    RegisteredCase{PresenceState::Online, TransportKind::TCP, registeredAs("Online")},
                    RegisteredCase{PresenceState::Online, TransportKind::TLS,
                                   registeredAs("Online", OnlineTlsIcon)},
                    RegisteredCase{PresenceState::Away, TransportKind::TLS, registeredAs("Away", AwayIcon)},
                    RegisteredCase{PresenceState::Busy, TransportKind::UDP,
                                   registeredAs("Do Not Disturb", DoNotDisturbIcon)}));

// The three switches and the answering mode, with the whole text they must produce.
struct SuffixCase {
    bool singleMode, AA, AC;
    const char *autoAnswer;
    const char *text;
};

class Suffix : public testing::TestWithParam<SuffixCase>
{
};

TEST_P(Suffix, AutoAnswerOrAutoConference)
{
    StatusInput input = registeredInput();
    input.singleMode = GetParam().singleMode;
    input.AA = GetParam().AA;
    input.AC = GetParam().AC;
    input.autoAnswer = QString::fromLatin1(GetParam().autoAnswer);
    EXPECT_EQ(updateStatus(input)->text, GetParam().text);
}

// Auto conference counts only outside single mode and then hides auto answer: AA and AC together
// give "(Auto Conference)" with singleMode off and "(Auto Answer)" with it on. AA adds its suffix
// with "button" but not with "all".
INSTANTIATE_TEST_SUITE_P(Table, Suffix,
                         testing::Values(SuffixCase{true, false, false, "button", "Online"},
                                         SuffixCase{true, true, false, "button", "Online (Auto Answer)"},
                                         SuffixCase{false, true, false, "button", "Online (Auto Answer)"},
                                         SuffixCase{true, true, true, "button", "Online (Auto Answer)"},
                                         SuffixCase{true, true, false, "all", "Online"},
                                         SuffixCase{true, false, true, "button", "Online"},
                                         SuffixCase{false, false, true, "button", "Online (Auto Conference)"},
                                         SuffixCase{false, true, true, "button",
                                                    "Online (Auto Conference)"}));

// The registration as the stack reports it, with the full update expected for it.
struct OutcomeCase {
    const char *what;
    bool hasRegistrar;
    RegistrationState registration;
    int statusCode;
    const char *reasonPhrase;
    StatusUpdate expected;
};

void PrintTo(const OutcomeCase &c, std::ostream *os)
{
    *os << c.what;
}

class Outcome : public testing::TestWithParam<OutcomeCase>
{
};

TEST_P(Outcome, TextForTheRegistration)
{
    const OutcomeCase &c = GetParam();
    StatusInput input = registeredInput();
    // Shows which outcomes keep the caller's icon: progress and ordinary failures do, while the
    // idle text and the wrong password set their own.
    input.icon = AwayIcon;
    input.openAccount = true;  // as the registration result asks
    input.hasRegistrar = c.hasRegistrar;
    input.registration = c.registration;
    input.statusCode = c.statusCode;
    input.reasonPhrase = QString::fromUtf8(c.reasonPhrase);
    EXPECT_EQ(updateStatus(input), c.expected);
}

// A missing registrar is looked at before the result, so a Failed state still reads "Idle". Code
// 401 has a text of its own instead of its phrase, and it alone keeps the account flag and brings
// the window forward. For other failures the phrase is shown, or the code when the phrase is
// empty, as in "Response Code: 488".
INSTANTIATE_TEST_SUITE_P(
    Table, Outcome,
    testing::Values(OutcomeCase{"no server is idle", false, RegistrationState::Failed, 0, "", shown("Idle")},
                    OutcomeCase{"in progress", true, RegistrationState::InProgress, 100, "Trying",
                                shown("Connecting...", AwayIcon)},
                    OutcomeCase{
                        "wrong password", true, RegistrationState::Failed, 401, "Unauthorized",
                        StatusUpdate{QStringLiteral("Incorrect Password"), ErrorIcon, true, true, false}},
                    OutcomeCase{"code without a phrase", true, RegistrationState::Failed, 488, "",
                                shown("Response Code: 488", AwayIcon)},
                    OutcomeCase{"other failures show their phrase", true, RegistrationState::Failed, 403,
                                "Forbidden", shown("Forbidden", AwayIcon)}));

// A refresh without the flag (a call ended) shows the failure again but does
// not open the account dialog once more.
TEST(RegistrationStatus, WrongPasswordOpensTheAccountOnlyWhenAsked)
{
    // openAccount is left unset here, unlike in the table above.
    StatusInput input = registeredInput();
    input.registration = RegistrationState::Failed;
    input.statusCode = 401;
    const std::optional<StatusUpdate> update = updateStatus(input);
    // Stops the test before an empty result is dereferenced.
    ASSERT_TRUE(update);
    EXPECT_EQ(update->text, QStringLiteral("Incorrect Password"));
    EXPECT_FALSE(update->openAccount);
    // Bringing the window forward does not depend on the account flag.
    EXPECT_TRUE(update->bringWindowForward);
}

class TranslatedStatus : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString path = dir.filePath(QStringLiteral("pt.lng"));
        QFile file(path);
        // A failed ASSERT in SetUp keeps the test body from running without a pack.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The pack is UTF-8 with a byte order mark: a heading line, then each original text in
        // brackets with its translation on the next line. The literal is split after \xB3 because
        // the "d" that follows is a hex digit and would be read as part of the escape.
        file.write("\xEF\xBB\xBFLanguage Pack\n[Connecting]\nConectando\n[Response Code]\nC\xC3\xB3"
                   "digo de resposta\n"
                   "[Online]\nDispon\xC3\xADvel\n[Auto Answer]\nAtendimento autom\xC3\xA1tico\n"
                   "[Forbidden]\nProibido\n");
        // Closing writes out the buffered text, which load needs to find in the file.
        file.close();
        auto pack = std::make_unique<LanguagePack>();
        ASSERT_EQ(pack->load(path), LanguagePack::Loaded);
        LanguagePack::install(std::move(pack));
    }
    // The installed pack is shared by the whole process, so leaving it would translate the texts
    // other tests expect in English.
    void TearDown() override { LanguagePack::uninstall(); }

    QTemporaryDir dir;
};

TEST_F(TranslatedStatus, TextsGoThroughTheLanguagePack)
{
    StatusInput input = registeredInput();
    input.AA = true;
    // The state and the suffix are looked up separately, and the brackets are added around the
    // translated suffix.
    EXPECT_EQ(updateStatus(input)->text, QStringLiteral("Dispon\u00EDvel (Atendimento autom\u00E1tico)"));

    input.registration = RegistrationState::InProgress;
    // The dots are not part of the key: the pack has "Connecting" and the three dots come after
    // its translation.
    EXPECT_EQ(updateStatus(input)->text, QStringLiteral("Conectando..."));
    EXPECT_EQ(connectingText(), QStringLiteral("Conectando..."));

    input.registration = RegistrationState::Failed;
    input.statusCode = 499;
    // The phrase is still "OK" from registeredInput and would be shown in place of the code.
    input.reasonPhrase.clear();
    EXPECT_EQ(updateStatus(input)->text, QStringLiteral("C\u00F3digo de resposta: 499"));

    input.statusCode = 403;
    input.reasonPhrase = QStringLiteral("Forbidden");
    // The server's phrase is itself used as a key, so a known phrase is translated too.
    EXPECT_EQ(updateStatus(input)->text, QStringLiteral("Proibido"));
}

}  // namespace
