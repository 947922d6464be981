#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Python's static file server on 127.0.0.1 and a free port, serving a
// temporary folder that goes away with the object.
class HttpFileServer {
public:
    HttpFileServer() = default;
    ~HttpFileServer();
    HttpFileServer(const HttpFileServer &) = delete;
    HttpFileServer &operator=(const HttpFileServer &) = delete;

    // Starts the server and waits, at most 10 s, until it takes connections.
    bool start();
    // "http://127.0.0.1:<port>"
    QString address() const;
    quint16 port() const { return port_; }

    // A file the server hands out (name relative to its folder).
    void setFile(const QString &name, const QByteArray &content);
    void removeFile(const QString &name);
    // The paths with queries of the GET requests served so far.
    QStringList requests();

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QByteArray log_;
};
