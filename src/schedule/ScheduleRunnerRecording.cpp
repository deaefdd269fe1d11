// The schedule runner's side of the record flow: starting a task's recording,
// stopping it at the task's length, and ending the task's run.
#include "schedule/ScheduleRunner.h"

#include "schedule/ScheduleRunnerDelegate.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/ToolScreen.h"
#include "shared/ToolString.h"

#include <QDir>
#include <QTimer>

namespace {

// The task's name as a file name in the recording folder: a name that would
// leave the folder ("/", ".", "..") or holds control characters cannot
// become one as it stands.
QString fileBaseName(const QString& taskName)
{
    QString name = taskName;
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Task");
    return name;
}

} // namespace

QString ScheduleRunner::fileForTask(const ScheduleTaskRef& task) const
{
    const auto guard = ScheduleTaskList::lock();
    const qint32 looped = task->m_repeatLoopedCount;
    QString name = fileBaseName(task->m_taskName);
    if (looped > 0)
        name += QStringLiteral("(%1)").arg(looped);
    const QString path = QDir(AppSettings::RecordFolderPath()).filePath(name + QStringLiteral(".mp4"));
    return ToolString::renameFromFilePath(path, looped);
}

bool ScheduleRunner::startCurrentTaskRecording()
{
    const ScheduleTaskRef task = m_tasks.CurrentRunningTask();
    if (!task)
        return false;
    qint32 action = 0;
    QRectF region;
    QUrl fileURL;
    {
        const auto guard = ScheduleTaskList::lock();
        // Only the start the runner asked for: a minimise by hand, or a
        // dispatcher run twice, starts nothing.
        if (m_tasks.CurrentRunningTask() != task || task->m_isRuning || !task->m_startRequestedAt.isValid())
            return false;
        task->m_startRequestedAt = QDateTime();
        action = task->m_actionType;
        region = task->m_customRegion;
        fileURL = QUrl::fromLocalFile(fileForTask(task));
        task->m_isRuning = true;
        task->m_status = ScheduleTaskStatus::Running;
    }

    AppSettings::setCurrentScreenInfo(std::nullopt);
    if (action == ScheduleActionType::WebCam) {
        m_delegate->openCameraRecordWindow();
        startCameraRecording(task, fileURL, m_clock.now());
        return true;
    }

    // Full display and area both record the first display, where the area was chosen.
    const auto first = ToolScreen::getFirstScreen();
    if (first)
        AppSettings::setCurrentScreenInfo(ToolScreen::getScreenInfoWithScreen(first));
    bool isFullScreen = false;
    QRectF area = region;
    if (action == ScheduleActionType::FullScreen) {
        area = first ? QRectF(QPointF(0, 0), first->frame.size()) : QRectF();
        isFullScreen = true;
    }
    if (!m_delegate->startScheduleTaskRegionRecord(fileURL, area)) {
        startDidFail(task);
        return false;
    }
    {
        const auto guard = ScheduleTaskList::lock();
        if (task->m_repeatEnabled)
            ++task->m_repeatLoopedCount;
    }
    m_delegate->showRecordPanel(area.adjusted(-2, -2, 2, 2), isFullScreen);
    return true;
}

void ScheduleRunner::startCameraRecording(const ScheduleTaskRef& task, const QUrl& fileURL,
                                          const QDateTime& waitingSince)
{
    {
        const auto guard = ScheduleTaskList::lock();
        // Stopped by hand, or the webcam window closed: the wait ends with the run.
        if (m_tasks.CurrentRunningTask() != task || !task->m_isRuning)
            return;
    }
    if (!m_delegate->isCameraWindowVisible()) {
        if (waitingSince.msecsTo(m_clock.now()) >= kCameraWindowWaitMs) {
            CommLog::E(QStringLiteral("The webcam window did not open for schedule task \"%1\".").arg(task->TaskName()));
            m_delegate->closeCameraWindow();
            startDidFail(task);
            return;
        }
        QTimer::singleShot(kCameraWindowPollMs, m_mainContext.get(),
                           [this, task, fileURL, waitingSince] { startCameraRecording(task, fileURL, waitingSince); });
        return;
    }
    if (!m_delegate->startScheduleTaskCameraRecord(fileURL)) {
        startDidFail(task);
        return;
    }
    const auto guard = ScheduleTaskList::lock();
    if (task->m_repeatEnabled)
        ++task->m_repeatLoopedCount;
}

void ScheduleRunner::startDidFail(const ScheduleTaskRef& task)
{
    const QString name = task->TaskName();
    CommLog::E(QStringLiteral("Schedule task \"%1\" could not start its recording.").arg(name));
    endRun(task, RunEnd::StartFailed);
    m_delegate->showScheduleTaskError(
        ToolString::replaceString(Lang::LangWithKeys(QStringLiteral("Schedule:TaskStartFailed")),
                                  QStringLiteral("[#TaskName#]"), name));
}

