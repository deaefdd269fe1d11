/*
 * Drives VideoSiteClient through sign-in, upload and account queries against a local HTTP server,
 * with a fake browser that takes the user's part. A test first tells the server through control()
 * which faults to play, then calls the client, and at last compares the client's result with what
 * the server recorded, read by serverState(). Where a sign-in was under way, m_browser.finish()
 * comes before the browser's or server's records are read. The refresh token lies in the
 * SecretStore, outside the client, and is cleared around each test.
 */
#include "platform/VideoSiteClient.h"

#include "platform/HttpClient.h"
#include "platform/SecretStore.h"

#include "support/FakeBrowser.h"
#include "support/FixtureServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

using platform::VideoSiteClient;
using platform::VideoSiteConfig;
namespace HttpClient = platform::HttpClient;
namespace Failure = platform::VideoSiteFailure;

namespace {

class VideoSiteClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = std::make_unique<testsupport::FixtureServer>(QStringLiteral("http/video_site_server.py"), QStringList{});
        // A fatal failure in SetUp() keeps the test body from running, so no test talks to a
        // server that is not there.
        ASSERT_TRUE(m_server->isRunning()) << m_server->errors().toStdString();
        // A token left in the store could sign the client in without the browser and change what
        // the test sees.
        platform::SecretStore::clear(VideoSiteClient::kRefreshTokenName);
    }
    void TearDown() override { platform::SecretStore::clear(VideoSiteClient::kRefreshTokenName); }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()); }

    VideoSiteConfig config() { return configFor(base()); }
    // Builds the addresses from one site, so the same settings serve the plain server of the
    // fixture and the TLS server of a single test.
    VideoSiteConfig configFor(const QString& site)
    {
        VideoSiteConfig c;
        c.authorizeUrl = site + QStringLiteral("/authorize");
        c.tokenUrl = site + QStringLiteral("/token");
        c.userInfoUrl = site + QStringLiteral("/userinfo");
        c.apiUrl = site + QStringLiteral("/api");
        c.uploadUrl = site + QStringLiteral("/upload");
        c.clientId = QStringLiteral("test-client");
        c.scope = QStringLiteral("upload readonly");
        c.signedInPage = "<p>signed in</p>";
        // Small chunks split a file of a few MiB into several requests, which the faults counted
        // in chunks need.
        c.chunkBytes = 1024 * 1024;
        // A short pause between tries keeps the tests with repeated requests quick.
        c.retryDelayMs = 20;
        c.signInTimeoutMs = 20000;
        c.openBrowser = m_browser.opener();
        return c;
    }

    // Sets the faults the server is to play; call it before the client request they are meant for.
    // An empty site means the fixture's own server. The ASSERT needs a void function and leaves
    // only this one: the calling test goes on after a failure.
    void control(const QByteArray& json, const QString& site = {})
    {
        HttpClient::Request request;
        request.method = "POST";
        request.url = (site.isEmpty() ? base() : site) + QStringLiteral("/control");
        request.body = json;
        ASSERT_EQ(HttpClient::send(request).status, 200);
    }
    // What the server has counted and received so far. A key absent from the reply reads as 0
    // through toInt() and as empty through toObject().
    QJsonObject serverState(const QString& site = {}) const
    {
        return QJsonDocument::fromJson(HttpClient::get((site.isEmpty() ? base() : site) + QStringLiteral("/state")).body)
            .object();
    }

    // Declared before m_browser and so destroyed after it: the server outlasts the browser that
    // visits it.
    std::unique_ptr<testsupport::FixtureServer> m_server;
    testsupport::FakeBrowser m_browser;
};

} // namespace

TEST(VideoSitePkce, TheChallengeIsTheBase64UrlSha256OfTheVerifier)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(VideoSiteClient::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const QByteArray first = VideoSiteClient::makeCodeVerifier();
    // The shortest length RFC 7636 allows, and what 32 bytes give in base64url without padding:
    // 256 bits / 6 = 42.7, rounded up.
    EXPECT_EQ(first.size(), 43);
    EXPECT_NE(first, VideoSiteClient::makeCodeVerifier());
    // The base64url alphabet; the RFC would also allow '.' and '~'. The cast matters because
    // isalnum() is undefined for a negative char.
    for (const char c : first)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
}

