#pragma once
// Test servers that run as Python fixtures on 127.0.0.1 (tests/fixtures/):
// the script prints its port on the first line and serves until stopped.
// Also a throw-away certificate authority for TLS servers: SSL_CERT_FILE of
// the test process points at it, so our clients verify against it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A self-signed certificate for 127.0.0.1 and localhost, trusted by this
// test process from now on (SSL_CERT_FILE).
struct TestCertificate {
    QString certFile;
    QString keyFile;
    bool ok = false;
};
TestCertificate makeTrustedCertificate(const QString& folder);
// A second certificate that nothing trusts.
TestCertificate makeUntrustedCertificate(const QString& folder);

class FixtureServer {
public:
    // Starts /usr/bin/python3 tests/fixtures/<script> with the arguments.
    FixtureServer(const QString& script, const QStringList& arguments);
    ~FixtureServer();

    bool isRunning() const { return m_port != 0 && m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    // What the script wrote to standard error so far (for failure messages).
    QString errors();
    // Kills the server at once (a server that dies mid-transfer).
    void kill();

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace testsupport
