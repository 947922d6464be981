/*
 * Runs python3's http.server as a child process over a temporary folder and learns which paths
 * were fetched from the log the child writes to stderr. start() picks the port, so address() is of
 * use only after it has succeeded.
 */
#include "support/HttpFileServer.h"

#include "support/FreePort.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

HttpFileServer::~HttpFileServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool HttpFileServer::start()
{
    // Another process may take the port first: then try another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freeTcpUdpPort();
        process_.start(QStringLiteral("python3"),
                       {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port_),
                        QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                        dir_.path()});
        if (!process_.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(10000);
        // The loop also ends when the process exits, as it does when it cannot bind, so a taken
        // port costs one attempt and not the full 10 s.
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port_);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        process_.kill();
        process_.waitForFinished(5000);
    }
    return false;
}

QString HttpFileServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void HttpFileServer::setFile(const QString &name, const QByteArray &content)
{
    QFile file(dir_.filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void HttpFileServer::removeFile(const QString &name)
{
    QFile::remove(dir_.filePath(name));
}

QStringList HttpFileServer::requests()
{
    // Reading drains the pipe, so the text is kept in log_ and matched from its beginning: each
    // call returns the full list. A line with "GET /a.txt?v=2 HTTP/1.1" gives /a.txt?v=2.
    log_ += process_.readAllStandardError();
    static const QRegularExpression get(QStringLiteral("\"GET (\\S+) HTTP/"));
    QStringList paths;
    for (auto it = get.globalMatch(QString::fromUtf8(log_)); it.hasNext();)
        paths << it.next().captured(1);
    return paths;
}
