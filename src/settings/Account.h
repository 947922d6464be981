#pragma once

#include <QString>

// One SIP account, or the local (serverless) account kept as account 0.
// The password is held in clear in memory and stored protected.
struct Account {
    QString label;
    QString server;
    QString proxy;
    QString username;
    QString domain;
    QString authID;
    QString password;
    bool credentialsStored = false;  // when false, username and password are saved empty
    QString displayName;
    QString dialingPrefix;
    QString dialPlan;
    bool hideCID = false;
    QString voicemailNumber;
    QString SRTP;          // "", "optional", "mandatory"
    QString transport;     // "", "udp", "tcp", "tls"
    QString publicAddr;
    int registerRefresh = 300;
    int keepAlive = 15;
    bool publish = false;
    bool ICE = false;
    bool allowRewrite = false;
    bool disableSessionTimer = false;

    static Account localDefaults();
    bool operator==(const Account &) const = default;
};
