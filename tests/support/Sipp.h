#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One SIPp run on 127.0.0.1, as a child process. The scenario decides whether
// it is a client (first step sends) or a server (first step receives).
// Every SIP message it sends or receives is logged, and readable afterwards.
class Sipp
{
public:
    enum class Transport { Udp, Tcp };

    // `scenario` is a file path, or the XML itself when it starts with '<'.
    explicit Sipp(const QString &scenario);
    ~Sipp();
    Sipp(const Sipp &) = delete;
    Sipp &operator=(const Sipp &) = delete;

    // Settings, before start().
    // The peer of a client scenario: 127.0.0.1:port.
    void setRemotePort(quint16 port);
    // Default: a free port chosen by start().
    void setLocalPort(quint16 port);
    // The port the scenario's SDP names as [audio_port]: SIPp's own media
    // port unless set, or the port of a test's own RTP peer.
    void setAudioPort(quint16 port) { m_audioPort = port; }
    // Replaces [name] in the scenario (SIPp's -key).
    void setKey(const QString &name, const QString &value);
    // Credentials for [authentication] (-au, -ap).
    void setAuth(const QString &user, const QString &password);
    // Calls to run before SIPp exits (-m); default 1.
    void setCalls(int calls);
    // Limit for the whole run; reaching it fails the run. Default 30 s.
    void setTimeout(int seconds);
    void setTransport(Transport transport);
    // Any other SIPp options, e.g. {"-s", "bob"} or {"-d", "500"}.
    void addArguments(const QStringList &arguments);

    // Starts SIPp and returns once it listens on localPort() (at most 10 s),
    // or has already finished a run that did not fail on binding its port.
    bool start();
    // SIPp's exit code: 0 when every call passed, 1 when one failed, 255/254
    // on a fatal error; -1 when it is still running after `ms` or was killed.
    int waitForFinished(int ms = 30000);
    void stop();
    bool isRunning() const;

    quint16 localPort() const { return m_localPort; }
    // "127.0.0.1:<localPort>", where the program under test sends to.
    QString address() const;

    // Raw SIP messages, in order, as SIPp got or sent them.
    QList<QByteArray> receivedMessages() const;
    QList<QByteArray> sentMessages() const;
    // The received ones with the time SIPp logged each at (to the millisecond).
    struct LoggedMessage {
        QDateTime at;
        QByteArray text;
    };
    QList<LoggedMessage> receivedMessagesWithTimes() const;
    // The whole message log, SIPp's error log and its screen output.
    QString messageLog() const;
    QString errorLog() const;
    QString output() const;

private:
    bool startOnce();
    QList<QByteArray> messages(bool received) const;
    QList<LoggedMessage> loggedMessages(bool received) const;
    QString readFile(const QString &name) const;

    QString m_scenario;
    QStringList m_arguments;
    quint16 m_remotePort = 0;
    quint16 m_localPort = 0;
    quint16 m_audioPort = 0;
    bool m_fixedLocalPort = false;
    int m_calls = 1;
    int m_timeout = 30;
    Transport m_transport = Transport::Udp;
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Small readers for the raw messages above.
// The status code of a response; 0 for a request.
int sipStatusCode(const QByteArray &message);
// The method of a request (e.g. "BYE"); empty for a response.
QByteArray sipMethod(const QByteArray &message);
// The value of the first header called `name` (any case), trimmed; empty if none.
QByteArray sipHeader(const QByteArray &message, const QByteArray &name);
// Every value of the headers called `name`, in order.
QList<QByteArray> sipHeaders(const QByteArray &message, const QByteArray &name);
// What follows the blank line after the headers.
QByteArray sipBody(const QByteArray &message);
