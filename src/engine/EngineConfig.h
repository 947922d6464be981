#pragma once

#include "engine/DtmfMethod.h"
#include "settings/AppSettings.h"

#include <QString>
#include <QStringList>

#include <vector>

enum class TransportProtocol { UDP, TCP, TLS };

// One transport the engine tries to open, in plan order.
struct TransportRequest {
    enum class Role {
        Account,              // the transport accounts bind to (for UDP: the account UDP transport)
        LocalAccountUdp5060,  // extra UDP on 5060 so the local account answers on the standard port
    };

    TransportProtocol protocol = TransportProtocol::UDP;
    int port = 0;  // 0: any port
    bool fallBackToAnyPort = false;
    Role role = Role::Account;

    bool operator==(const TransportRequest &) const = default;
};

// Everything a start of the engine takes from the settings, as plain values.
struct EngineConfig {
    QString userAgent;
    QStringList stunServers;
    QStringList nameServers;
    bool dnsSrv = false;
    int clockRate = 8000;
    int channelCount = 1;
    bool VAD = false;
    int echoCancellerTailMs = 0;  // 0: echo canceller off
    QString logFile;              // empty: no log file
    bool rport = true;
    // Contact and Via rewritten from what the server saw (`received`, `rport`):
    // the library keeps one switch for the whole stack, taken from the active
    // account, or the local account when no numbered account is selected.
    bool contactRewrite = true;
    QStringList codecOrder;  // codec ids, highest priority first
    std::vector<TransportRequest> transports;
    // In-band digits need calls set up without telephone events.
    DtmfMethod dtmfMethod = DtmfMethod::Auto;

    // version: the build's version string, used when `userAgent` is empty.
    static EngineConfig fromSettings(const AppSettings &settings, const QString &version);
};

// Writes the default codec list ("PCMA/8000/1 PCMU/8000/1") into an empty `audioCodecs`, so the next save
// stores what the engine uses. True when it changed the record.
bool fillDefaultAudioCodecs(AppSettings &settings);

// The codec ids of an `audioCodecs` value, in order.
QStringList codecIds(const QString &audioCodecs);

// At most 8, and none unless `enableSTUN` is set. Accounts also read this to
// know whether STUN is in use.
QStringList stunServersOf(const AppSettings &settings);

// The transports to open, following the port rules for `sourcePort` and the
// local account. The plan can hold two UDP requests; the engine decides
// whether it can open both.
std::vector<TransportRequest> transportPlan(int sourcePort, bool localAccountEnabled);
