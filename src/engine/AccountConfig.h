#pragma once

#include "settings/Account.h"
#include "settings/AppSettings.h"

#include <QString>
#include <QStringList>

// Numbered as addresses and the status line number them.
enum class TransportKind { UDP = 0, TCP = 1, TLS = 2 };

enum class SrtpMode { Disabled, Optional, Mandatory };

// The transports the engine managed to open.
struct OpenTransports {
    bool udp = false;  // the account UDP transport
    bool tcp = false;
    bool tls = false;
};

struct AccountCredential {
    QString realm;
    QString scheme;
    QString user;
    QString password;  // plain text
    bool operator==(const AccountCredential &) const = default;
};

// What the engine needs to add an account, as plain values.
struct AccountConfig {
    QString accountId;     // the From address: optional quoted display name, then <sip:...>
    QString registrarUri;  // empty: the account registers nowhere
    int priority = 0;      // the local account stays below the active one
    int keepAliveSeconds = 0;
    int registrationPeriodSeconds = 0;
    int rtpPort = 0;  // 0: the stack's default
    int rtpPortRange = 0;
    bool sessionTimersOff = false;
    SrtpMode SRTP = SrtpMode::Disabled;
    QString publicAddress;  // for media; empty unless STUN is out of use
    bool ICE = false;
    // Contact, Via and SDP addresses follow what the server sees of us.
    bool allowRewrite = false;
    bool publish = false;
    bool messageWaiting = false;
    TransportKind transportKind = TransportKind::UDP;
    bool bindToAccountUdpTransport = false;
    AccountCredential credential;
    QStringList proxies;  // at most 8, the first ones of the proxy field

    static AccountConfig forActiveAccount(const Account &account, const AppSettings &settings,
                                          const OpenTransports &transports);
    // host: the local account's domain, or when empty localAddress (the
    // address the stack sees as its own).
    static AccountConfig forLocalAccount(const Account &account, const AppSettings &settings,
                                         const OpenTransports &transports, const QString &localAddress);
};

// "Brisavoz - " and the account's label, display name or username.
QString windowTitle(const Account &account);