TEST_F(VideoSiteClientTest, ALargeUploadSurvivesADroppedChunkAndAnExpiredToken)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Screen Capture 3.mp4"));
    // Five full chunks of 1 MiB and a short sixth one. Random contents make a lost, repeated or
    // misplaced chunk show in the hash compared below.
    QByteArray bytes(5 * 1024 * 1024 + 12345, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    testfiles::writeFile(file, bytes);

    // The second chunk breaks off half-way; after the first chunk the access token expires.
    control(R"({"drop_chunk": 1, "expire_token_after_chunks": 1, "fail_chunk": 4})");
    VideoSiteClient client(config());
    platform::VideoSiteUploadMeta meta;
    meta.title = QStringLiteral("Screen Capture 3");
    meta.description = QStringLiteral("Täglich & \"neu\"");
    meta.isPublic = true;
    meta.categoryId = 22;
    meta.fileName = file;
    std::vector<double> fractions;
    QString videoId;
    // Returning true lets the upload go on; the fractions are kept to check the progress
    // afterwards.
    const auto result = client.upload(meta, [&](double f) { fractions.push_back(f); return true; }, &videoId);
    m_browser.finish();
    ASSERT_TRUE(result.ok()) << result.code << " " << result.reason.toStdString();
    EXPECT_FALSE(videoId.isEmpty());

    // The sign-in went through the browser with PKCE, and refused a forged answer.
    const QUrlQuery asked(QUrl(m_browser.lastAddress));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_TRUE(asked.queryItemValue(QStringLiteral("redirect_uri")).startsWith(QStringLiteral("http://127.0.0.1:")));
    // The forged answer has to be turned away without ending the wait for the real one, which is
    // then accepted.
    EXPECT_EQ(m_browser.forgedStatus.load(), 400);
    EXPECT_EQ(m_browser.answerStatus.load(), 200);
    EXPECT_TRUE(client.isSignedIn());

    const QJsonObject state = serverState();
    // The counts prove that the faults really happened, so that the upload did not pass merely by
    // meeting none of them.
    EXPECT_EQ(state.value(QStringLiteral("dropped")).toInt(), 1);
    EXPECT_EQ(state.value(QStringLiteral("failed")).toInt(), 1);
    EXPECT_GE(state.value(QStringLiteral("refreshes")).toInt(), 1);
    const QJsonObject sessions = state.value(QStringLiteral("sessions")).toObject();
    // A single session means that the upload was resumed after the faults and not begun anew.
    ASSERT_EQ(sessions.size(), 1);
    const QJsonObject session = sessions.begin()->toObject();
    EXPECT_EQ(session.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(session.value(QStringLiteral("video")).toString(), videoId);
    EXPECT_EQ(session.value(QStringLiteral("type")).toString(), QStringLiteral("video/mp4"));
    const QJsonObject details = session.value(QStringLiteral("meta")).toObject();
    const QJsonObject snippet = details.value(QStringLiteral("snippet")).toObject();
    EXPECT_EQ(snippet.value(QStringLiteral("title")).toString(), meta.title);
    EXPECT_EQ(snippet.value(QStringLiteral("description")).toString(), meta.description);
    // The number 22 of the upload details travels as text in the JSON.
    EXPECT_EQ(snippet.value(QStringLiteral("categoryId")).toString(), QStringLiteral("22"));
    EXPECT_EQ(details.value(QStringLiteral("status")).toObject().value(QStringLiteral("privacyStatus")).toString(),
              QStringLiteral("public"));

    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // One chunk of 1048576 out of 5255225 bytes is about 0.2, so the first report may not run
    // ahead of the first chunk by much.
    EXPECT_LE(fractions.front(), 0.25);

    // Signed in now: the account and categories come without the browser.
    const size_t visits = m_browser.visitCount();
    QVariantMap account;
    ASSERT_TRUE(client.fetchAccount(&account).ok());
    EXPECT_EQ(account.value(QStringLiteral("email")).toString(), QStringLiteral("maker@example.org"));
    EXPECT_EQ(account.value(QStringLiteral("picture")).toString(), base() + QStringLiteral("/picture.png"));
    QVariantList categories;
    ASSERT_TRUE(client.fetchCategories(QStringLiteral("de"), &categories).ok());
    ASSERT_EQ(categories.size(), 3) << "only assignable categories";
    EXPECT_EQ(categories[1].toMap().value(QStringLiteral("id")).toInt(), 22);
    EXPECT_EQ(categories[1].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Menschen & Blogs"));
    EXPECT_EQ(m_browser.visitCount(), visits);

    client.signOut();
    EXPECT_FALSE(client.isSignedIn());
    EXPECT_EQ(client.fetchCategories(QStringLiteral("en"), &categories).code, Failure::SignInFailed);
}

TEST_F(VideoSiteClientTest, ARefusedSignInLeavesNoTokenAndUploadsNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp4"));
    testfiles::writeFile(file, QByteArray(1000, 'x'));
    control(R"({"deny": true})");
    VideoSiteClient client(config());
    platform::VideoSiteUploadMeta meta;
    meta.fileName = file;
    QString videoId;
    // An empty progress function is allowed; the upload signs in first, which is where this one
    // ends.
    const auto result = client.upload(meta, {}, &videoId);
    m_browser.finish();
    EXPECT_EQ(result.code, Failure::SignInFailed) << result.reason.toStdString();
    EXPECT_FALSE(client.isSignedIn());
    EXPECT_FALSE(platform::SecretStore::lookup(VideoSiteClient::kRefreshTokenName).has_value());
    // The refusal comes before an upload session is opened at the site.
    EXPECT_TRUE(serverState().value(QStringLiteral("sessions")).toObject().isEmpty());
}

TEST_F(VideoSiteClientTest, MissingAddressesAndFilesAreClearFailures)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp4"));
    // The file exists for the first cases, so that their failure can only come from the settings.
    testfiles::writeFile(file, QByteArray(10, 'x'));
    platform::VideoSiteUploadMeta meta;
    meta.fileName = file;
    QString id;

    VideoSiteConfig none;
    none.openBrowser = m_browser.opener();
    EXPECT_EQ(VideoSiteClient(none).upload(meta, {}, &id).code, Failure::NotConfigured);

    // Complete but for the client id: the addresses alone are not enough.
    VideoSiteConfig noSignIn = config();
    noSignIn.clientId.clear();
    EXPECT_EQ(VideoSiteClient(noSignIn).upload(meta, {}, &id).code, Failure::NotConfigured);

    VideoSiteConfig remotePlain = config();
    remotePlain.authorizeUrl = QStringLiteral("http://sign-in.example/authorize");
    EXPECT_EQ(VideoSiteClient(remotePlain).signIn().code, Failure::NotConfigured) << "no plain http off the loopback";

    // Known before any request: what the window asks before the details.
    EXPECT_FALSE(VideoSiteClient::canUpload(none));
    EXPECT_FALSE(VideoSiteClient::canUpload(noSignIn));
    EXPECT_FALSE(VideoSiteClient::canUpload(remotePlain));
    EXPECT_TRUE(VideoSiteClient::canUpload(config()));

    meta.fileName = dir.filePath(QStringLiteral("missing.mp4"));
    EXPECT_EQ(VideoSiteClient(config()).upload(meta, {}, &id).code, Failure::FileUnreadable);
    // Covers all the calls above: even the missing file is found out before the user would be sent
    // to sign in.
    EXPECT_EQ(m_browser.visitCount(), 0u);
}

TEST_F(VideoSiteClientTest, TokenRequestsFollowNoRedirect)
{
    // Over https, where the client would follow a redirect.
    QTemporaryDir dir;
    const auto certificate = testsupport::makeTrustedCertificate(dir.filePath(QStringLiteral("certs")));
    ASSERT_TRUE(certificate.ok);
    // A second server beside the fixture's own, which this test leaves alone; control() and
    // serverState() are therefore given the site. It is declared after dir and so ends before its
    // certificate files are deleted.
    testsupport::FixtureServer tls(QStringLiteral("http/video_site_server.py"),
                                   {QStringLiteral("--tls"), certificate.certFile, certificate.keyFile});
    ASSERT_TRUE(tls.isRunning()) << tls.errors().toStdString();
    const QString site = QStringLiteral("https://127.0.0.1:%1").arg(tls.port());
    // A redirect a client follows for a POST (as a GET to the new address).
    control(R"({"redirect_token": 303})", site);

    VideoSiteClient client(configFor(site));
    const auto result = client.signIn();
    m_browser.finish();
    EXPECT_EQ(result.code, Failure::SignInFailed) << result.reason.toStdString();
    // The failure code alone would not tell whether the client had followed the redirect first;
    // the server's count does.
    EXPECT_EQ(serverState(site).value(QStringLiteral("redirected_grants")).toInt(), 0)
        << "the tokens were taken from elsewhere";
    EXPECT_FALSE(client.isSignedIn());
}

TEST_F(VideoSiteClientTest, AnUploadTheSiteTakesNothingMoreOfEndsWithAFailure)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp4"));
    // Three chunks' worth, so there is more to send when the site stops taking data.
    testfiles::writeFile(file, QByteArray(3 * 1024 * 1024, 'x'));
    control(R"({"stall": true})");
    VideoSiteClient client(config());
    platform::VideoSiteUploadMeta meta;
    meta.fileName = file;
    QString videoId;
    // Given up by the test after a while, should the client go on for ever.
    QElapsedTimer clock;
    clock.start();
    // Returning false cancels the upload, which bounds the test at about 30 s as long as the
    // client keeps reporting progress.
    const auto result = client.upload(meta, [&](double) { return clock.elapsed() < 30000; }, &videoId);
    m_browser.finish();
    EXPECT_EQ(result.code, Failure::NoProgress) << result.reason.toStdString();
    // One first try and kMaxRetries repeats make kMaxRetries + 1 requests; the limit leaves room
    // for one more.
    EXPECT_LE(serverState().value(QStringLiteral("stalled")).toInt(), VideoSiteClient::kMaxRetries + 2);
    EXPECT_TRUE(videoId.isEmpty());
}
