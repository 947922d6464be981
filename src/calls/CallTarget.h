#pragma once

#include <QByteArray>
#include <QString>

struct Account;

// What addressing a call depends on, read by the caller from the settings
// and the engine at the moment of the call.
struct CallTargetContext {
    const Account &account; // the active account
    int accountId = 0;      // 0: no numbered account is selected
    int transport = 0;      // of the active account: 0 UDP, 1 TCP, 2 TLS
    bool stackRunning = false;
    // Engine account ids; -1 when the engine has no usable account of that kind.
    int activeEngineAccount = -1;
    int localEngineAccount = -1;
};

// Where a call goes: the engine account to place it from and the URI as the
// engine takes it.
struct PreparedTarget {
    bool ok = false;
    int engineAccount = -1;
    bool viaLocal = false; // the serverless local account carries the call
    QByteArray uri;        // UTF-8
};

// Makes a URI in angle brackets from a number or an address. A number on the
// server account gets "@" and the domain (the active account's when domain is
// empty); the transport parameter of the active account is added unless
// withoutTransport, or when the local account carries a call while a numbered
// account is selected.
QString BuildSipUri(const CallTargetContext &context, const QString &text, bool viaLocal,
                    const QString &domain, bool withoutTransport);

// Chooses the account for a call to text: the active one, except that bare
// IPv4 hosts and localhost go out through the local account when the engine
// has both. Fails when the engine is not running or has neither account.
PreparedTarget PrepareCallTarget(const CallTargetContext &context, const QString &text);

// Turns what the user dialled into a URI without transport parameter: digits
// after an inner comma are split off into tail (comma included) to be sent
// once the call is answered; telephone numbers are cleaned and given the
// account's dialing prefix, then the account's dial plan rewrites the number.
// Calls through the local account take the text as it is.
QString DialStringToUri(const CallTargetContext &context, const QString &dialString, QString *tail = nullptr);
