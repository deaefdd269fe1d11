#pragma once
// ScheduleTask: one scheduled recording. When it starts, when it stops (a stop
// time or a length), what it records (the whole first display, a fixed area
// or the webcam), once or daily on chosen weekdays, whether it repeats its
// recording and whether the computer sleeps afterwards; with its archive
// (one element of "ScheduleTasks"), its display texts for the editor's table
// and the log, the weekday helpers and the next start of a daily task.
//
// Dates are instants; calendar days, weekdays and times of day are taken in
// the zone of the `now` handed in (the local zone for the system clock), so a
// daily task keeps its time of day across daylight-saving changes.
//
// Thread-safe: tasks are shared between the runner thread, the editor's
// creation queue and the main thread. Every field access takes the schedule's
// one lock (ScheduleTaskList::lock()); compound changes hold that lock around
// them.

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace ScheduleTaskStatus {
constexpr qint64 Waiting = 0;
constexpr qint64 Running = 1;
constexpr qint64 Stopped = 2;
} // namespace ScheduleTaskStatus

namespace ScheduleActionType {
constexpr qint32 FullScreen = 0; // the whole first display
constexpr qint32 CustomArea = 1; // CustomRegion, on the first display
constexpr qint32 WebCam = 2;
} // namespace ScheduleActionType

class ScheduleTask {
public:
    // All fields zero, false or nothing.
    ScheduleTask() = default;
    ScheduleTask(const ScheduleTask&) = delete;
    ScheduleTask& operator=(const ScheduleTask&) = delete;

    // --- Fields (archived) ---------------------------------------------------
    QString TaskName() const;
    void setTaskName(const QString& name);
    // For a daily task only the time of day counts; the runner replaces the
    // start by the next one on every pass.
    QDateTime StartAtTime() const;
    void setStartAtTime(const QDateTime& start);
    // As entered; only the editor reads it back.
    QDateTime StopAtTime() const;
    void setStopAtTime(const QDateTime& stop);
    // Recording length in whole seconds.
    qint64 Duration() const;
    void setDuration(qint64 seconds);
    qint32 ActionType() const;
    void setActionType(qint32 action);
    // The area of action 1 in points local to the first display; zero otherwise.
    QRectF CustomRegion() const;
    void setCustomRegion(const QRectF& region);
    bool IsDailyTask() const;
    void setIsDailyTask(bool daily);
    // Weekday numbers as "%d" texts, 0 = Sunday to 6 = Saturday.
    QStringList WeeksOn() const;
    void setWeeksOn(const QStringList& weekdays);
    qint64 Status() const;
    void setStatus(qint64 status);
    bool ShutdownAfterRecording() const;
    void setShutdownAfterRecording(bool sleep);
    bool RepeatEnabled() const;
    void setRepeatEnabled(bool repeat);
    bool RepeatStopByManually() const;
    void setRepeatStopByManually(bool byHand);
    qint32 RepeatTotalCount() const;
    void setRepeatTotalCount(qint32 count);
    // Recordings started so far in the current run of a repeating task.
    qint32 RepeatLoopedCount() const;
    void setRepeatLoopedCount(qint32 count);
    // Carried through the archive; nothing sets or reads it.
    bool StopRecordingByScheduleTask() const;
    void setStopRecordingByScheduleTask(bool value);

    // --- Fields (not archived) ------------------------------------------------
    // The task's run is over.
    bool completed() const;
    void setCompleted(bool completed);
    // A recording of this task is under way.
    bool isRuning() const;
    void setIsRuning(bool running);

    // --- Archive ------------------------------------------------------------------
    // A "ScheduleTask" archive object with the fifteen coder keys.
    QVariantMap encodeWithCoder() const;
    // Nothing when the map is not a "ScheduleTask" object. A missing key reads
    // as zero, false or nothing; a negative status reads as 0; the stored
    // length is truncated to whole seconds.
    static std::shared_ptr<ScheduleTask> initWithCoder(const QVariantMap& coder);

    // --- Display texts (the editor's columns) ----------------------------------
    QString getStatusString() const;
    // "--" without a start; a daily task's time of day in "Schedule:AtTimeEveryDay";
    // otherwise the date as the list of recordings writes it, in the chosen
    // language ("Dec 24, 2026 19:05:53", "24.12.2026 19:05:53").
    QString getmStartTime() const;
    QString getmDuration() const;
    QString getmAction() const;
    QString getmShutdown() const;
    QString getmDaily() const;
    // The listed weekdays' names joined by ", "; empty for a task that is not daily.
    QString getWeekOnDesc() const;
    // The log's multi-line description.
    QString description() const;

    // --- Class-level helpers --------------------------------------------------------
    // "Task %d" in the chosen language ("Schedule:DefaultTaskName") with the
    // number the next task has: people count from 1, so it is one more than
    // the number of tasks created so far ("ScheduleTaskCount").
    static QString getDefaultScheduleTask();
    // The seven weekday names, Sunday first, from "Schedule:Weeks"; the English
    // names when that text is missing or does not split into seven.
    static QStringList getAllWeeks();
    // 0 (Sunday) to 6 (Saturday) of now's calendar day, in now's zone.
    static int getCurrentWeekday(const QDateTime& now);
    // Whether a listed number equals now's weekday, or the given weekday.
    static bool isWeekInArray(const QStringList& weekdays, const QDateTime& now);
    static bool isWeekInArray(const QStringList& weekdays, int weekday);
    // Today (now's calendar day) at the time of day of `time`.
    static QDateTime getDateTimeFromTimeUseCurrentDate(const QDateTime& time, const QDateTime& now);
    // The next start of a daily task at the time of day of `time` on one of the
    // listed weekdays: today when that time is now or later, else the first
    // listed day after today (a week later when today is the only one).
    // Calendar days, so the time of day holds across daylight-saving changes.
    // Nothing when no weekday from 0 to 6 is listed.
    static std::optional<QDateTime> getDateFromDailyTime(const QDateTime& time, const QStringList& weekdays,
                                                          const QDateTime& now);

private:
    friend class ScheduleRunner; // the runner's own bookkeeping below

    template <typename T>
    T guarded(const T& member) const;
    template <typename T>
    static void assign(T& member, const T& value);

    QString m_taskName;
    QDateTime m_startAtTime;
    QDateTime m_stopAtTime;
    qint64 m_duration = 0;
    qint32 m_actionType = 0;
    QRectF m_customRegion;
    bool m_isDailyTask = false;
    QStringList m_weeksOn;
    qint64 m_status = 0;
    bool m_shutdownAfterRecording = false;
    bool m_repeatEnabled = false;
    bool m_repeatStopByManually = false;
    qint32 m_repeatTotalCount = 0;
    qint32 m_repeatLoopedCount = 0;
    bool m_stopRecordingByScheduleTask = false;
    bool m_completed = false;
    bool m_isRuning = false;

    // Runner bookkeeping, guarded by the same lock: an earlier pass of this
    // process saw the start ahead (so a start that fell between two passes is
    // still due), and when the runner asked the record flow to start it (so a
    // slow main thread cannot be asked twice).
    bool m_seenAhead = false;
    QDateTime m_startRequestedAt;
};

using ScheduleTaskRef = std::shared_ptr<ScheduleTask>;
