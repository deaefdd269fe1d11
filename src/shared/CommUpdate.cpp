/*
 * Fetches a small XML update description, compares its product number with the program's own and
 * reports the outcome as a result value. A check the user asks for takes the feed address and own
 * number on the calling thread, then fetches, parses and logs on a background queue and hands the
 * result to the main queue. The silent check goes through Updates and filters what comes back. One
 * atomic flag, shared by all fetches, makes them give up.
 */
#include "shared/CommUpdate.h"

#include "platform/DispatchQueue.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "platform/XmlDocument.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Updates.h"

#include <atomic>

const QString CommUpdate::kServiceUrlKey = QStringLiteral("CommUpdateServiceURL");

namespace {

// 65536 bytes, handed to the HTTP client as the limit for the answer's body.
constexpr qint64 kMaxFeedBytes = 64 * 1024;
// Set once the program ends: fetches still running give up.
std::atomic<bool> checksCancelled{false};
// The update service knows its clients by this agent.
const QByteArray kUserAgent = QByteArrayLiteral("Brindleway");

CommUpdateResult failed(const QString& why)
{
    CommUpdateResult result;
    result.status = CommUpdateResult::Status::Failed;
    result.error = why;
    return result;
}

// An answer that names no newer version.
CommUpdateResult noUpdate(const QString& why = {})
{
    // The status keeps its default, NoUpdate; the reason travels along so that logResult can still
    // warn about an unreadable feed.
    CommUpdateResult result;
    result.error = why;
    return result;
}

QString storedServiceUrl()
{
    const std::optional<QVariant> value = platform::UserDefaults::standard()->object(CommUpdate::kServiceUrlKey);
    // A value of another type counts as no address.
    return value && value->typeId() == QMetaType::QString ? value->toString().trimmed() : QString();
}

// The text of the first node the path selects; empty when there is none.
QString firstText(const platform::XmlDocument& document, const QString& xpath)
{
    const QList<platform::XmlNode> nodes = document.select(xpath);
    return nodes.isEmpty() ? QString() : nodes.first().text.trimmed();
}

void logResult(const CommUpdateResult& result)
{
    if (result.status == CommUpdateResult::Status::UpdateAvailable)
        CommLog::I(QStringLiteral("Update available: %1 (%2)").arg(result.version).arg(result.appID));
    else if (!result.error.isEmpty())
        CommLog::W(QStringLiteral("Update check: %1").arg(result.error));
}

} // namespace

QString CommUpdate::feedPath()
{
    // A report name "My App" gives "/update/my-app.xml".
    QString name = AppSettings::AppReportName().toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("/update/%1.xml").arg(name);
}

QString CommUpdate::feedUrl()
{
    QString service = storedServiceUrl();
    if (service.isEmpty())
        return QString();
    // feedPath brings its own leading slash, so every trailing one is dropped first.
    while (service.endsWith(QLatin1Char('/')))
        service.chop(1);
    return service + feedPath();
}

CommUpdateResult CommUpdate::parseFeed(const QByteArray& document, qint64 ownAppID)
{
    // An empty answer is Failed, while the unreadable ones below are NoUpdate with a reason.
    if (document.trimmed().isEmpty())
        return failed(QStringLiteral("the update feed's answer is empty"));
    platform::XmlDocument feed;
    const platform::XmlDocument::LoadResult loaded = feed.loadData(document);
    if (!loaded.ok())
        return noUpdate(QStringLiteral("the update feed is not well-formed XML: %1").arg(loaded.errorText()));
    const QList<platform::XmlNode> ids = feed.select(QStringLiteral("//AppID"));
    if (ids.isEmpty())
        return noUpdate(QStringLiteral("the update feed holds no AppID"));
    bool isNumber = false;
    const qint64 appID = ids.first().text.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return noUpdate(QStringLiteral("the update feed's AppID is not a number"));

    // Number and version are filled in before the comparison, so a NoUpdate result still tells
    // what the feed holds. With own number 2911, a feed number of 2911 returns here and 2912 goes
    // on.
    CommUpdateResult result;
    result.appID = appID;
    result.version = firstText(feed, QStringLiteral("//AppVersion"));
    if (appID <= ownAppID)
        return result;

    const QString address = firstText(feed, QStringLiteral("//AppUpdateAddress"));
    const QString files = firstText(feed, QStringLiteral("//AppUpdateFiles"));
    const QString fallback = firstText(feed, QStringLiteral("//AppFailedUpdateDownloadURL"));
    result.status = CommUpdateResult::Status::UpdateAvailable;
    result.changeLog = firstText(feed, QStringLiteral("//AppChangeLogs")).replace(QStringLiteral("[CRLF]"),
                                                                                 QStringLiteral("\n"));
    result.updateSize = firstText(feed, QStringLiteral("//AppUpdateSize"));
    // A filled-in fallback address wins. Otherwise the two parts are joined with nothing between
    // them, so the address part must end in its own slash.
    result.downloadURL = fallback.isEmpty() ? address + files : fallback;
    return result;
}

CommUpdateResult CommUpdate::checkFeed(const QString& feedUrl, qint64 ownAppID)
{
    // The default result is NoUpdate without a reason, which logResult passes over in silence.
    if (feedUrl.isEmpty())
        return {};
    platform::HttpClient::Options options;
    options.maxBodyBytes = kMaxFeedBytes;
    options.userAgent = kUserAgent;
    platform::HttpClient::Request request;
    request.url = feedUrl;
    // Asked about once a second while the transfer waits, too.
    request.progress = [](qint64) { return !checksCancelled.load(); };
    if (checksCancelled.load())
        return failed(QStringLiteral("the update check was given up"));
    const platform::HttpClient::Response response = platform::HttpClient::send(request, options);
    // Tested before ok, so that a check given up reports that and not a transfer error.
    if (response.cancelled)
        return failed(QStringLiteral("the update check was given up"));
    if (!response.ok)
        return failed(response.error);
    if (response.status != 200)
        return failed(QStringLiteral("the update feed answered HTTP %1").arg(response.status));
    return parseFeed(response.body, ownAppID);
}

void CommUpdate::cancelChecks()
{
    // Nothing sets the flag back: from here on, checkFeed answers Failed for any non-empty
    // address.
    checksCancelled.store(true);
}

void CommUpdate::checkSilent(Handler onUpdateAvailable)
{
    Updates::startCheckUpdates([handler = std::move(onUpdateAvailable)](const CommUpdateResult& result) {
        if (result.status != CommUpdateResult::Status::UpdateAvailable)
            return;
        // Only the exact number is skipped: with 2911 skipped, a feed that moves on to 2912
        // reaches the handler again.
        if (result.appID == AppSettings::UpdateSkipVersionID()) {
            CommLog::I(QStringLiteral("Update %1 is skipped, as the user chose").arg(result.appID));
            return;
        }
        CommLog::I(QStringLiteral("Update available: %1 (%2)").arg(result.version).arg(result.appID));
        if (handler)
            handler(result);
    });
}

void CommUpdate::check(Handler onResult)
{
    // Both values are read before queueing, so the background task works on copies and a later
    // change of settings does not affect it.
    const QString feed = feedUrl();
    const qint64 ownAppID = AppSettings::AppID();
    platform::GlobalQueue::async([feed, ownAppID, handler = std::move(onResult)] {
        const CommUpdateResult result = checkFeed(feed, ownAppID);
        logResult(result);
        if (handler)
            platform::MainQueue::async([handler, result] { handler(result); });
    });
}
