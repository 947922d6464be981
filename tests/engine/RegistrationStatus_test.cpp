#include "engine/RegistrationStatus.h"

#include "app/LanguagePack.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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
    StatusInput input;
    input.stackRunning = true;
    input.activeRegistrationExists = true;
    input.hasRegistrar = true;
    input.registration = RegistrationState::Ok;
    input.statusCode = 200;
    input.reasonPhrase = QStringLiteral("OK");
    input.autoAnswer = QStringLiteral("button");
    return input;
}

struct StatusCase {
    const char *what;
    std::function<void(StatusInput &)> change;
    std::optional<StatusUpdate> expected;
};

void PrintTo(const StatusCase &c, std::ostream *os)
{
    *os << c.what;
}

class Status : public testing::TestWithParam<StatusCase> {};

TEST_P(Status, TextIconAndActions)
{
    StatusInput input = registeredInput();
    GetParam().change(input);
    EXPECT_EQ(updateStatus(input), GetParam().expected);
}

StatusUpdate online(const char *text, int icon = OnlineIcon)
{
    return {QString::fromUtf8(text), icon, false, false, true};
}

StatusUpdate shown(const char *text, int icon = NeutralIcon, bool openAccount = false)
{
    return {QString::fromUtf8(text), icon, openAccount};
}

INSTANTIATE_TEST_SUITE_P(
    Table, Status,
    testing::Values(
        StatusCase{"calls own the status line", [](StatusInput &s) { s.callsExist = true; }, std::nullopt},
        StatusCase{"a dash derives the text even during calls",
                   [](StatusInput &s) { s.callsExist = true; s.text = QStringLiteral("-"); }, online("Online")},
        StatusCase{"a given text is shown as it is, without opening the account",
                   [](StatusInput &s) { s.text = QStringLiteral("Calling"); s.icon = AwayIcon; s.openAccount = true; },
                   shown("Calling", AwayIcon)},
        StatusCase{"stack down shows the product",
                   [](StatusInput &s) { s.stackRunning = false; s.callsExist = true; s.icon = OnlineIcon;
                                        s.openAccount = true; },
                   shown("Brisavoz", NeutralIcon, true)},
        StatusCase{"no account in the stack shows the product",
                   [](StatusInput &s) { s.activeRegistrationExists = false; }, shown("Brisavoz")},
        StatusCase{"no server is idle",
                   [](StatusInput &s) { s.hasRegistrar = false; s.registration = RegistrationState::Failed;
                                        s.reasonPhrase.clear(); },
                   shown("Idle")},
        StatusCase{"online on TLS", [](StatusInput &s) { s.transportKind = TransportKind::TLS; },
                   online("Online", OnlineTlsIcon)},
        StatusCase{"online on TCP", [](StatusInput &s) { s.transportKind = TransportKind::TCP; }, online("Online")},
        StatusCase{"away", [](StatusInput &s) { s.presence = PresenceState::Away; }, online("Away", AwayIcon)},
        StatusCase{"busy", [](StatusInput &s) { s.presence = PresenceState::Busy; },
                   online("Do Not Disturb", DoNotDisturbIcon)},
        StatusCase{"auto answer in single call mode", [](StatusInput &s) { s.AA = true; },
                   online("Online (Auto Answer)")},
        StatusCase{"auto answer with calls side by side, no conference",
                   [](StatusInput &s) { s.AA = true; s.singleMode = false; }, online("Online (Auto Answer)")},
        StatusCase{"auto answer needs autoAnswer button",
                   [](StatusInput &s) { s.AA = true; s.autoAnswer = QStringLiteral("all"); }, online("Online")},
        StatusCase{"auto conference with calls side by side",
                   [](StatusInput &s) { s.AA = true; s.AC = true; s.singleMode = false; },
                   online("Online (Auto Conference)")},
        StatusCase{"auto conference is off in single call mode",
                   [](StatusInput &s) { s.AC = true; }, online("Online")},
        StatusCase{"single call mode keeps auto answer despite AC",
                   [](StatusInput &s) { s.AA = true; s.AC = true; }, online("Online (Auto Answer)")},
        StatusCase{"in progress",
                   [](StatusInput &s) { s.registration = RegistrationState::InProgress; s.icon = AwayIcon; },
                   shown("Connecting...", AwayIcon)},
        StatusCase{"wrong password",
                   [](StatusInput &s) { s.registration = RegistrationState::Failed; s.statusCode = 401;
                                        s.reasonPhrase = QStringLiteral("Unauthorized"); },
                   StatusUpdate{QStringLiteral("Incorrect Password"), ErrorIcon, true, true, false}},
        StatusCase{"code without a phrase",
                   [](StatusInput &s) { s.registration = RegistrationState::Failed; s.statusCode = 488;
                                        s.reasonPhrase.clear(); },
                   shown("Response Code: 488")},
        StatusCase{"other failures show their phrase",
                   [](StatusInput &s) { s.registration = RegistrationState::Failed; s.statusCode = 403;
                                        s.reasonPhrase = QStringLiteral("Forbidden"); s.icon = ErrorIcon; },
                   shown("Forbidden", ErrorIcon)}));

class TranslatedStatus : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString path = dir.filePath(QStringLiteral("pt.lng"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBFLanguage Pack\n[Connecting]\nConectando\n[Response Code]\nC\xC3\xB3" "digo de resposta\n"
                   "[Online]\nDispon\xC3\xADvel\n[Auto Answer]\nAtendimento autom\xC3\xA1tico\n"
                   "[Forbidden]\nProibido\n");
        file.close();
        auto pack = std::make_unique<LanguagePack>();
        ASSERT_EQ(pack->load(path), LanguagePack::Loaded);
        LanguagePack::install(std::move(pack));
    }
    void TearDown() override { LanguagePack::uninstall(); }

    QTemporaryDir dir;
};

TEST_F(TranslatedStatus, TextsGoThroughTheLanguagePack)
{
    StatusInput input = registeredInput();
    input.AA = true;
    EXPECT_EQ(updateStatus(input)->text, QStringLiteral("Dispon\u00EDvel (Atendimento autom\u00E1tico)"));

    input.registration = RegistrationState::InProgress;
    EXPECT_EQ(updateStatus(input)->text, QStringLiteral("Conectando..."));
    EXPECT_EQ(connectingText(), QStringLiteral("Conectando..."));

    input.registration = RegistrationState::Failed;
    input.statusCode = 499;
    input.reasonPhrase.clear();
    EXPECT_EQ(updateStatus(input)->text, QStringLiteral("C\u00F3digo de resposta: 499"));

    input.statusCode = 403;
    input.reasonPhrase = QStringLiteral("Forbidden");
    EXPECT_EQ(updateStatus(input)->text, QStringLiteral("Proibido"));
}

}  // namespace
