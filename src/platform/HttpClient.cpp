/*
 * Each transfer runs on a curl handle of its own, made and dropped inside send(); get() only fills
 * in a Request for it. parse() decides first whether the address may be fetched, and curl is then
 * given that same parsed handle. While curl_easy_perform runs, it calls back on the calling
 * thread: writeHeader and writeBody fill one Sink, readBody drains one Source, and onProgress can
 * stop the transfer. These objects live on send()'s stack, so concurrent calls here share only
 * curl's global set-up.
 */
#include "platform/HttpClient.h"

#include "platform/BundleInfo.h"
#include "platform/TrustedCertificates.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <memory>
#include <mutex>

namespace platform::HttpClient {
namespace {

// curl_global_init is not thread-safe in every build of libcurl, so first calls that coincide wait
// here until one of them has finished it.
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
    // A part the address does not have comes back as an error code, so it ends up as a null
    // QString like any other failure.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return {};
    const QString value = QString::fromUtf8(text);
    // curl allocated the text, so it goes back through curl_free, after the QString has copied it.
    curl_free(text);
    return value;
}

bool isLoopbackHost(QString host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // curl reports an IPv6 host with its brackets, as in "[::1]", and inet_pton refuses them.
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
    // With flags 0 curl guesses no scheme, so "example.com/feed" is refused here rather than read
    // as http.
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
    // plainHttp is written only when an address is accepted; after a refusal it keeps the caller's
    // value.
    if (scheme == QLatin1String("http") && isLoopbackHost(host)) {
        *plainHttp = true;
        return url;
    }
    if (why)
        *why = scheme == QLatin1String("http") ? QStringLiteral("plain http is refused for a non-loopback host")
                                               : QStringLiteral("only https addresses are fetched");
    return {};
}

// Both receive callbacks get the same Sink, one through WRITEDATA and one through HEADERDATA.
struct Sink {
    QByteArray body;
    qint64 limit = 0;
    bool tooLarge = false;
    QList<QPair<QByteArray, QByteArray>> headers;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // Counts the bytes that really arrive, so the limit also holds for a response that announces
    // no length. With a limit of 100 and 90 bytes held, 10 more fit, while a chunk of 11 is
    // dropped whole and ends the transfer.
    if (sink->body.size() + qint64(bytes) > sink->limit) {
        sink->tooLarge = true;
        return 0; // aborts the transfer
    }
    sink->body.append(data, qsizetype(bytes));
    return bytes;
}

// Keeps the headers of the last response only (after a redirect or an
// interim "100 Continue" a new status line starts a new set).
size_t writeHeader(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        sink->headers.clear();
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        sink->headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    // Skipped lines report their full size too, because curl takes any other count for a failure.
    return bytes;
}

// The request body: a byte array or a range of a file.
struct Source {
    // send() sets either bytes or file. position is the index into bytes; a file is read on from
    // its own stream position.
    const QByteArray* bytes = nullptr;
    std::FILE* file = nullptr;
    qint64 remaining = 0;
    qint64 position = 0;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* source = static_cast<Source*>(user);
    const qint64 wanted = std::min<qint64>(qint64(size * count), source->remaining);
    // Returning 0 tells curl that the body is complete.
    if (wanted <= 0)
        return 0;
    size_t got = 0;
    if (source->bytes) {
        std::memcpy(buffer, source->bytes->constData() + source->position, size_t(wanted));
        got = size_t(wanted);
    } else if (source->file) {
        // A short read is passed on and lowers remaining by what it gave, so curl simply asks
        // again; only a read of nothing while bytes are still owed aborts.
        got = std::fread(buffer, 1, size_t(wanted), source->file);
        if (got == 0)
            return CURL_READFUNC_ABORT; // the file shrank under us
    }
    source->position += qint64(got);
    source->remaining -= qint64(got);
    return got;
}

struct Progress {
    const std::function<bool(qint64)>* callback = nullptr;
    bool cancelled = false;
};

// curl calls this repeatedly, also when nothing new was sent, so the callback can see the same
// count twice. The cancelled flag is needed because a stop here and an abort in readBody end in
// the same curl error code.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* progress = static_cast<Progress*>(user);
    if (*progress->callback && !(*progress->callback)(qint64(uploaded))) {
        progress->cancelled = true;
        return 1;
    }
    return 0;
}

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};

} // namespace

// Runs the check that send() runs, so both give the same verdict on an address.
bool isAllowedUrl(const QString& url, QString* why)
{
    bool plainHttp = false;
    return bool(parse(url, &plainHttp, why));
}

// Only scheme, host and port count; path, query and user name are ignored. It does not ask whether
// either address may be fetched, and a text that does not parse has the same origin as nothing.
bool isSameOrigin(const QString& a, const QString& b)
{
    UrlHandle first(curl_url());
    UrlHandle second(curl_url());
    if (!first || !second || curl_url_set(first.get(), CURLUPART_URL, a.toUtf8().constData(), 0) != CURLUE_OK
        || curl_url_set(second.get(), CURLUPART_URL, b.toUtf8().constData(), 0) != CURLUE_OK)
        return false;
    for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST})
        if (urlPart(first.get(), part).compare(urlPart(second.get(), part), Qt::CaseInsensitive) != 0)
            return false;
    char* portA = nullptr;
    char* portB = nullptr;
    curl_url_get(first.get(), CURLUPART_PORT, &portA, CURLU_DEFAULT_PORT);
    curl_url_get(second.get(), CURLUPART_PORT, &portB, CURLU_DEFAULT_PORT);
    const bool same = portA && portB && std::strcmp(portA, portB) == 0;
    curl_free(portA);
    curl_free(portB);
    return same;
}

