/*
 * Makes throw-away certificates with the openssl command and runs Python fixture scripts as child
 * processes. The constructor blocks until the script has printed its port, so a caller can connect
 * once it returns; if no port arrives, the port stays 0 and isRunning() is false. The destructor
 * kills the child.
 */
#include "support/FixtureServer.h"

#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>

namespace testsupport {
namespace {

TestCertificate makeCertificate(const QString& folder, const QString& name)
{
    TestCertificate certificate;
    QDir().mkpath(folder);
    certificate.certFile = QDir(folder).filePath(name + QStringLiteral("-cert.pem"));
    certificate.keyFile = QDir(folder).filePath(name + QStringLiteral("-key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Reelwright test ") + name, QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"),
                   certificate.keyFile, QStringLiteral("-out"), certificate.certFile});
    certificate.ok = openssl.waitForFinished(60000) && openssl.exitCode() == 0;
    return certificate;
}

} // namespace

TestCertificate makeTrustedCertificate(const QString& folder)
{
    TestCertificate certificate = makeCertificate(folder, QStringLiteral("trusted"));
    // Child processes started later inherit this too; when openssl failed, the earlier value
    // stays.
    if (certificate.ok)
        qputenv("SSL_CERT_FILE", certificate.certFile.toLocal8Bit());
    return certificate;
}

TestCertificate makeUntrustedCertificate(const QString& folder)
{
    return makeCertificate(folder, QStringLiteral("untrusted"));
}

FixtureServer::FixtureServer(const QString& script, const QStringList& arguments)
{
    // With -u Python does not buffer its output; otherwise the port line could stay in the
    // script's buffer while it waits for connections.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral("-u"), testenv::fixturePath(script)} + arguments);
    if (!m_process.waitForStarted(10000))
        return;
    // Waits in steps of 100 ms, for 20 s at the longest, and gives up early when the script exits.
    QDeadlineTimer deadline(20000);
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(100);
    bool ok = false;
    const quint16 port = QString::fromLatin1(m_process.readLine()).trimmed().toUShort(&ok);
    if (ok)
        m_port = port;
}

FixtureServer::~FixtureServer()
{
    kill();
}

QString FixtureServer::errors()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

void FixtureServer::kill()
{
    // The check lets the destructor call this again after a test has already killed the server.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace testsupport
