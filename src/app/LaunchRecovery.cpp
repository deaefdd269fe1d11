/*
 * Looks for unfinished recordings, has them recovered, and sorts the results for telling the user.
 * start() passes the work from a pool thread to the main thread, back to the pool and to the main
 * thread again, where finish() reports. Each step on the main thread first checks that the object
 * still exists. The static functions keep no state: they choose the folders, pick recordings out
 * of the results and build the messages.
 */
#include "app/LaunchRecovery.h"

#include "app/ShellText.h"
#include "platform/DispatchQueue.h"
#include "shared/CommLog.h"
#include "shared/ToolString.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

// This object holds the only lasting reference to m_self, so weak copies expire when it is
// destroyed.
LaunchRecovery::LaunchRecovery(Hooks hooks)
    : m_hooks(std::move(hooks))
    , m_self(std::make_shared<LaunchRecovery*>(this))
{
}

LaunchRecovery::~LaunchRecovery() = default;

QString LaunchRecovery::fileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path then
    // serves as key, with symbolic links unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QStringList LaunchRecovery::foldersToSearch(const QString& recordingsFolder, const QStringList& listedFiles)
{
    QStringList candidates;
    if (!recordingsFolder.isEmpty())
        candidates << recordingsFolder;
    for (const QString& file : listedFiles)
        if (!file.isEmpty())
            candidates << QFileInfo(file).absolutePath();
    QStringList folders;
    QSet<QString> seen;
    for (const QString& folder : candidates) {
        if (!QFileInfo(folder).isDir())
            continue;
        // Searched once however it is spelled, under the spelling seen first.
        const QString key = fileKey(folder);
        if (!seen.contains(key)) {
            seen.insert(key);
            folders << QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        }
    }
    return folders;
}

QStringList LaunchRecovery::recoveredRecordings(const Results& results)
{
    QStringList recovered;
    // Both conditions are needed: a playable recording that was not changed is no news, and a
    // changed one that does not play is no success.
    for (const RecordingRecovery::Recovered& result : results)
        if (result.recording.isPlayable() && result.changedAnything())
            recovered << result.recording.path;
    return recovered;
}

namespace {

// A sentence of the language file, then the recordings' file names, one a line.
QString namingText(const char* key, const QStringList& recordings)
{
    QStringList names;
    for (const QString& path : recordings)
        names << QFileInfo(path).fileName();
    // Line breaks are filled in before the file names, so a name that happens to contain the
    // line-break marker is left alone.
    const QString text = ToolString::replaceString(langText(key), QStringLiteral("[#NewLine#]"), QStringLiteral("\n"));
    return ToolString::replaceString(text, QStringLiteral("[#Files#]"), names.join(QLatin1Char('\n')));
}

} // namespace

QString LaunchRecovery::recoveredText(const QStringList& recordings)
{
    return namingText("Record:RecordingsRecoveredDetail", recordings);
}

QStringList LaunchRecovery::notRecoveredRecordings(const Results& results)
{
    QStringList failed;
    for (const RecordingRecovery::Recovered& result : results)
        if (result.recording.outcome == platform::RecoveryResult::Outcome::Failed)
            failed << result.recording.path;
    return failed;
}

QString LaunchRecovery::notRecoveredText(const QStringList& recordings)
{
    return namingText("Record:RecordingsNotRecoveredDetail", recordings);
}

void LaunchRecovery::start(const QStringList& folders)
{
    // m_started is never reset, so a second call does nothing even after the first recovery has
    // ended.
    if (m_started)
        return;
    m_started = true;
    m_running = true;
    // The pool thread carries this weak reference instead of a plain pointer, and it is locked
    // only on the main thread, where the object also lives.
    const std::weak_ptr<LaunchRecovery*> self = m_self;
    // Back on the main thread: the hook runs while the object exists.
    auto onMain = [self](std::function<void(LaunchRecovery&)> step) {
        platform::MainQueue::async([self, step = std::move(step)] {
            if (const auto alive = self.lock())
                step(**alive);
        });
    };
    platform::GlobalQueue::async([folders, onMain] {
        RecordingRecovery::Found all;
        for (const QString& folder : folders) {
            const RecordingRecovery::Found found = RecordingRecovery::findInFolder(folder);
            all.recordings << found.recordings;
            all.tracks << found.tracks;
        }
        if (all.isEmpty()) {
            // Finding nothing also ends in finish(), so didRecover is called and isRunning() turns
            // false.
            onMain([](LaunchRecovery& recovery) { recovery.finish({}); });
            return;
        }
        CommLog::I(QStringLiteral("%1 recordings and %2 microphone tracks left unfinished or unmerged: recovering")
                       .arg(all.recordings.size())
                       .arg(all.tracks.size()));
        // The main thread learns what is about to change before it changes,
        // then the recovery itself runs on the pool again.
        onMain([all, onMain](LaunchRecovery& recovery) {
            if (recovery.m_hooks.willRecover)
                recovery.m_hooks.willRecover(all.recordings + all.tracks);
            // Queued only after willRecover has returned, which keeps the announcement ahead of
            // the first change. If the object is gone before this step runs, the step is skipped
            // and the recovery does not begin. Once queued, it works on its own copies and needs
            // the object only for the final report.
            platform::GlobalQueue::async([all, onMain] {
                Results results = RecordingRecovery::recover(all);
                onMain([results = std::move(results)](LaunchRecovery& recovery) { recovery.finish(results); });
            });
        });
    });
}

void LaunchRecovery::finish(const Results& results)
{
    // isRunning() is still true inside the hook. The hook must not destroy this object, because
    // m_running is written after it returns.
    if (m_hooks.didRecover)
        m_hooks.didRecover(results);
    m_running = false;
}
