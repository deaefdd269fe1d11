#pragma once
// HTTP over libcurl: small documents (the update feed, the video site's
// replies) and uploads of a file's byte range.
//   - https only, with the server's certificate and name verified against
//     the trusted authorities (platform/TrustedCertificates.h);
//   - plain http is accepted only when the host is a loopback address
//     ("localhost", 127.0.0.0/8, ::1), which is what local tests serve on;
//   - redirects, when followed, go only to https addresses;
//   - the whole transfer is bounded in time and the body in size.
// Header values (tokens) never reach a log.
//
// Thread-safe; every call blocks, so run it on a background queue.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace platform::HttpClient {

struct Options {
    int timeoutMs = 15000;        // whole transfer; 0 for no bound (long uploads use the speed limit below)
    int connectTimeoutMs = 10000;
    qint64 maxBodyBytes = 1 << 20;
    // A transfer slower than 1 byte/s for this long is given up.
    int stallTimeoutMs = 60000;
    QByteArray userAgent;         // empty: "Reelwright/<version>"
};

struct Request {
    QByteArray method = "GET";
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers; // name, value
    QByteArray body;                              // sent as is (POST, PUT)
    // Instead of `body`: this many bytes of a file from an offset.
    QString bodyFile;
    qint64 bodyOffset = 0;
    qint64 bodyLength = 0;
    bool followRedirects = true;
    // Called with the bytes sent so far of the body; false cancels.
    std::function<bool(qint64 sent)> progress;
};

struct Response {
    bool ok = false;       // transfer completed (any HTTP status)
    long status = 0;       // HTTP status code, 0 when nothing was received
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // of the last response; names in lower case
    QString error;         // why the transfer failed; empty when ok
    bool cancelled = false; // the progress callback stopped it
    bool connectFailed = false; // no connection could be made (name, refused, time-out)

    // The first header of that (lower-case) name, or a null array.
    QByteArray header(const QByteArray& name) const;
};

// True when the address may be fetched under the rules above.
bool isAllowedUrl(const QString& url, QString* why = nullptr);
// True when both addresses have the same scheme, host and port.
bool isSameOrigin(const QString& a, const QString& b);

Response get(const QString& url, const Options& options = {});
Response send(const Request& request, const Options& options = {});

} // namespace platform::HttpClient
