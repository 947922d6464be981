#pragma once

#include "engine/AccountConfig.h"
#include "engine/OwnPresence.h"

#include <QString>

#include <optional>

// Icon resources of the status bar and the tray.
enum StatusIcon : int {
    NeutralIcon = 160,
    OnlineIcon = 174,
    OnlineTlsIcon = 184,
    AwayIcon = 152,
    DoNotDisturbIcon = 154,
    ErrorIcon = 173,
};

// Where the registration of the active account stands, as the stack reports it.
enum class RegistrationState {
    InProgress,  // sent, no final answer yet
    Ok,          // registered
    Failed,      // any other outcome: statusCode and reasonPhrase tell
};

struct StatusInput {
    // "" or "-": derive the text from the registration; anything else is
    // shown as given (already translated), with the given icon.
    QString text;
    int icon = NeutralIcon;
    bool openAccount = false;  // open the account dialog when nothing is registered or the password is wrong

    bool stackRunning = false;
    bool callsExist = false;
    bool activeRegistrationExists = false;  // the active account is in the stack
    bool hasRegistrar = false;              // the active account has a server
    RegistrationState registration = RegistrationState::InProgress;
    int statusCode = 0;
    // The reason phrase of the last answer. Empty when the stack has none,
    // which shows the code instead.
    QString reasonPhrase;

    PresenceState presence = PresenceState::Online;
    TransportKind transportKind = TransportKind::UDP;
    bool singleMode = true;
    bool AA = false;
    bool AC = false;
    QString autoAnswer;
};

struct StatusUpdate {
    QString text;  // translated
    int icon = NeutralIcon;
    bool openAccount = false;  // post UM_OPEN_ACCOUNT with wParam 1
    bool bringWindowForward = false;
    bool registrationOk = false;  // subscribe the contacts and call the pending dial text
    bool operator==(const StatusUpdate &) const = default;
};

// The status line for the active account; nothing while calls own the status
// line and no text is given.
std::optional<StatusUpdate> updateStatus(const StatusInput &input);

// "Connecting...", shown while the account is being added and registered.
QString connectingText();
