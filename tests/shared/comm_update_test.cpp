#include "shared/CommUpdate.h"

#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateSystemBus.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace {

using Status = CommUpdateResult::Status;

void setFeed(const QString& url)
{
    platform::UserDefaults::standard()->setObject(CommUpdate::kFeedUrlKey, url);
}

// Runs check() and waits for its answer on the main queue.
CommUpdateResult checkAndWait()
{
    std::optional<CommUpdateResult> answer;
    CommUpdate::check([&](const CommUpdateResult& result) { answer = result; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(CommUpdateResult{});
}

} // namespace

TEST(CommUpdate, VersionsCompareByTheirNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
        bool valid;
    };
    const Case cases[] = {
        {"1.0.0", "1.0.0", 0, true}, {"1.0.1", "1.0.0", 1, true},  {"1.2", "1.10", -1, true},
        {"2", "1.9.9", 1, true},      {"1.0", "1.0.0", 0, true},    {"1.0.0.1", "1.0", 1, true},
        {"", "1.0", 0, false},        {"1.x", "1.0", 0, false},     {"v1.0", "1.0", 0, false},
        {"1..0", "1.0", 0, false},    {"1.0.0.0.0", "1.0", 0, false},
    };
    for (const Case& c : cases) {
        bool valid = !c.valid;
        const int order = CommUpdate::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b), &valid);
        EXPECT_EQ(valid, c.valid) << c.a << " vs " << c.b;
        if (c.valid)
            EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order) << c.a << " vs " << c.b;
    }
}

TEST(CommUpdate, WithNoFeedAddressThereIsQuietlyNoUpdate)
{
    const CommUpdateResult result = checkAndWait();
    EXPECT_EQ(result.status, Status::NoUpdate);
    EXPECT_TRUE(result.error.isEmpty());
}

TEST(CommUpdate, ANewerVersionInTheFeedIsAnUpdateWithItsPage)
{
    testsupport::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setResponse(QStringLiteral("/feed.json"), 200,
                       R"({"version": "1.2.0", "page": "https://downloads.example/reelwright"})");
    setFeed(server.url(QStringLiteral("/feed.json")));

    const CommUpdateResult result = checkAndWait();
    EXPECT_EQ(result.status, Status::UpdateAvailable) << result.error.toStdString();
    EXPECT_EQ(result.latestVersion, QStringLiteral("1.2.0"));
    EXPECT_EQ(result.pageUrl, QStringLiteral("https://downloads.example/reelwright"));

    // The silent check reports the same update.
    std::optional<CommUpdateResult> silent;
    CommUpdate::checkSilent([&](const CommUpdateResult& r) { silent = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent.has_value(); }));
    EXPECT_EQ(silent->status, Status::UpdateAvailable);
}

