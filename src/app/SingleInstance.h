#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalSocket;

// One running instance per user and program file. The running instance
// listens on a local socket named from the user and the program path; a
// second start connects, hands over its argument and waits for the answer.
//
// Wire format, both directions little-endian: a request is the kind (u32),
// the payload size in bytes (u32) and the payload, UTF-16LE text ending in
// a zero character; the answer is one u32. Kind 1 relays a command line
// (answer 0: processed, 1: not processed). Kinds 2 and 3 ask the running
// window to come to the front and to close.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum Kind : quint32 { Relay = 1, BringToFront = 2, Close = 3 };
    using Handler = std::function<quint32(quint32 kind, const QString &text)>;
    using AnswerHandler = std::function<void(std::optional<quint32> answer)>;

    static constexpr int kAnswerTimeoutMs = 5000;
    static constexpr quint32 kMaxPayload = 1 << 20;

    explicit SingleInstance(const QString &programPath, QObject *parent = nullptr);

    // Asks the running instance without waiting: `done` gets the answer from
    // the event loop, or nullopt when none runs or it did not answer in time.
    void send(quint32 kind, const QString &text, AnswerHandler done) const;

    // True when another instance listens. A local socket connects or fails at
    // once, so this does not wait.
    bool isRunning() const;
    // Becomes the running instance. False when another one already is.
    bool listen(Handler handler);

    const QString &serverName() const { return serverName_; }
    static QString serverNameFor(const QString &programPath);

private:
    void acceptConnections();
    void readRequest(QLocalSocket *socket);

    QString serverName_;
    QLocalServer server_;
    Handler handler_;
};
