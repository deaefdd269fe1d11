#pragma once
// The schedule runner: one thread for the life of the main window that makes
// a pass over the tasks every second. A pass keeps the current task going,
// drops one-off tasks whose time has passed, finds the closest start, shows a
// count-down or the current task's name in the main window's schedule label,
// and starts a task when its start is less than a second away.
//
// A task's recording goes through the main window's record flow (the
// delegate): the runner asks it to start, its dispatcher comes back with
// startCurrentTaskRecording(), which names the file after the task
// ("T.mp4", then "T(1).mp4" ...) and starts the coordinator. The record flow
// reports the recording state, the finished file, the webcam window's end and
// every stop by hand to the operations below, which stop the recording at the
// task's length and end the task's run.
//
// Threading: the runner thread runs the passes (runPass, executeScheduleTask).
// Every other operation is main thread only. Delegate calls that the runner
// thread makes are handed to the main queue, except isRecording(). The runner
// is made and destroyed on the main thread; the destructor stops the thread.

#include "schedule/ScheduleClock.h"
#include "shared/RecordingState.h"
#include "schedule/ScheduleTaskList.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ScheduleRunnerDelegate;

// What the finished file's list entry gets from the schedule.
struct ScheduledFileMarks {
    bool isScheduleTask = false; // made by a task, or stopped by hand while one ran: never opened
    bool shutdownAfter = false;  // sleep when the file's work (a conversion) is done
    bool operator==(const ScheduledFileMarks&) const = default;
};

class ScheduleRunner {
public:
    // A start that falls between two passes is still made when it passed less
    // than this ago and an earlier pass saw it ahead.
    static constexpr qint64 kMissedStartGraceMs = 2000;
    // A start asked of the record flow is not asked again for this long.
    static constexpr qint64 kStartRequestTimeoutMs = 30000;
    // How long a webcam task waits for the webcam window (by the schedule's clock).
    static constexpr qint64 kCameraWindowWaitMs = 30000;
    static constexpr int kCameraWindowPollMs = 500;

    ScheduleRunner(ScheduleRunnerDelegate* delegate, ScheduleTaskList& tasks = ScheduleTaskList::shared(),
                   const ScheduleClock& clock = ScheduleClock::system());
    ~ScheduleRunner();
    ScheduleRunner(const ScheduleRunner&) = delete;
    ScheduleRunner& operator=(const ScheduleRunner&) = delete;

    // --- The schedule thread ------------------------------------------------------
    // Starts the thread (checkScheduleTask): a pass, then a one-second sleep,
    // until stop(). Once; later calls do nothing.
    void checkScheduleTask();
    // Ends the thread and waits for it.
    void stop();
    // One pass over the tasks, on the calling thread.
    void runPass();
    // What to do with the current task in this pass.
    void executeScheduleTask();

    // --- Record flow, main thread -----------------------------------------------
    // The dispatcher's schedule branch: starts the recording of the current
    // task when the runner asked for it. False when nothing was started.
    bool startCurrentTaskRecording();
    // Each "UpdateRecordingState": stops the recording once its elapsed
    // seconds reach the current task's length.
    void recordingStateDidChange(double recordDuration, RecordingState recordState);
    // The coordinator finished a file (also one that ended with an error).
    // Ends or continues the current task's run and tells how to mark the
    // entry. With `convertedAfterwards` false, a sleep that is due is asked
    // for at once (shutdown); otherwise the conversion asks for it.
    ScheduledFileMarks recordingDidFinish(bool convertedAfterwards);
    // The webcam window closed, or its own stop button stopped the recording:
    // the end of the current task's run, once that run has begun.
    void cameraWindowDidEndRecording();
    // Every stop by hand (menu-bar item, recording panel) calls this first:
    // a task whose run has begun counts as stopped by hand. A task waiting
    // for the user's own recording to end is left waiting.
    void checkScheduleTaskWhenStopRecordByManually();
    // A task is current and its run is not over (the main window then stays
    // minimised after a file is finished).
    bool hasUnfinishedCurrentTask();

private:
    enum class RunEnd { Finished, CountReached, CameraWindowClosed, StoppedByHand, StartFailed };

    // The current task once its run has begun: recording, its start asked of
    // the record flow, or between the recordings of a repeating run.
    ScheduleTaskRef taskInItsRun();
    // Shows a title in the schedule label (on the main queue).
    void postTitle(const QString& title, bool isShow);
    // Runs `work` on the main thread: at once there, else queued.
    void onMain(std::function<void()> work);
    // Ends the current task's run: a daily task waits for its next start, a
    // one-off task leaves the list; both stop being current.
    void endRun(const ScheduleTaskRef& task, RunEnd how);
    // Waits (polling on the main thread) for the webcam window, then starts.
    void startCameraRecording(const ScheduleTaskRef& task, const QUrl& fileURL, const QDateTime& waitingSince);
    void startDidFail(const ScheduleTaskRef& task);
    QString fileForTask(const ScheduleTaskRef& task) const;

    ScheduleRunnerDelegate* const m_delegate;
    ScheduleTaskList& m_tasks;
    const ScheduleClock& m_clock;

    // Lives on the main thread: work queued on it is dropped once the runner is gone.
    std::unique_ptr<QObject> m_mainContext;
    // The user stopped a scheduled recording by hand (main thread only).
    bool m_isStopTaskByManual = false;

    std::mutex m_threadMutex; // guards m_stopping and m_thread
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
