#pragma once
// A folder served over HTTPS on 127.0.0.1 (tests/fixtures/http/tls_feed_server.py)
// with a certificate made for the test. trust() makes this process's HTTPS
// clients trust that certificate (SSL_CERT_FILE), as if it came from a
// known authority; without it the server is an untrusted one.
//
// Not thread-safe: one test thread uses it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TlsFeedServer {
public:
    TlsFeedServer();
    ~TlsFeedServer();

    bool isRunning() const { return m_port != 0; }
    QString error() const { return m_error; }
    // "https://localhost:<port>"
    QString address() const;
    // Writes a file to serve at that path ("/update/reelwright.xml").
    bool setFile(const QString& path, const QByteArray& contents);
    void trust();

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace testsupport
