// The recordings a crash left behind, at launch: entries already listed
// (listed as soon as their recording began) wait as processing while they
// are recovered and are then completed with their real length; recovered
// recordings the list does not hold are added; a recording that held nothing
// leaves the list. The user is told once which recordings were recovered.

#include "app/MainWindow.h"

#include "app/RecordListModel.h"
#include "app/ShellAlerts.h"
#include "app/ShellText.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"

#include <algorithm>
#include <cmath>

namespace {

qint32 wholeSeconds(double seconds)
{
    return seconds > 0 && std::isfinite(seconds) ? static_cast<qint32>(seconds) : 0;
}

} // namespace

void MainWindow::recoverUnfinishedRecordings()
{
    QStringList listed;
    for (const auto& entry : m_listModel->entries())
        listed << entry->getFileName();
    QPointer<MainWindow> self(this);
    m_launchRecovery = std::make_unique<LaunchRecovery>(LaunchRecovery::Hooks{
        [self](const QStringList& paths) {
            if (self)
                self->markRecoveringEntries(paths);
        },
        [self](const LaunchRecovery::Results& results) {
            if (self)
                self->listRecoveredRecordings(results);
        }});
    m_launchRecovery->start(LaunchRecovery::foldersToSearch(AppSettings::RecordFolderPath(), listed));
}

bool MainWindow::isRecoveringRecordings() const
{
    return m_launchRecovery && m_launchRecovery->isRunning();
}

void MainWindow::markRecoveringEntries(const QStringList& paths)
{
    QHash<QString, std::shared_ptr<RecordedVideoInfo>> byKey;
    for (const auto& entry : m_listModel->entries())
        byKey.insert(LaunchRecovery::fileKey(entry->getFileName()), entry);
    for (const QString& path : paths) {
        const auto entry = byKey.value(LaunchRecovery::fileKey(path));
        if (!entry)
            continue;
        // Not deleted or removed while the recovery writes the file.
        entry->setIsShowProgressValue(false);
        entry->setIsProcessing(true);
        m_recoveringEntries.insert(path, entry);
    }
    reloadTable();
}

void MainWindow::listRecoveredRecordings(const LaunchRecovery::Results& results)
{
    std::vector<std::shared_ptr<RecordedVideoInfo>> added;
    std::vector<std::shared_ptr<RecordedVideoInfo>> gone;
    for (const RecordingRecovery::Recovered& result : results) {
        const QString path = result.recording.path;
        const auto entry = m_recoveringEntries.take(path);
        if (entry)
            entry->setIsProcessing(false);
        const qint32 seconds = wholeSeconds(result.recording.seconds);
        if (result.recording.outcome == platform::RecoveryResult::Outcome::NothingRecorded) {
            if (entry)
                gone.push_back(entry);
        } else if (!result.recording.isPlayable()) {
            // Left as it is: it plays up to its last complete fragment.
        } else if (entry) {
            entry->updateFileName(path, seconds);
        } else if (result.changedAnything()) {
            if (auto created = RecordedVideoInfo::initWithFileName(path, seconds))
                added.push_back(std::move(created));
        }
    }
    for (const auto& entry : m_recoveringEntries)
        entry->setIsProcessing(false);
    m_recoveringEntries.clear();

    // Oldest first, so that the newest ends at the top.
    std::stable_sort(added.begin(), added.end(),
                     [](const auto& a, const auto& b) { return a->createDate() < b->createDate(); });
    for (const auto& entry : added)
        insertEntryAtTop(entry);
    if (!gone.empty()) {
        m_listModel->removeEntries(gone);
        updateEmptyState();
        tableViewSelectionDidChange();
    }
    if (!results.empty())
        saveRecordedList();
    reloadTable();

    const QStringList recovered = LaunchRecovery::recoveredRecordings(results);
    const QStringList notRecovered = LaunchRecovery::notRecoveredRecordings(results);
    CommLog::I(QStringLiteral("recovery at launch done: %1 recordings recovered, %2 not")
                   .arg(recovered.size())
                   .arg(notRecovered.size()));
    if (recovered.isEmpty() && notRecovered.isEmpty())
        return;
    // A quit that came meanwhile has hidden the window: nobody to tell.
    if (!isVisible())
        return;
    // One message: what was recovered, then what was left as it was.
    QStringList detail;
    if (!recovered.isEmpty())
        detail << LaunchRecovery::recoveredText(recovered);
    if (!notRecovered.isEmpty())
        detail << LaunchRecovery::notRecoveredText(notRecovered);
    ShellAlerts::ask(this,
                     langText(recovered.isEmpty() ? "Record:RecordingsNotRecovered" : "Record:RecordingsRecovered"),
                     detail.join(QStringLiteral("\n\n")), {langText("Button:OK")},
                     notRecovered.isEmpty() ? ShellAlerts::Style::Informational : ShellAlerts::Style::Warning);
}
