#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

// One HTTP GET, run on a thread of its own. The worker touches only its
// request; the result comes back on the thread of the receiver.
struct HttpRequest {
    QByteArray url;           // http or https, may carry a user and a password
    bool verifyPeer = true;   // https: check the certificate and the host name
    int status = 0;           // 0 when no response was obtained
    QByteArray headers;       // raw headers of the final response, lines ended by CR LF
    QByteArray body;
};

using HttpDone = std::function<void(std::unique_ptr<HttpRequest>)>;

// Starts the request; done runs on receiver's thread when it ends, unless
// receiver is gone by then. The system's proxy comes from the environment;
// a user and password in the URL answer basic or digest authentication.
void StartHttpRequest(QObject *receiver, std::unique_ptr<HttpRequest> request, HttpDone done);

// Runs the request on the calling thread.
void RunHttpRequest(HttpRequest &request);
