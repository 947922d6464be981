/*
 * Performs an HTTP GET with libcurl, either on the calling thread or on a detached worker. The
 * worker owns the request while it runs, filling status, headers and body through the two curl
 * callbacks, and then passes it to the application's thread as a queued call. Failures are not
 * reported separately: they arrive as a request with status 0 and no headers or body.
 */
#include "contacts/HttpRequest.h"

#include <QCoreApplication>
#include <QPointer>

#include <curl/curl.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr long kConnectTimeoutMs = 10000;
// A server that stops sending must not keep the worker for ever.
constexpr long kTransferTimeoutS = 120;
// One redirect more makes the transfer fail, which leaves status 0.
constexpr long kMaxRedirects = 5;

// curl treats a return value other than the full byte count as an error and aborts the transfer.
size_t appendBody(char *data, size_t size, size_t count, void *request)
{
    static_cast<HttpRequest *>(request)->body.append(data, qsizetype(size * count));
    return size * count;
}

// Headers of every response arrive (redirects, authentication rounds):
// each status line starts the set anew.
size_t appendHeader(char *data, size_t size, size_t count, void *request)
{
    auto *http = static_cast<HttpRequest *>(request);
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/"))
        http->headers.clear();
    http->headers.append(line);
    return size * count;
}

// Several workers may get here at once, and global initialisation must happen a single time before
// any handle is made.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void RunHttpRequest(HttpRequest &request)
{
    // Cleared up front, so the early returns below already leave the "no response" result.
    request.status = 0;
    request.headers.clear();
    request.body.clear();
    if (request.url.isEmpty())
        return;
    initialiseCurl();
    CURL *curl = curl_easy_init();
    if (!curl)
        return;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps curl from using signals for its timeouts, which does not work with transfers on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutS);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.verifyPeer ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.verifyPeer ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &request);
    // Always from the server, never from a cache on the way.
    curl_slist *headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    // Any complete response counts as success here, so a 404 keeps its status and body. A transfer
    // that breaks off, for instance at the timeout, loses what had arrived, so half a body is
    // never passed on.
    if (curl_easy_perform(curl) == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        request.status = int(code);
    } else {
        request.headers.clear();
        request.body.clear();
    }
    // curl does not copy the header list, so it has to outlive curl_easy_perform().
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

void StartHttpRequest(QObject *receiver, std::unique_ptr<HttpRequest> request, HttpDone done)
{
    QPointer<QObject> guard(receiver);
    auto deliver = [guard, done = std::move(done)](std::unique_ptr<HttpRequest> finished) mutable {
        auto *result = finished.release();
        // The call is queued to the application object's thread, so the receiver must live there
        // for the guard check and done to run on its own thread. Queuing also keeps done from
        // running inside StartHttpRequest().
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), result] {
                // Takes ownership before the guard is checked, so the request is freed even when
                // the receiver is gone.
                std::unique_ptr<HttpRequest> owned(result);
                if (guard)
                    done(std::move(owned));
            },
            Qt::QueuedConnection);
    };
    HttpRequest *running = request.get();
    try {
        // The worker gets a copy of deliver, because the catch branch still needs the original if
        // the thread cannot start.
        std::thread worker([running, deliver]() mutable {
            RunHttpRequest(*running);
            deliver(std::unique_ptr<HttpRequest>(running));
        });
        // Ownership is given up only once the thread exists; if its constructor throws, request
        // still holds the object. release() merely forgets the pointer, so a worker that has
        // already finished does no harm.
        request.release();
        worker.detach();
    } catch (const std::system_error &) {
        // No thread: the completion still arrives, without a response.
        request->url.clear();
        // With an empty url this returns at once with status 0, without blocking the caller on a
        // transfer.
        RunHttpRequest(*request);
        deliver(std::move(request));
    }
}