QByteArray Response::header(const QByteArray& name) const
{
    // writeHeader stored the names in lower case and the comparison is exact, so "location" finds
    // a header that "Location" would miss.
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return {};
}

Response get(const QString& address, const Options& options)
{
    Request request;
    request.url = address;
    return send(request, options);
}

// A failed address check returns before anything is sent. ok means only that the transfer
// completed, so a 404 reply is ok with status 404. After a failed transfer the body stays empty,
// but status and headers hold whatever had arrived.
Response send(const Request& request, const Options& options)
{
    Response response;
    bool plainHttp = false;
    UrlHandle url = parse(request.url, &plainHttp, &response.error);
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
    // Zeroed so that an empty first character later shows that curl wrote no message of its own.
    char curlError[CURL_ERROR_SIZE] = {};
    const QByteArray agent = !options.userAgent.isEmpty()
        ? options.userAgent
        : QStringLiteral("Reelwright/%1").arg(BundleInfo::shortVersionString()).toUtf8();
    const QByteArray caFile = TrustedCertificates::caBundleFile();

    CURL* c = curl.get();
    // curl keeps this pointer rather than a copy; url is declared before curl and is therefore
    // freed after it.
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    // This limits the first address to the scheme parse() accepted. Redirects have their own list
    // below, so even a loopback http request can only be sent on to https.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, plainHttp ? "http" : "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    // A fourth redirect fails the transfer.
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    // Without this curl may use signals for its time-outs, which does not suit a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options.timeoutMs));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    if (options.stallTimeoutMs > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Milliseconds become whole seconds, rounded down but at least 1, since 0 would turn the
        // check off: 60000 gives 60, 1500 gives 1 and 400 gives 1.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, options.stallTimeoutMs / 1000)));
    }
    // Lets curl refuse a response by its announced length before reading the body; writeBody
    // covers the rest.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &writeHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
    if (plainHttp)
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*"); // a loopback address is never sent through a proxy

    // The body.
    Source source;
    std::unique_ptr<std::FILE, FileCloser> file;
    const QByteArray method = request.method.toUpper();
    // Any method but these three sends a body, even an empty one; a body set on one of the three
    // is not sent.
    const bool hasBody = method != "GET" && method != "HEAD" && method != "DELETE";
    if (!request.bodyFile.isEmpty()) {
        file.reset(std::fopen(request.bodyFile.toLocal8Bit().constData(), "rb"));
        // Seeking here means readBody only has to count down: offset 1000 with length 500 sends
        // bytes 1000 to 1499.
        if (!file || fseeko(file.get(), off_t(request.bodyOffset), SEEK_SET) != 0) {
            response.error = QStringLiteral("the file to send cannot be read");
            return response;
        }
        source.file = file.get();
        source.remaining = request.bodyLength;
    } else {
        source.bytes = &request.body;
        source.remaining = request.body.size();
    }
    // With no POSTFIELDS set, curl takes the body from readBody. Knowing its size, curl can
    // announce a length.
    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(source.remaining));
    } else if (hasBody) {
        // UPLOAD makes the request a PUT; for another method, such as PATCH, only the word in the
        // request line is replaced.
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(source.remaining));
        if (method != "PUT")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method == "HEAD") {
        // Changing just the method word to HEAD would leave curl waiting for a body that never
        // comes.
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        // Only DELETE gets here; it runs like a GET under another word, so a reply body is still
        // received.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    if (hasBody) {
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &readBody);
        curl_easy_setopt(c, CURLOPT_READDATA, &source);
    }
    Progress progress{&request.progress};
    if (request.progress) {
        // curl leaves progress calls off unless NOPROGRESS is cleared.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progress);
    }
    curl_slist* headers = nullptr;
    // curl_slist_append copies the text, so the joined temporary may go at once.
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).constData());
    // A name with nothing after its colon removes the header curl would add by itself.
    if (hasBody)
        headers = curl_slist_append(headers, "Expect:"); // no "100 Continue" round trip
    // curl does not copy the list, so it must live until the transfer has ended.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = curl_easy_perform(c);
    // Read after failures too: the status stays 0 when no response came, and the time-out test
    // below depends on that.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.headers = std::move(sink.headers);
    if (result != CURLE_OK) {
        response.cancelled = progress.cancelled;
        // A time-out in the middle of a reply already has a status and so does not count as a
        // failed connection.
        response.connectFailed = result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT
            || (result == CURLE_OPERATION_TIMEDOUT && response.status == 0);
        // Our own reasons come first, because curl reports a stop by a callback only as a general
        // write or abort error.
        if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            response.error = QStringLiteral("the response is larger than %1 bytes").arg(options.maxBodyBytes);
        else if (progress.cancelled)
            response.error = QStringLiteral("cancelled");
        else
            response.error = QString::fromUtf8(curlError[0] ? curlError : curl_easy_strerror(result));
        return response;
    }
    response.ok = true;
    response.body = std::move(sink.body);
    return response;
}

} // namespace platform::HttpClient
