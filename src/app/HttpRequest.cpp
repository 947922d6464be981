#include "app/HttpRequest.h"

#include "app/Log.h"
#include "app/RunTimeLibrary.h"

#include <QObject>

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr long kConnectTimeoutMs = 10000;
// A server that stops sending for this long has gone.
constexpr long kStalledSeconds = 60;
constexpr long kMaxRedirects = 5;
// The GnuTLS build, which the SIP library loads already: one curl and one
// TLS library in the process, not two. Same ABI as the OpenSSL build.
constexpr const char *kCurlLibrary = "libcurl-gnutls.so.4";

size_t appendTo(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// Each response (a redirect, an authentication round) starts the headers anew.
size_t appendHeader(char *data, size_t size, size_t count, void *target)
{
    auto *headers = static_cast<QByteArray *>(target);
    if (QByteArrayView(data, qsizetype(size * count)).startsWith("HTTP/"))
        headers->clear();
    return appendTo(data, size, count, target);
}

// libcurl is loaded by the first request, on its worker thread, rather than
// with the program: its two dozen libraries would otherwise be mapped and
// relocated before the main window first paints.
struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// Stays loaded until the process ends; nullptr when it cannot be loaded.
const Curl *loadedCurl()
{
    static const Curl *loaded = [] () -> const Curl * {
        void *library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        static Curl api;
        if (!library || !resolveFunction(library, "curl_global_init", api.globalInit)
            || !resolveFunction(library, "curl_easy_init", api.easyInit)
            || !resolveFunction(library, "curl_easy_setopt", api.easySetopt)
            || !resolveFunction(library, "curl_easy_perform", api.easyPerform)
            || !resolveFunction(library, "curl_easy_getinfo", api.easyGetinfo)
            || !resolveFunction(library, "curl_easy_cleanup", api.easyCleanup)
            || !resolveFunction(library, "curl_slist_append", api.slistAppend)
            || !resolveFunction(library, "curl_slist_free_all", api.slistFreeAll)) {
            Log::write(1, "http", QStringLiteral("%1 not loaded: %2").arg(QLatin1String(kCurlLibrary),
                                                                           QString::fromLocal8Bit(dlerror())));
            return nullptr;
        }
        api.globalInit(CURL_GLOBAL_DEFAULT);
        return &api;
    }();
    return loaded;
}

// Lives on the receiver's thread as its child. The worker hands the result
// over under the lock, so the relay cannot go while an event is posted to it;
// an event still queued when it goes is dropped with it.
class Relay : public QObject {
public:
    struct Link {
        std::mutex lock;
        Relay *relay = nullptr;
    };

    Relay(QObject *receiver, std::function<void(const HttpRequest &)> done)
        : QObject(receiver), done_(std::move(done)), link_(std::make_shared<Link>())
    {
        link_->relay = this;
    }
    ~Relay() override
    {
        std::lock_guard guard(link_->lock);
        link_->relay = nullptr;
    }

    std::shared_ptr<Link> link() const { return link_; }

    static void deliver(const std::shared_ptr<Link> &link, HttpRequest request)
    {
        std::lock_guard guard(link->lock);
        if (Relay *relay = link->relay) {
            QMetaObject::invokeMethod(relay, [relay, request = std::move(request)] {
                relay->done_(request);
                relay->deleteLater();
            }, Qt::QueuedConnection);
        }
    }

private:
    std::function<void(const HttpRequest &)> done_;
    std::shared_ptr<Link> link_;
};

}  // namespace

HttpRequest PerformHttpRequest(const QString &url, bool verifyPeer)
{
    HttpRequest request;
    request.url = url;
    const Curl *api = url.isEmpty() ? nullptr : loadedCurl();
    if (!api)
        return request;
    CURL *curl = api->easyInit();
    if (!curl)
        return request;
    const QByteArray address = url.toUtf8();
    curl_slist *headers = api->slistAppend(nullptr, "Cache-Control: no-cache");
    headers = api->slistAppend(headers, "Pragma: no-cache");
    api->easySetopt(curl, CURLOPT_URL, address.constData());
    api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->easySetopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    api->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    // A user in the address logs in with any scheme the server offers.
    api->easySetopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    api->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    api->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
    api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easySetopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    api->easySetopt(curl, CURLOPT_WRITEDATA, &request.body);
    api->easySetopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    api->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, verifyPeer ? 1L : 0L);
    api->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, verifyPeer ? 2L : 0L);
    api->easySetopt(curl, CURLOPT_HEADERDATA, &request.headers);
    long status = 0;
    if (api->easyPerform(curl) == CURLE_OK && api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        request.status = int(status);
    } else {
        request.headers.clear();
        request.body.clear();
    }
    api->slistFreeAll(headers);
    api->easyCleanup(curl);
    return request;
}

void StartHttpRequest(QObject *receiver, const QString &url, std::function<void(const HttpRequest &)> done,
                      bool verifyPeer)
{
    auto *relay = new Relay(receiver, std::move(done));
    const std::shared_ptr<Relay::Link> link = relay->link();
    try {
        std::thread([link, url, verifyPeer] { Relay::deliver(link, PerformHttpRequest(url, verifyPeer)); }).detach();
    } catch (const std::system_error &) {
        // No thread: the answer is "nothing obtained", still delivered later.
        HttpRequest failed;
        Relay::deliver(link, failed);
    }
}

QString UrlEncode(const QByteArray &bytes)
{
    QString encoded;
    for (char c : bytes) {
        const uint8_t byte = uint8_t(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || QByteArrayView("!'()*~").contains(c))
            encoded += QLatin1Char(c);
        else
            encoded += QString::asprintf("%%%02x", byte);
    }
    return encoded;
}
