#include "app/SingleInstance.h"

#include "app/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

constexpr int kConnectTimeoutMs = 1000;

// Both ends make sure the other belongs to the same user: the socket may sit
// in a shared temporary folder when no runtime directory exists.
bool peerIsSameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == getuid();
}

QByteArray encodeRequest(quint32 kind, const QString &text)
{
    QByteArray payload(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    payload.append(2, '\0');
    QByteArray request(8, Qt::Uninitialized);
    qToLittleEndian<quint32>(kind, request.data());
    qToLittleEndian<quint32>(quint32(payload.size()), request.data() + 4);
    return request + payload;
}

}  // namespace

QString SingleInstance::serverNameFor(const QString &programPath)
{
    QString canonical = QFileInfo(programPath).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QFileInfo(programPath).absoluteFilePath();
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("brisavoz-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir())
        return QDir(runtimeDir).filePath(name);
    return name;
}

SingleInstance::SingleInstance(const QString &programPath, QObject *parent)
    : QObject(parent), serverName_(serverNameFor(programPath))
{
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

namespace {

// One request of a second start: connects, checks the peer, writes, reads the
// four-byte answer, then reports once and deletes itself. Every step is a
// signal of the socket, so the caller's event loop keeps turning.
class InstanceRequest : public QObject {
public:
    InstanceRequest(const QString &serverName, QByteArray request, SingleInstance::AnswerHandler done)
        : request_(std::move(request)), done_(std::move(done))
    {
        connect(&socket_, &QLocalSocket::connected, this, &InstanceRequest::onConnected);
        connect(&socket_, &QLocalSocket::readyRead, this, &InstanceRequest::readAnswer);
        // A refused connection and the peer's close both end in the unconnected state.
        connect(&socket_, &QLocalSocket::stateChanged, this, &InstanceRequest::readAnswer);
        QTimer::singleShot(kConnectTimeoutMs + SingleInstance::kAnswerTimeoutMs, this,
                           [this] { finish(std::nullopt); });
        // Queued, so that the answer never arrives inside send() itself.
        QMetaObject::invokeMethod(this, [this, serverName] { socket_.connectToServer(serverName); },
                                  Qt::QueuedConnection);
    }

private:
    void onConnected()
    {
        if (!peerIsSameUser(socket_)) {
            Log::write(1, "global", QStringLiteral("Ignoring instance socket of another user"));
            finish(std::nullopt);
            return;
        }
        socket_.write(request_);
    }

    // Also on the peer's close: the answer may already be in.
    void readAnswer()
    {
        if (socket_.bytesAvailable() >= 4) {
            finish(qFromLittleEndian<quint32>(socket_.read(4).constData()));
            return;
        }
        if (socket_.state() == QLocalSocket::UnconnectedState)
            finish(std::nullopt);
    }

    void finish(std::optional<quint32> answer)
    {
        if (!done_)
            return;
        const SingleInstance::AnswerHandler done = std::exchange(done_, nullptr);
        socket_.disconnect(this);
        socket_.abort();
        deleteLater();
        done(answer);
    }

    QLocalSocket socket_;
    QByteArray request_;
    SingleInstance::AnswerHandler done_;
};

}  // namespace

void SingleInstance::send(quint32 kind, const QString &text, AnswerHandler done) const
{
    new InstanceRequest(serverName_, encodeRequest(kind, text), std::move(done));
}

bool SingleInstance::isRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    // Still connecting means a listener whose backlog is full: busy, not gone.
    if (socket.state() == QLocalSocket::ConnectingState)
        return true;
    return socket.state() == QLocalSocket::ConnectedState && peerIsSameUser(socket);
}

bool SingleInstance::listen(Handler handler)
{
    handler_ = std::move(handler);
    // Binding fails while the socket file exists, so of two programs starting
    // at once only one gets it.
    if (!server_.listen(serverName_)) {
        if (server_.serverError() != QAbstractSocket::AddressInUseError || isRunning())
            return false;
        // A socket left behind by a crashed instance answers nobody: take it over.
        QLocalServer::removeServer(serverName_);
        if (!server_.listen(serverName_)) {
            Log::write(1, "global", QStringLiteral("Instance socket: %1").arg(server_.errorString()));
            return false;
        }
    }
    QFile::setPermissions(server_.fullServerName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that never completes its request is dropped.
        QTimer::singleShot(kAnswerTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (socket->property("answered").toBool() || socket->bytesAvailable() < 8)
        return;
    const QByteArray header = socket->peek(8);
    const quint32 kind = qFromLittleEndian<quint32>(header.constData());
    const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
    const bool sizeValid = size >= 2 && size % 2 == 0 && size <= kMaxPayload;
    if (sizeValid && socket->bytesAvailable() < 8 + qint64(size))
        return;

    quint32 answer = 1;
    if (sizeValid) {
        const QByteArray payload = socket->read(8 + size).mid(8);
        const auto *chars = reinterpret_cast<const char16_t *>(payload.constData());
        const qsizetype length = size / 2 - 1;
        if (chars[length] == 0 && handler_) {
            // The text is a C string: it ends at its first zero character.
            QString text = QString::fromUtf16(chars, length);
            text.truncate(text.indexOf(QChar(0)) < 0 ? length : text.indexOf(QChar(0)));
            answer = handler_(kind, text);
        }
    }
    socket->setProperty("answered", true);
    QByteArray reply(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(answer, reply.data());
    socket->write(reply);
    socket->flush();
    socket->disconnectFromServer();
}
