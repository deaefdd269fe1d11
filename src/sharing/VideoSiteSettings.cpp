/*
 * Turns the stored settings into the configuration that the video-site client takes. Texts go
 * through text(), which trims them, so a value of blanks counts as empty. config() leaves the
 * client secret out; a caller that needs it passes the result on to addClientSecret, off the main
 * thread.
 */
#include "sharing/VideoSiteSettings.h"

#include "platform/DispatchQueue.h"
#include "platform/SecretStore.h"
#include "platform/Workspace.h"
#include "shared/Lang.h"
#include "shared/UserDefaultHelpers.h"

#include <QUrl>

namespace VideoSiteSettings {
namespace {

QByteArray page(const QString& text)
{
    // The text is escaped, so markup characters in a translation show as text, and the declared
    // charset matches the UTF-8 bytes returned.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Reelwright</title></head>"
                          "<body style=\"font-family: sans-serif; margin: 3em\"><p>%1</p></body></html>")
        .arg(text.toHtmlEscaped())
        .toUtf8();
}

} // namespace

QString text(const char* key)
{
    return ZTUserDefaultGetNSStringValue(QString::fromLatin1(key)).trimmed();
}

QString watchUrl()
{
    return text("videoSite.watchURL");
}

QString uploadPageUrl()
{
    return text("videoSite.uploadPageURL");
}

qint32 defaultCategoryId()
{
    return qint32(ZTUserDefaultGetNSIntegerValue(QStringLiteral("videoSite.defaultCategoryID"), 22));
}

bool isConfigured()
{
    // Fills in only what the question needs, without building the sign-in pages or the browser
    // callback.
    platform::VideoSiteConfig c;
    c.authorizeUrl = text("videoSite.authorizeURL");
    c.tokenUrl = text("videoSite.tokenURL");
    c.uploadUrl = text("videoSite.uploadURL");
    c.clientId = text("videoSite.clientID");
    return platform::VideoSiteClient::canUpload(c);
}

platform::VideoSiteConfig config()
{
    platform::VideoSiteConfig c;
    c.authorizeUrl = text("videoSite.authorizeURL");
    c.tokenUrl = text("videoSite.tokenURL");
    c.userInfoUrl = text("videoSite.userInfoURL");
    c.apiUrl = text("videoSite.apiURL");
    c.uploadUrl = text("videoSite.uploadURL");
    c.clientId = text("videoSite.clientID");
    c.scope = text("videoSite.scope");
    const QString region = text("videoSite.regionCode");
    // An empty region leaves the value that VideoSiteConfig starts with.
    if (!region.isEmpty())
        c.regionCode = region;
    c.signedInPage = page(Lang::LangWithKeys(QStringLiteral("Upload:SignInDone")));
    c.refusedPage = page(Lang::LangWithKeys(QStringLiteral("Upload:SignInAnswerRefused")));
    // The desktop's browser is opened from the main thread; the client waits
    // for the answer on the loopback address meanwhile.
    c.openBrowser = [](const QString& address) {
        // The address is captured by copy, since this callback returns before the main thread
        // opens it. StrictMode turns a malformed address into an invalid QUrl instead of
        // correcting it.
        platform::MainQueue::async([address] { platform::Workspace::openUrl(QUrl(address, QUrl::StrictMode)); });
        // True says that the opening was queued, not that a browser came up.
        return true;
    };
    return c;
}

void addClientSecret(platform::VideoSiteConfig& config)
{
    // Without a stored secret the field becomes an empty string.
    config.clientSecret = platform::SecretStore::lookup(QStringLiteral("videoSite.clientSecret")).value_or(QString());
}

} // namespace VideoSiteSettings
