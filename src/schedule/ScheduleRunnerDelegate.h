#pragma once
// What the schedule runner asks of the main window: its record flow, the
// recording coordinator behind it, the schedule label, the record bar, the
// webcam window and the sleep after scheduled work. The main window
// implements it; tests implement it with a fake that records the calls, or
// over a real RecordManager.
//
// Threading: isRecording() is called on the runner thread (the coordinator
// answers it from atomics). Every other method is called on the main thread:
// the runner hands its own calls to the main queue. No method is called while
// the schedule's lock is held, so an implementation may call back into the
// runner.

#include <QRectF>
#include <QString>
#include <QUrl>

class ScheduleRunnerDelegate {
public:
    virtual ~ScheduleRunnerDelegate() = default;

    // The schedule label: the text (empty for none), shown or hidden.
    virtual void setScheduleTaskTitle(const QString& title, bool isShow) = 0;

    // True while another recording keeps the coordinator busy: the user's
    // start under way (from the ready-to-record sheet on), a recording
    // running or paused, or its file still being finished. A task that comes
    // due meanwhile waits. Runner thread.
    virtual bool isRecording() = 0;

    // The record flow: minimise the main window first when the setting asks
    // for it, then run the record dispatcher; or run the dispatcher at once.
    // The dispatcher's schedule branch (neither a region nor a full-screen
    // record mode set, the coordinator neither recording nor paused) calls
    // ScheduleRunner::startCurrentTaskRecording().
    virtual void checkIsUserNeedMinimizeMainWindowBeforeRecording() = 0;
    virtual void recordDispatch() = 0;

    // The coordinator's scheduled starts into `fileURL` (opening the file
    // after the recording switched off); false when the start is refused.
    // `region` is in points of the first display.
    virtual bool startScheduleTaskRegionRecord(const QUrl& fileURL, const QRectF& region) = 0;
    virtual bool startScheduleTaskCameraRecord(const QUrl& fileURL) = 0;
    // Ends an existing recording panel and opens a new one around `rect`
    // (the recorded area grown by 2 points on each side).
    virtual void showRecordPanel(const QRectF& rect, bool isFullScreen) = 0;

    // _stopRecord: ends the panel, clears the record mode and stops the coordinator.
    virtual void stopRecord() = 0;
    // setRecordbarButtonEnable:
    virtual void setRecordbarButtonEnable(bool enable) = 0;
    virtual void bringMainWindowToFront() = 0;

    // The webcam window: open (or bring up), whether it exists and is
    // visible, and close.
    virtual void openCameraRecordWindow() = 0;
    virtual bool isCameraWindowVisible() = 0;
    virtual void closeCameraWindow() = 0;

    // A scheduled recording could not start; `message` is the user's text.
    virtual void showScheduleTaskError(const QString& message) = 0;

    // shutdown: 5 seconds later the sleep request, then the program quits.
    virtual void shutdown() = 0;
};
