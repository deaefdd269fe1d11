#pragma once
// Where the shell meets subsystems that are built beside it (scheduled
// recording, sharing, preferences). Each seam is one small
// function with the behaviour the shell needs until that subsystem is wired
// in here; the shell itself calls only these.
//
// Main thread only.

#include "shared/RecordedVideoInfo.h"

#include <QString>
#include <memory>
#include <vector>

class MainWindow;

namespace ShellSeams {

using Entries = std::vector<std::shared_ptr<RecordedVideoInfo>>;

// --- Sharing ----------------------------------------------------------------------
// Uploads the entries to the last upload target.
void uploadEntries(MainWindow& window, const Entries& entries);
// The launch steps of the uploaders (their log file, the video site's support).
void initialiseUploaders();

// --- Scheduled recording ------------------------------------------------------------
// Starts the schedule runner for the life of the process.
void startScheduleRunner(MainWindow& window);
// A recording-state tick: stops a running task whose duration is reached.
void scheduledTaskDurationReached(MainWindow& window, double recordedSeconds);
// The bookkeeping when a file is finished: whether it belongs to a task and
// whether the machine sleeps afterwards. Without a running task the record
// bar is enabled again and both are false.
struct ScheduledFinish {
    bool isScheduleTask = false;
    bool sleepAfter = false;
    bool taskStillRunning = false;
};
ScheduledFinish scheduledTaskFinished(MainWindow& window);
// The user stopped a recording by hand (menu-bar item, hot key, panel).
void checkScheduleTaskWhenStopRecordByManually(MainWindow& window);
// A webcam recording of a task ended from the webcam window.
void endRunningScheduledTask();
// The dispatcher with no record mode set: starts a running task's recording.
void startScheduledRecording(MainWindow& window);

// --- Preferences ----------------------------------------------------------------------
// Opens the preferences sheet on a tab (0 general, 1 recording).
void openPreferencesWindow(MainWindow& window, int tabIndex);

} // namespace ShellSeams
