#pragma once
// The editor's form as one snapshot, and the checks that turn it into a new
// task or refuse it with the alert the user sees and the log line. The
// editor reads the form on the main thread and runs makeScheduleTask on its
// creation queue.
//
// Thread-safe: pure functions over the snapshot and the tasks handed in
// (whose fields take the schedule's lock).

#include "schedule/ScheduleTask.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <vector>

struct ScheduleTaskForm {
    QString name;
    QDateTime start;
    QDateTime stop;
    bool stopAtTime = true; // else after the length below
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    bool daily = false;
    QList<int> weekdays; // the ticked weekday boxes' numbers, Sunday (0) first
    bool repeat = false;
    bool repeatByCount = false; // else until stopped by hand
    int repeatCount = 0;
    qint32 action = ScheduleActionType::FullScreen;
    QRectF area; // the area chosen for action 1
    bool shutdown = false;
};

// A refused creation: why, the detail of the alert under its heading
// ("Schedule:TaskNotCreated"), and the error log line.
struct ScheduleTaskRefusal {
    QString reason;
    QString logLine;
};

struct ScheduleTaskCreation {
    ScheduleTaskRef task; // the new task when every check passed
    ScheduleTaskRefusal refusal;
};

// Runs the checks in order; the first that fails refuses the task. `existing`
// are the tasks already scheduled: a new task whose time span intersects one
// of theirs is refused.
ScheduleTaskCreation makeScheduleTask(const ScheduleTaskForm& form, const QDateTime& now,
                                    const std::vector<ScheduleTaskRef>& existing);

// Whether two tasks would record at the same time: their spans of `Duration`
// seconds from each start intersect. A daily task's spans are its listed
// weekdays at its time of day, taken around the other task's span (or over
// the coming week for two daily tasks).
bool scheduleTasksOverlap(const ScheduleTask& a, const ScheduleTask& b, const QDateTime& now);
