#include "platform/HttpClient.h"

#include "platform/BundleInfo.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <cstring>

#include <memory>
#include <mutex>

namespace platform::HttpClient {
namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

QString urlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return {};
    const QString value = QString::fromUtf8(text);
    curl_free(text);
    return value;
}

bool isLoopbackHost(QString host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

// Parses with curl's own parser, so the checked address is the fetched one.
UrlHandle parse(const QString& text, bool* plainHttp, QString* why)
{
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.toUtf8().constData(), 0) != CURLUE_OK) {
        if (why)
            *why = QStringLiteral("not a valid address");
        return {};
    }
    const QString scheme = urlPart(url.get(), CURLUPART_SCHEME).toLower();
    const QString host = urlPart(url.get(), CURLUPART_HOST);
    if (scheme == QLatin1String("https")) {
        *plainHttp = false;
        return url;
    }
    if (scheme == QLatin1String("http") && isLoopbackHost(host)) {
        *plainHttp = true;
        return url;
    }
    if (why)
        *why = scheme == QLatin1String("http") ? QStringLiteral("plain http is refused for a non-loopback host")
                                               : QStringLiteral("only https addresses are fetched");
    return {};
}

struct Sink {
    QByteArray body;
    qint64 limit = 0;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->body.size() + qint64(bytes) > sink->limit) {
        sink->tooLarge = true;
        return 0; // aborts the transfer
    }
    sink->body.append(data, qsizetype(bytes));
    return bytes;
}

} // namespace

bool isAllowedUrl(const QString& url, QString* why)
{
    bool plainHttp = false;
    return bool(parse(url, &plainHttp, why));
}

Response get(const QString& address, const Options& options)
{
    Response response;
    bool plainHttp = false;
    UrlHandle url = parse(address, &plainHttp, &response.error);
    if (!url)
        return response;

    initCurlOnce();
    EasyHandle curl(curl_easy_init());
    if (!curl) {
        response.error = QStringLiteral("libcurl could not start a transfer");
        return response;
    }
    Sink sink;
    sink.limit = options.maxBodyBytes;
    char curlError[CURL_ERROR_SIZE] = {};
    const QByteArray agent = QStringLiteral("Reelwright/%1").arg(BundleInfo::shortVersionString()).toUtf8();

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, plainHttp ? "http" : "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options.timeoutMs));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
    if (plainHttp)
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*"); // a loopback address is never sent through a proxy

    const CURLcode result = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    if (result != CURLE_OK) {
        if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            response.error = QStringLiteral("the response is larger than %1 bytes").arg(options.maxBodyBytes);
        else
            response.error = QString::fromUtf8(curlError[0] ? curlError : curl_easy_strerror(result));
        return response;
    }
    response.ok = true;
    response.body = std::move(sink.body);
    return response;
}

} // namespace platform::HttpClient
