/*
 * Makes a short-lived certificate with openssl, then starts a Python server on it and reads the
 * port from the server's first output line. All of this happens in the constructor, which reports
 * failure by leaving the port at 0 and putting the reason in m_error, so a test checks isRunning()
 * before using address().
 */
#include "TlsFeedServer.h"

#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

TlsFeedServer::TlsFeedServer()
{
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(openssl.readAllStandardError());
        return;
    }
    QDir().mkpath(m_dir.filePath(QStringLiteral("www")));
    // With -u Python does not buffer its output, so the port line comes through the pipe as soon
    // as it is printed.
    m_server.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-u"), testenv::fixturePath(QStringLiteral("http/tls_feed_server.py")), cert, key,
                    m_dir.filePath(QStringLiteral("www"))});
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("the feed server did not start");
        return;
    }
    QDeadlineTimer deadline(20000);
    while (!m_server.canReadLine() && m_server.state() == QProcess::Running && !deadline.hasExpired())
        m_server.waitForReadyRead(100);
    bool ok = false;
    // An empty line, left by an early exit or a timeout, does not parse, and neither does a number
    // above 65535; both end in the error branch.
    const quint16 port = QString::fromLatin1(m_server.readLine()).trimmed().toUShort(&ok);
    if (ok)
        m_port = port;
    else
        m_error = QString::fromLocal8Bit(m_server.readAllStandardError());
}

TlsFeedServer::~TlsFeedServer()
{
    m_server.kill();
    m_server.waitForFinished(5000);
}

QString TlsFeedServer::address() const { return QStringLiteral("https://localhost:%1").arg(m_port); }

bool TlsFeedServer::setFile(const QString& path, const QByteArray& contents)
{
    // The path must start with a slash: "/update/a.xml" becomes "www/update/a.xml", while "a.xml"
    // would land beside the served folder as "wwwa.xml". Missing folders are made first because
    // QFile does not create them.
    const QString file = m_dir.filePath(QStringLiteral("www") + path);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(contents) == contents.size();
}

void TlsFeedServer::trust() { qputenv("SSL_CERT_FILE", m_dir.filePath(QStringLiteral("cert.pem")).toLocal8Bit()); }

} // namespace testsupport
