#pragma once
// The schedule editor's questions to the main window. Main thread only.

class ScheduleWindowController;

class ScheduleTaskDelegate {
public:
    virtual ~ScheduleTaskDelegate() = default;
    // True when the coordinator has a usable camera; the editor then offers the webcam action.
    virtual bool scheduleTaskCanUseCamera(ScheduleWindowController* controller) = 0;
    // The editor's window closed.
    virtual void scheduleTaskDidClose(ScheduleWindowController* controller) = 0;
};
