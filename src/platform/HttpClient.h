#pragma once
// A plain HTTP GET over libcurl, for small documents (the update feed).
//   - https only, with the server's certificate and name verified;
//   - plain http is accepted only when the host is a loopback address
//     ("localhost", 127.0.0.0/8, ::1), which is what local tests serve on;
//   - redirects are followed only to https addresses;
//   - the whole transfer is bounded in time and the body in size.
//
// Thread-safe; the call blocks, so run it on a background queue.

#include <QByteArray>
#include <QString>

namespace platform::HttpClient {

struct Options {
    int timeoutMs = 15000;        // whole transfer
    int connectTimeoutMs = 10000;
    qint64 maxBodyBytes = 1 << 20;
};

struct Response {
    bool ok = false;       // transfer completed (any HTTP status)
    long status = 0;       // HTTP status code, 0 when nothing was received
    QByteArray body;
    QString error;         // why the transfer failed; empty when ok
};

// True when the address may be fetched under the rules above.
bool isAllowedUrl(const QString& url, QString* why = nullptr);

Response get(const QString& url, const Options& options = {});

} // namespace platform::HttpClient
