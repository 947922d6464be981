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

// Only the relaying second start calls this, before it has an event loop or
// any window or call: waiting here holds nothing that could go away.
std::optional<quint32> SingleInstance::send(quint32 kind, const QString &text) const
{
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return std::nullopt;
    if (!peerIsSameUser(socket)) {
        Log::write(1, "global", QStringLiteral("Ignoring instance socket of another user"));
        return std::nullopt;
    }
    socket.write(encodeRequest(kind, text));
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return std::nullopt;
    while (socket.bytesAvailable() < 4) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return std::nullopt;
    }
    const QByteArray answer = socket.read(4);
    return qFromLittleEndian<quint32>(answer.constData());
}

bool SingleInstance::isRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    return socket.waitForConnected(kConnectTimeoutMs) && peerIsSameUser(socket);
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
