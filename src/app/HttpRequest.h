#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

// One HTTP GET and what came back.
struct HttpRequest {
    QString url;
    int status = 0;      // the response's status code; 0 when none was obtained
    QByteArray headers;  // raw headers of the final response, lines ended by CR LF
    QByteArray body;
};

// Runs one GET on a worker thread of its own (system proxy from the
// environment, 10 s to connect, http and https only) and hands the result to
// `done` on the receiver's thread. Nothing is handed over when the receiver
// is gone by then. Certificates and host names are checked unless
// verifyPeer is false (a server the user chose to trust as it is).
void StartHttpRequest(QObject *receiver, const QString &url, std::function<void(const HttpRequest &)> done,
                      bool verifyPeer = true);

// The request itself, on the calling thread.
HttpRequest PerformHttpRequest(const QString &url, bool verifyPeer = true);

// Each byte but ASCII letters, digits and ! ' ( ) * ~ as "%" and two
// lower-case hexadecimal digits.
QString UrlEncode(const QByteArray &bytes);
