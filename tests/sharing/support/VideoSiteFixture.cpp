/*
 * Runs a local HTTP server for as long as the object lives and steers both it and the program's
 * uploads. The constructor writes addresses built from the server's port into the standard user
 * defaults, so code that reads the settings afterwards reaches this server. signIn() reads that
 * configuration back, while control() and state() talk to the server directly. The destructor ends
 * uploads in its body, since the server member is destroyed only after the body has run.
 */
#include "VideoSiteFixture.h"

#include "support/Wait.h"

#include "sharing/CommUpload.h"
#include "sharing/VideoSiteSettings.h"

#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "platform/VideoSiteClient.h"

#include <QJsonDocument>

namespace testsupport {

VideoSiteFixture::VideoSiteFixture()
    : m_server(std::make_unique<FixtureServer>(QStringLiteral("http/video_site_server.py"), QStringList{}))
{
    const auto defaults = platform::UserDefaults::standard();
    const QString root = base();
    const std::pair<const char*, QString> settings[] = {
        {"videoSite.authorizeURL", root + QStringLiteral("/authorize")},
        {"videoSite.tokenURL", root + QStringLiteral("/token")},
        {"videoSite.userInfoURL", root + QStringLiteral("/userinfo")},
        {"videoSite.apiURL", root + QStringLiteral("/api")},
        {"videoSite.uploadURL", root + QStringLiteral("/upload")},
        {"videoSite.watchURL", root + QStringLiteral("/watch?v=")},
        {"videoSite.uploadPageURL", root + QStringLiteral("/upload-page")},
        {"videoSite.clientID", QStringLiteral("test-client")},
    };
    for (const auto& [key, value] : settings)
        defaults->setObject(QString::fromLatin1(key), value);
    defaults->synchronize();
    CommUpload::setBrowserOpener(browser.opener());
}

VideoSiteFixture::~VideoSiteFixture()
{
    // Uploads that still run end before the site does.
    CommUpload::cancelAll();
    testenv::waitFor([] { return CommUpload::runningUploads() == 0; }, 20000);
    CommUpload::endAll();
    // An empty opener replaces the one taken from browser, a member that is about to be destroyed.
    CommUpload::setBrowserOpener({});
    browser.finish();
}

QString VideoSiteFixture::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server ? m_server->port() : 0);
}

bool VideoSiteFixture::signIn()
{
    platform::VideoSiteConfig config = VideoSiteSettings::config();
    // This client is used directly, not through CommUpload, so it needs the opener in its own copy
    // of the configuration.
    config.openBrowser = browser.opener();
    const bool ok = platform::VideoSiteClient(config).signIn().ok();
    browser.finish();
    return ok;
}

bool VideoSiteFixture::control(const QByteArray& json)
{
    platform::HttpClient::Request request;
    request.method = "POST";
    request.url = base() + QStringLiteral("/control");
    request.body = json;
    return platform::HttpClient::send(request).status == 200;
}

QJsonObject VideoSiteFixture::state() const
{
    // A body that is not a JSON object yields an empty QJsonObject, so a failed request reads as
    // an empty state.
    return QJsonDocument::fromJson(platform::HttpClient::get(base() + QStringLiteral("/state")).body).object();
}

} // namespace testsupport
