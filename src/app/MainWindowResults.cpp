// The coordinator's reports: a file enters the list as soon as it is being
// written, shows its writing and merging progress, and is filled in when it
// is finished; then it is opened or queued for the automatic conversion.

#include "app/MainWindow.h"

#include "app/ListEntryConversion.h"
#include "app/RecordErrorTexts.h"
#include "app/RecordListModel.h"
#include "platform/DispatchQueue.h"
#include "recording/RecordManager.h"
#include "region/RegionRecordPanel.h"
#include "schedule/ScheduleRunner.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/controls/ShowUI.h"

#include <QFileInfo>
#include <cmath>

namespace {

qint32 wholeSeconds(double seconds)
{
    return seconds > 0 && std::isfinite(seconds) ? static_cast<qint32>(seconds) : 0;
}

} // namespace

// --- Reports, handed to the main queue in the order they arrive ---------------------------

void MainWindow::RecorderManagerUpdateRecordingStatus(RecordManager*, const QString& recordFilePath, qint64 status,
                                                      const QVariantMap& recordInfo)
{
    QMetaObject::invokeMethod(
        this, [this, recordFilePath, status, recordInfo] { handleRecordingStatus(recordFilePath, status, recordInfo); },
        Qt::QueuedConnection);
}

void MainWindow::RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl& url, double duration,
                                                                bool isOpenFileAfterFinishRecord,
                                                                const platform::Error* error)
{
    mKVC.setBoolValue(false, MainWindowKVC::boolDidLoadPrepareRecordAnimationKey());
    const bool failed = error != nullptr;
    const platform::Error failure = error ? *error : platform::Error{};
    QMetaObject::invokeMethod(
        this,
        [this, url, duration, isOpenFileAfterFinishRecord, failed, failure] {
            mRecordRect = QRectF();
            handleFinishedRecording(url, duration, isOpenFileAfterFinishRecord, failed ? &failure : nullptr);
        },
        Qt::QueuedConnection);
}

void MainWindow::RecorderManagerUpdateAudioLevel(RecordManager*, float level)
{
    platform::NotificationCenter::defaultCenter().postNotification(kUpdateAudioInputLevelNotification, QVariant(),
                                                                   QVariantMap{{kAudioInputLevelKey, level}});
}

void MainWindow::RecorderManagerSystemSoundLost(RecordManager*, const platform::Error& error)
{
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            const RecordErrorText text = recordingWarningText(error);
            ShowUI::showErrorMessage(text.detail, text.heading, this);
        },
        Qt::QueuedConnection);
}

bool MainWindow::RecorderManagerRecordFileIsNeedSave()
{
    return !(mKVC.isCameraRecord() && !m_cameraWindowExists.load());
}

// --- On the main queue ----------------------------------------------------------------------------

void MainWindow::handleRecordingStatus(const QString& path, qint64 status, const QVariantMap& info)
{
    auto entry = getRecordVideoInfoWithRecordFilePath(path);
    if (!entry) {
        entry = RecordedVideoInfo::initWithFileName(path, 0);
        if (!entry) {
            CommLog::E(QStringLiteral("Create 'RecordedVideoInfo' obj failed.%1").arg(path));
            return;
        }
        insertEntryAtTop(entry);
        // Listed at once, so that a recording whose finish never comes (a
        // crash) is still in the list at the next launch.
        saveRecordedList();
    }
    const RecorderStatus kind = recorderStatus(status);
    if (kind == RecorderStatus::MergeDone) {
        entry->setIsRecording(false);
        entry->setIsProcessing(true);
        entry->setIsShowProgressValue(false);
        entry->setProgressValue(1.0f);
    } else if (kind == RecorderStatus::Finishing) {
        entry->setIsRecording(false);
        entry->setIsProcessing(true);
        entry->setIsShowProgressValue(true);
        entry->updateFileName(path, wholeSeconds(mRecordManager ? mRecordManager->currentRecordSeconds() : 0.0));
        const QString key = QString::fromLatin1(kExportProgressValueKey);
        if (info.contains(key))
            entry->setProgressValue(info.value(key).toFloat());
    }
    reloadTable();
}

void MainWindow::handleFinishedRecording(const QUrl& url, double duration, bool openAfterFinish,
                                         const platform::Error* error)
{
    const QString path = url.toLocalFile();
    auto entry = getRecordVideoInfoWithRecordFilePath(path);
    bool isNew = false;
    if (entry) {
        entry->updateFileName(path, wholeSeconds(duration));
    } else if ((entry = RecordedVideoInfo::initWithFileName(path, wholeSeconds(duration)))) {
        isNew = true;
    }
    const bool isMp4 = AppSettings::getRecordFileCodec().compare(QStringLiteral("mp4"), Qt::CaseInsensitive) == 0;
    const bool convert = !error && !isMp4 && entry;

    // The part written before a writer error while the recording goes on in
    // a new file: a scheduled task's run is not over (its length still stops
    // the recording).
    const RecordingState state = mRecordManager->currentRecordingState();
    const bool recordingGoesOn = error && error->domain == QLatin1String(kRecordManagerErrorDomain)
                                 && error->code == RecordManagerErrorCode::WriterFailed
                                 && (state == RecordingState::Recording || state == RecordingState::Paused);
    // Whether a scheduled task made the file (or the user stopped one by
    // hand) and whether the computer sleeps when its work is done: the runner
    // asks for a sleep due now, the conversion for one due after it. Without
    // a task whose run goes on, the record bar is enabled again.
    // A recording that ended by itself takes its panel along.
    if (!recordingGoesOn)
        recordingDidEndCloseRecordPanel();
    const ScheduledFileMarks scheduled =
        recordingGoesOn ? ScheduledFileMarks{m_scheduleRunner->hasUnfinishedCurrentTask(), false}
                        : m_scheduleRunner->recordingDidFinish(convert);

    if (entry) {
        entry->setIsRecording(false);
        entry->setIsProcessing(false);
        entry->setIsScheduleTask(scheduled.isScheduleTask);
        entry->setIsShutDownAfterProgressing(scheduled.shutdownAfter);
    } else if (!error) {
        CommLog::E(QStringLiteral("the finished recording is missing: %1").arg(path));
    }

    if (error) {
        // What was written so far stays listed and playable; the user learns
        // why the recording ended.
        const RecordErrorText text = recordFinishErrorText(*error, entry != nullptr);
        ShowUI::showErrorMessage(text.detail, text.heading, this);
    } else if (isMp4) {
        if (openAfterFinish)
            DesktopOpen::openFinishedFile(url.toLocalFile(), this);
    } else if (entry) {
        entry->setConvertFormat(AppSettings::getRecordFileCodec());
        m_convertQueue->enqueue(std::make_shared<ListEntryConversion>(entry));
    }

    if (entry) {
        if (isNew)
            insertEntryAtTop(entry);
        else
            QTimer::singleShot(0, this, [this] { reloadTable(); });
        saveRecordedList();
    }
    reloadTable();

    // A recording that goes on, or a scheduled task whose run goes on, keeps the window minimised.
    if (isMinimized() && !recordingGoesOn && !m_scheduleRunner->hasUnfinishedCurrentTask())
        showAndActivate();
}

// --- Automatic conversion -----------------------------------------------------------------------

void MainWindow::removeFromConvertQueue(const std::shared_ptr<RecordedVideoInfo>& entry)
{
    for (const auto& queued : m_convertQueue->items())
        if (const auto* conversion = dynamic_cast<const ListEntryConversion*>(queued.get());
            conversion && conversion->entry() == entry)
            m_convertQueue->remove(queued.get());
}