void ScheduleRunner::recordingStateDidChange(double recordDuration, RecordingState recordState)
{
    const ScheduleTaskRef task = m_tasks.CurrentRunningTask();
    if (!task)
        return;
    {
        const auto guard = ScheduleTaskList::lock();
        // Only the task's own recording, while it records or is paused.
        const bool recording = recordState == RecordingState::Recording || recordState == RecordingState::Paused;
        if (!task->m_isRuning || !recording || recordDuration < static_cast<double>(task->m_duration))
            return;
    }
    m_delegate->stopRecord();
}

ScheduledFileMarks ScheduleRunner::recordingDidFinish(bool convertedAfterwards)
{
    ScheduledFileMarks marks;
    const ScheduleTaskRef task = m_tasks.CurrentRunningTask();
    bool ended = false;
    {
        const auto guard = ScheduleTaskList::lock();
        // A current task that is not running did not make this file (the
        // user's own recording it waited for).
        if (task && task->m_isRuning) {
            marks.isScheduleTask = true;
            if (!task->m_repeatEnabled) {
                marks.shutdownAfter = task->m_shutdownAfterRecording;
                ended = true;
            } else {
                // Stays current: the next pass starts the next recording, or
                // ends the run once the count is reached.
                task->m_isRuning = false;
                const bool countReached =
                    !task->m_repeatStopByManually && task->m_repeatLoopedCount >= task->m_repeatTotalCount;
                marks.shutdownAfter = countReached && task->m_shutdownAfterRecording;
            }
        }
    }
    if (ended)
        endRun(task, RunEnd::Finished);
    else if (!task || !marks.isScheduleTask)
        m_delegate->setRecordbarButtonEnable(true);
    if (m_isStopTaskByManual) {
        m_isStopTaskByManual = false;
        marks.isScheduleTask = true;
    }
    if (marks.shutdownAfter && !convertedAfterwards)
        m_delegate->shutdown();
    return marks;
}

ScheduleTaskRef ScheduleRunner::taskInItsRun()
{
    const auto guard = ScheduleTaskList::lock();
    const ScheduleTaskRef task = m_tasks.CurrentRunningTask();
    // A task that came due during the user's own recording waits as current
    // without having begun: the user's stop or window is not its end.
    if (!task || !(task->m_isRuning || task->m_startRequestedAt.isValid() || task->m_repeatLoopedCount > 0))
        return nullptr;
    return task;
}

void ScheduleRunner::cameraWindowDidEndRecording()
{
    const ScheduleTaskRef task = taskInItsRun();
    if (!task)
        return;
    if (!task->completed())
        endRun(task, RunEnd::CameraWindowClosed);
    m_tasks.setCurrentRunningTask(nullptr);
}

void ScheduleRunner::checkScheduleTaskWhenStopRecordByManually()
{
    const ScheduleTaskRef task = taskInItsRun();
    if (!task)
        return;
    m_isStopTaskByManual = true;
    endRun(task, RunEnd::StoppedByHand);
}

bool ScheduleRunner::hasUnfinishedCurrentTask()
{
    const ScheduleTaskRef task = m_tasks.CurrentRunningTask();
    return task && !task->completed();
}

void ScheduleRunner::endRun(const ScheduleTaskRef& task, RunEnd how)
{
    bool isWebcam = false;
    {
        const auto guard = ScheduleTaskList::lock();
        task->m_isRuning = false;
        task->m_startRequestedAt = QDateTime();
        isWebcam = task->m_actionType == ScheduleActionType::WebCam;
        if (task->m_isDailyTask) {
            // Waits for its next day, when it records its whole count again.
            task->m_completed = false;
            task->m_repeatLoopedCount = 0;
            const bool stopped = how == RunEnd::CameraWindowClosed || how == RunEnd::StartFailed;
            task->m_status = stopped ? ScheduleTaskStatus::Stopped : ScheduleTaskStatus::Waiting;
        } else {
            task->m_completed = true;
            task->m_status = ScheduleTaskStatus::Stopped;
            m_tasks.removeTask(task);
        }
        if (m_tasks.CurrentRunningTask() == task)
            m_tasks.setCurrentRunningTask(nullptr);
        m_tasks.SaveTask();
    }

    switch (how) {
    case RunEnd::Finished:
        if (isWebcam)
            m_delegate->closeCameraWindow();
        m_delegate->setRecordbarButtonEnable(true);
        break;
    case RunEnd::CountReached: {
        // On the runner thread: the window work goes to the main queue.
        const bool recording = m_delegate->isRecording();
        onMain([this, isWebcam, recording] {
            if (isWebcam)
                m_delegate->closeCameraWindow();
            if (!recording) {
                m_delegate->setRecordbarButtonEnable(true);
                m_delegate->bringMainWindowToFront();
            }
        });
        break;
    }
    case RunEnd::StoppedByHand:
    case RunEnd::StartFailed:
        m_delegate->setRecordbarButtonEnable(true);
        break;
    case RunEnd::CameraWindowClosed:
        break;
    }
}
