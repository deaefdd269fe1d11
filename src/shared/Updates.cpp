/*
 * Runs the update check on a background queue and keeps its answer for later reading. A call
 * passes the busy and answered flags under the lock, fetches without it, stores the outcome under
 * it again and then hands the result to the main queue. Since answered is never cleared, the
 * stored result is written at most once per process, so values read one by one through the
 * accessors after an answer belong together.
 */
#include "shared/Updates.h"

#include "platform/DispatchQueue.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards everything below.
QMutex stateMutex;
bool busy = false;
bool answered = false;
CommUpdateResult found; // the last answered run's result

void deliver(const Updates::Handler& handler, const CommUpdateResult& result)
{
    if (handler)
        platform::MainQueue::async([handler, result] { handler(result); });
}

} // namespace

void Updates::startCheckUpdates(Handler handler)
{
    // Leaves the flags alone, so a debug answer does not use up the process's one real check.
    if (AppSettings::appDebug()) {
        deliver(handler, CommUpdateResult{});
        return;
    }
    {
        QMutexLocker lock(&stateMutex);
        // The handler of a call turned away here is dropped without being called.
        if (busy || answered)
            return;
        busy = true;
    }
    const QString feed = CommUpdate::feedUrl();
    const qint64 ownAppID = AppSettings::AppID();
    platform::GlobalQueue::async([feed, ownAppID, handler = std::move(handler)] {
        const CommUpdateResult result = CommUpdate::checkFeed(feed, ownAppID);
        if (!result.error.isEmpty())
            CommLog::W(QStringLiteral("Update check: %1").arg(result.error));
        {
            // The state is updated before the handler is queued, so the handler can already read
            // the accessors or, after a failure, start another run. A failed run clears only the
            // busy flag.
            QMutexLocker lock(&stateMutex);
            busy = false;
            if (result.status != CommUpdateResult::Status::Failed) {
                answered = true;
                found = result;
            }
        }
        deliver(handler, result);
    });
}

bool Updates::foundNewVersion()
{
    QMutexLocker lock(&stateMutex);
    return found.status == CommUpdateResult::Status::UpdateAvailable;
}

QString Updates::ChangeLog()
{
    QMutexLocker lock(&stateMutex);
    return found.changeLog;
}

QString Updates::DownloadURL()
{
    QMutexLocker lock(&stateMutex);
    return found.downloadURL;
}

QString Updates::UpdateSize()
{
    QMutexLocker lock(&stateMutex);
    return found.updateSize;
}

QString Updates::UpdateVersion()
{
    QMutexLocker lock(&stateMutex);
    return found.version;
}

qint64 Updates::updateAppID()
{
    QMutexLocker lock(&stateMutex);
    // The stored id is passed on only for an available update; otherwise callers get 0.
    return found.status == CommUpdateResult::Status::UpdateAvailable ? found.appID : 0;
}
