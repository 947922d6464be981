#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private Kamailio SIP server on 127.0.0.1 (UDP and TCP, one free port):
//  - registrar with digest authentication (realm = domain, qop=auth) for the
//    users given with addUser(); contacts are kept in memory only;
//  - relays INVITE, MESSAGE, SUBSCRIBE/NOTIFY, REFER and in-dialog requests
//    between registered users (record-routed), so two clients can call each
//    other; an unregistered known user gets 480, an unknown one 404;
//  - PUBLISH is answered 200 with SIP-ETag and Expires (no presence server);
//  - SUBSCRIBE for message-summary is answered 489 Bad Event (there is no
//    voicemail: use tests/data/sipp/uas_mwi_notify.xml for that);
//  - OPTIONS to the server itself (no user part) is answered 200.
// Everything runs in a temporary folder that goes away with the object.
class Kamailio
{
public:
    explicit Kamailio(const QString &domain = QStringLiteral("127.0.0.1"));
    ~Kamailio();
    Kamailio(const Kamailio &) = delete;
    Kamailio &operator=(const Kamailio &) = delete;

    // Before start(). `user` is the name in Authorization (it may differ from
    // the From user); passwords must not be empty.
    void addUser(const QString &user, const QString &password);
    // Challenge (407) INVITE, MESSAGE, SUBSCRIBE, ... whose From is our domain.
    void setAuthenticateCalls(bool on);
    // Answer wrong credentials with 403 instead of a fresh 401/407 challenge.
    void setForbidWrongPassword(bool on);

    // Starts the server and waits, at most 10 s, until it answers OPTIONS.
    bool start();
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QString domain() const { return m_domain; }
    // "127.0.0.1:<port>", for a proxy or registrar setting.
    QString address() const;
    // What Kamailio printed. Each request is logged as "<method> <uri> from
    // <ip:port/proto>", each accepted REGISTER as "registering <aor> at <contact>".
    QString log() const;
    QString configPath() const;

private:
    QString config() const;
    bool startOnce();

    QString m_domain;
    QList<QPair<QString, QString>> m_users;
    bool m_authenticateCalls = false;
    bool m_forbidWrongPassword = false;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
