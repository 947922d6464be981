#include "app/HttpRequest.h"

#include <QObject>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr long kConnectTimeoutMs = 10000;
// A server that stops sending for this long has gone.
constexpr long kStalledSeconds = 60;
constexpr long kMaxRedirects = 5;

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

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    initialiseCurl();
    HttpRequest request;
    request.url = url;
    if (url.isEmpty())
        return request;
    CURL *curl = curl_easy_init();
    if (!curl)
        return request;
    const QByteArray address = url.toUtf8();
    curl_slist *headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // A user in the address logs in with any scheme the server offers.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verifyPeer ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verifyPeer ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &request.headers);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        request.status = int(status);
    } else {
        request.headers.clear();
        request.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return request;
}

void StartHttpRequest(QObject *receiver, const QString &url, std::function<void(const HttpRequest &)> done,
                      bool verifyPeer)
{
    initialiseCurl();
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
