#include "shared/CommUpdate.h"

#include "shared/CommUtils.h"

#include "platform/BundleInfo.h"
#include "platform/DispatchQueue.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "shared/CommLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

const QString CommUpdate::kFeedUrlKey = QStringLiteral("CommUpdateFeedURL");

namespace {

constexpr qint64 kMaxFeedBytes = 64 * 1024;

CommUpdateResult failed(const QString& why)
{
    CommUpdateResult result;
    result.status = CommUpdateResult::Status::Failed;
    result.error = why;
    return result;
}

QString storedFeedUrl()
{
    const std::optional<QVariant> value = platform::UserDefaults::standard()->object(CommUpdate::kFeedUrlKey);
    return value && value->typeId() == QMetaType::QString ? value->toString().trimmed() : QString();
}

std::optional<QList<qint64>> versionParts(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    QList<qint64> parts;
    for (const QString& part : text.split(QLatin1Char('.')))
        parts << part.toLongLong();
    return parts;
}

void runCheck(bool silent, CommUpdate::Handler handler)
{
    platform::GlobalQueue::async([silent, handler = std::move(handler)] {
        const CommUpdateResult result =
            CommUpdate::checkFeed(storedFeedUrl(), platform::BundleInfo::shortVersionString());
        if (result.status == CommUpdateResult::Status::Failed)
            CommLog::W(QStringLiteral("Update check failed: %1").arg(result.error));
        else if (result.status == CommUpdateResult::Status::UpdateAvailable)
            CommLog::I(QStringLiteral("Update available: %1").arg(result.latestVersion));
        const bool deliver = handler && (!silent || result.status == CommUpdateResult::Status::UpdateAvailable);
        if (deliver)
            platform::MainQueue::async([handler, result] { handler(result); });
    });
}

} // namespace

int CommUpdate::compareVersions(const QString& a, const QString& b, bool* valid)
{
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (valid)
        *valid = left && right;
    if (!left || !right)
        return 0;
    const qsizetype count = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 l = left->value(i, 0);
        const qint64 r = right->value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

CommUpdateResult CommUpdate::parseFeed(const QByteArray& document, const QString& currentVersion)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject())
        return failed(QStringLiteral("the update feed is not a JSON object"));
    const QJsonObject feed = json.object();
    const QString version = feed.value(QStringLiteral("version")).toString();
    bool valid = false;
    const int order = compareVersions(version, currentVersion, &valid);
    if (!valid)
        return failed(QStringLiteral("the update feed holds no readable version"));

    CommUpdateResult result;
    result.latestVersion = version;
    if (order <= 0)
        return result;

    const QUrl page(feed.value(QStringLiteral("page")).toString(), QUrl::StrictMode);
    if (!CommUtils::isWebAddress(page))
        return failed(QStringLiteral("the update feed's page is not a web address"));
    result.status = CommUpdateResult::Status::UpdateAvailable;
    result.pageUrl = page.toString();
    return result;
}

CommUpdateResult CommUpdate::checkFeed(const QString& feedUrl, const QString& currentVersion)
{
    if (feedUrl.isEmpty())
        return {};
    platform::HttpClient::Options options;
    options.maxBodyBytes = kMaxFeedBytes;
    const platform::HttpClient::Response response = platform::HttpClient::get(feedUrl, options);
    if (!response.ok)
        return failed(response.error);
    if (response.status != 200)
        return failed(QStringLiteral("the update feed answered HTTP %1").arg(response.status));
    return parseFeed(response.body, currentVersion);
}

void CommUpdate::checkSilent(Handler onUpdateAvailable) { runCheck(true, std::move(onUpdateAvailable)); }

void CommUpdate::check(Handler onResult) { runCheck(false, std::move(onResult)); }