TEST(CommUpdate, TheSameOrAnOlderVersionIsNoUpdate)
{
    testsupport::LoopbackHttpServer server;
    server.setResponse(QStringLiteral("/same"), 200, R"({"version": "1.0.0", "page": "https://x.example/"})");
    server.setResponse(QStringLiteral("/older"), 200, R"({"version": "0.9", "page": "https://x.example/"})");
    for (const char* path : {"/same", "/older"}) {
        const CommUpdateResult result =
            CommUpdate::checkFeed(server.url(QString::fromLatin1(path)), QStringLiteral("1.0.0"));
        EXPECT_EQ(result.status, Status::NoUpdate) << path;
    }
}

TEST(CommUpdate, ABadFeedIsNoUpdate)
{
    testsupport::LoopbackHttpServer server;
    const QByteArray huge(200 * 1024, 'x');
    const std::pair<const char*, QByteArray> feeds[] = {
        {"/garbage", QByteArray("\x00\xff<html>not json", 18)},
        {"/array", "[1, 2, 3]"},
        {"/noversion", R"({"page": "https://x.example/"})"},
        {"/badversion", R"({"version": "1.2.0; rm -rf /", "page": "https://x.example/"})"},
        {"/badpage", R"({"version": "9.0", "page": "file:///etc/passwd"})"},
        {"/scriptpage", R"j({"version": "9.0", "page": "javascript:alert(1)"})j"},
        {"/huge", huge},
    };
    for (const auto& [path, body] : feeds)
        server.setResponse(QString::fromLatin1(path), 200, body);
    server.setResponse(QStringLiteral("/missing-on-purpose"), 404, R"({"version": "9.0", "page": "https://x.example/"})");

    for (const auto& [path, body] : feeds) {
        const CommUpdateResult result =
            CommUpdate::checkFeed(server.url(QString::fromLatin1(path)), QStringLiteral("1.0.0"));
        EXPECT_EQ(result.status, Status::Failed) << path;
        EXPECT_FALSE(result.error.isEmpty()) << path;
    }
    const CommUpdateResult notFound =
        CommUpdate::checkFeed(server.url(QStringLiteral("/missing-on-purpose")), QStringLiteral("1.0.0"));
    EXPECT_EQ(notFound.status, Status::Failed);
    EXPECT_TRUE(notFound.error.contains(QStringLiteral("404")));

    // Through the asynchronous check too: an answer, no crash.
    setFeed(server.url(QStringLiteral("/garbage")));
    EXPECT_EQ(checkAndWait().status, Status::Failed);
}

TEST(CommUpdate, PlainHttpIsRefusedExceptFromLoopback)
{
    testsupport::LoopbackHttpServer server;
    server.setResponse(QStringLiteral("/feed.json"), 200, R"({"version": "2.0", "page": "https://x.example/"})");
    const QString port = QString::number(server.port());

    const QString refused[] = {
        QStringLiteral("http://192.0.2.10:%1/feed.json").arg(port),
        QStringLiteral("http://example.com/feed.json"),
        QStringLiteral("http://localhost.example.com:%1/feed.json").arg(port),
        QStringLiteral("http://127.0.0.1.nip.io:%1/feed.json").arg(port),
        QStringLiteral("ftp://127.0.0.1:%1/feed.json").arg(port),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("not an address"),
    };
    for (const QString& url : refused) {
        EXPECT_FALSE(platform::HttpClient::isAllowedUrl(url)) << url.toStdString();
        const CommUpdateResult result = CommUpdate::checkFeed(url, QStringLiteral("1.0.0"));
        EXPECT_EQ(result.status, Status::Failed) << url.toStdString();
    }
    EXPECT_EQ(server.requestCount(), 0);
    QString why;
    EXPECT_FALSE(platform::HttpClient::isAllowedUrl(QStringLiteral("http://192.0.2.10/feed.json"), &why));
    EXPECT_EQ(why, QStringLiteral("plain http is refused for a non-loopback host"));

    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        const CommUpdateResult result = CommUpdate::checkFeed(
            QStringLiteral("http://%1:%2/feed.json").arg(host, port), QStringLiteral("1.0.0"));
        EXPECT_EQ(result.status, Status::UpdateAvailable) << host.toStdString() << result.error.toStdString();
    }
    EXPECT_TRUE(platform::HttpClient::isAllowedUrl(QStringLiteral("https://updates.example/feed.json")));
    EXPECT_TRUE(platform::HttpClient::isAllowedUrl(QStringLiteral("http://[::1]:8080/feed.json")));
}

TEST(CommUpdate, AnHttpsServerWithAnUntrustedCertificateIsRefused)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();

    const QString docroot = dir.filePath(QStringLiteral("www"));
    QDir().mkpath(docroot);
    QFile feed(docroot + QStringLiteral("/feed.json"));
    ASSERT_TRUE(feed.open(QIODevice::WriteOnly));
    feed.write(R"({"version": "2.0", "page": "https://x.example/"})");
    feed.close();

    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {testenv::fixturePath(QStringLiteral("http/tls_feed_server.py")), cert, key, docroot});
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.canReadLine() || server.state() != QProcess::Running; }));
    const QString port = QString::fromLatin1(server.readLine()).trimmed();
    ASSERT_FALSE(port.isEmpty()) << server.readAllStandardError().toStdString();

    const CommUpdateResult result =
        CommUpdate::checkFeed(QStringLiteral("https://localhost:%1/feed.json").arg(port), QStringLiteral("1.0.0"));
    server.kill();
    server.waitForFinished();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_TRUE(result.error.contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << result.error.toStdString();
}
