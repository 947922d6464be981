/*
 * Works out the status line's text, icon and flags from a snapshot of the stack and the active
 * account. updateStatus settles the cases that need no look at the registration, fromRegistration
 * maps its outcome, and registered builds the line for a working account with the suffix from
 * autoSuffix. The functions keep no state of their own.
 */
#include "engine/RegistrationStatus.h"

#include "app/Product.h"
#include "app/LanguagePack.h"

namespace {

const int kUnauthorized = 401;

QString autoSuffix(const StatusInput &input)
{
    // Auto Conference takes over from Auto Answer when calls may run side by side.
    if (input.AC && !input.singleMode)
        return QStringLiteral(" (%1)").arg(Translate(QStringLiteral("Auto Conference")));
    // Also reached with AC set in single mode: with both flags on and autoAnswer "button", the
    // suffix is then Auto Answer.
    if (input.AA && input.autoAnswer == QLatin1String("button"))
        return QStringLiteral(" (%1)").arg(Translate(QStringLiteral("Auto Answer")));
    return {};
}

StatusUpdate registered(const StatusInput &input)
{
    StatusUpdate update;
    switch (input.presence) {
    case PresenceState::Busy:
        update = {Translate(QStringLiteral("Do Not Disturb")), DoNotDisturbIcon};
        break;
    case PresenceState::Away:
        update = {Translate(QStringLiteral("Away")), AwayIcon};
        break;
    case PresenceState::Online:
        // The transport shows only while Online; the Busy and Away icons are the same over TLS.
        update = {Translate(QStringLiteral("Online")),
                  input.transportKind == TransportKind::TLS ? OnlineTlsIcon : OnlineIcon};
        break;
    }
    update.text += autoSuffix(input);
    update.registrationOk = true;
    return update;
}

StatusUpdate fromRegistration(const StatusInput &input)
{
    if (!input.hasRegistrar)
        return {Translate(QStringLiteral("Idle")), NeutralIcon};
    switch (input.registration) {
    case RegistrationState::Ok:
        return registered(input);
    case RegistrationState::InProgress:
        return {connectingText(), input.icon};
    case RegistrationState::Failed:
        break;
    }
    // Tested before the phrase, so a 401 shows the password text even when the server sent a
    // phrase. The last value sets bringWindowForward.
    if (input.statusCode == kUnauthorized)
        return {Translate(QStringLiteral("Incorrect Password")), ErrorIcon, input.openAccount, true};
    // A 503 without a phrase becomes "Response Code: 503", with the label translated.
    if (input.reasonPhrase.isEmpty())
        return {QStringLiteral("%1: %2").arg(Translate(QStringLiteral("Response Code")),
                                             QString::number(input.statusCode)),
                input.icon};
    return {Translate(input.reasonPhrase), input.icon};
}

}  // namespace

std::optional<StatusUpdate> updateStatus(const StatusInput &input)
{
    // "-" derives the line even during calls; only an empty text gives way to them below.
    const bool derive = input.text.isEmpty() || input.text == QLatin1String("-");
    // The call display owns the status line while calls exist.
    if (input.text.isEmpty() && input.stackRunning && input.callsExist)
        return std::nullopt;
    if (!derive)
        return StatusUpdate{input.text, input.icon};
    if (!input.stackRunning || !input.activeRegistrationExists)
        return StatusUpdate{kProductName, NeutralIcon, input.openAccount};
    return fromRegistration(input);
}

QString connectingText()
{
    return QStringLiteral("%1...").arg(Translate(QStringLiteral("Connecting")));
}
