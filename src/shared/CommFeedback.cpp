/*
 * Builds the feedback address from the stored setting and the collected log paths, and hands it to
 * the desktop to open.
 */
#include "shared/CommFeedback.h"

#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "shared/CommLog.h"
#include "shared/CommUtils.h"

#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

const QString CommFeedback::kFeedbackUrlKey = QStringLiteral("CommFeedbackURL");

void CommFeedback::addLogFile(const QString& path)
{
    // Repeats are found by comparing the path text, so one file given under two spellings is
    // listed twice.
    if (path.isEmpty() || !QFileInfo(path).isFile() || m_logFiles.contains(path))
        return;
    m_logFiles << path;
}

QString CommFeedback::feedbackAddress() const
{
    const std::optional<QVariant> value = platform::UserDefaults::standard()->object(kFeedbackUrlKey);
    // A value of another type counts as not set. Trimming comes before the strict parse, which
    // would reject stray spaces.
    const QString stored = value && value->typeId() == QMetaType::QString ? value->toString().trimmed() : QString();
    QUrl url(stored, QUrl::StrictMode);
    if (stored.isEmpty() || !url.isValid())
        return QStringLiteral("");
    // Returned before the mail text is built, so a web address never carries the log paths.
    if (CommUtils::isWebAddress(url))
        return url.toString(QUrl::FullyEncoded);
    if (url.scheme().toLower() != QLatin1String("mailto"))
        return QStringLiteral("");

    QString body = QStringLiteral("Please describe what happened:\n\n\n");
    if (!m_logFiles.isEmpty()) {
        body += QStringLiteral("Log files to attach:\n");
        for (const QString& file : m_logFiles)
            body += file + QLatin1Char('\n');
    }
    // Starts from the address's own query, so an item such as cc in the setting is kept beside the
    // subject and body.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("subject"),
                       QStringLiteral("Reelwright %1 feedback").arg(platform::BundleInfo::shortVersionString()));
    query.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool CommFeedback::submit()
{
    const QString address = feedbackAddress();
    if (address.isEmpty()) {
        CommLog::W(QStringLiteral("Feedback: no feedback address is set"));
        return false;
    }
    return CommUtils::OpenURL(address);
}
