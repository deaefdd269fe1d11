#include "schedule/ScheduleTaskCreation.h"

#include "shared/Lang.h"
#include "shared/ToolString.h"

#include <algorithm>

namespace {

struct Span {
    QDateTime start;
    QDateTime end;
};

constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kWeekSeconds = 8 * kDaySeconds; // a week and a day: every weekday comes round

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

ScheduleTaskCreation refuse(const QString& reason, const QString& logLine)
{
    return {nullptr, {reason, logLine}};
}

// A daily task's pickers show times of day only (the dates they keep are
// those of the hour the editor was opened): its length is the time from its
// start to its stop, past midnight when the stop comes earlier in the day.
qint64 dailyLength(const QTime& start, const QTime& stop)
{
    const qint64 length = start.secsTo(stop);
    return length < 0 ? length + kDaySeconds : length;
}

// The instant as seen in now's zone, so that days are counted in it.
QDateTime asSeenFrom(const QDateTime& now, const QDateTime& instant)
{
    return now.addMSecs(now.msecsTo(instant));
}

// The task's spans that reach into [from, to).
std::vector<Span> spansIn(const ScheduleTask& task, const QDateTime& from, const QDateTime& to, const QDateTime& now)
{
    const QDateTime start = task.StartAtTime();
    const qint64 duration = std::max<qint64>(task.Duration(), 0);
    if (!start.isValid())
        return {};
    if (!task.IsDailyTask())
        return {{start, start.addSecs(duration)}};
    std::vector<Span> spans;
    const QStringList weekdays = task.WeeksOn();
    QDateTime cursor = asSeenFrom(now, from).addSecs(-duration);
    while (true) {
        const auto next = ScheduleTask::getDateFromDailyTime(start, weekdays, cursor);
        if (!next || *next >= to)
            break;
        spans.push_back({*next, next->addSecs(duration)});
        cursor = next->addSecs(1);
    }
    return spans;
}

bool intersect(const std::vector<Span>& a, const std::vector<Span>& b)
{
    for (const Span& x : a)
        for (const Span& y : b)
            if (x.start < y.end && y.start < x.end)
                return true;
    return false;
}

} // namespace

bool scheduleTasksOverlap(const ScheduleTask& a, const ScheduleTask& b, const QDateTime& now)
{
    // The window: a one-off task's own span, else the coming week.
    QDateTime from = now;
    QDateTime to = now.addSecs(kWeekSeconds);
    for (const ScheduleTask* task : {&a, &b}) {
        if (!task->IsDailyTask() && task->StartAtTime().isValid()) {
            from = task->StartAtTime();
            to = from.addSecs(std::max<qint64>(task->Duration(), 0));
            break;
        }
    }
    return intersect(spansIn(a, from, to, now), spansIn(b, from, to, now));
}

ScheduleTaskCreation makeScheduleTask(const ScheduleTaskForm& form, const QDateTime& now,
                                    const std::vector<ScheduleTaskRef>& existing)
{
    // 1. A name, usable as a file name in the recording folder.
    const QString name = ToolString::trim(form.name);
    if (name.isEmpty())
        return refuse(text("Schedule:EnterTaskName"),
                      QStringLiteral("create task failed. reason : task name is nil."));
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return refuse(text("Schedule:TaskNameInvalid"),
                      QStringLiteral("create task failed. reason : task name cannot name a file."));

    // 2. A one-off task starts in the future; a daily one on some weekday.
    if (!form.daily && !(now.msecsTo(form.start) > 0))
        return refuse(text("Schedule:StartTimeError"),
                      QStringLiteral("create task failed. reason : task start time is error"));
    if (form.daily && form.weekdays.isEmpty())
        return refuse(text("Schedule:WeekdaysError"),
                      QStringLiteral("create task failed. reason : a daily task has no weekday"));

    // 3. A length of at least one second.
    qint64 length = 0;
    QDateTime stop;
    if (form.stopAtTime) {
        length = form.daily ? dailyLength(form.start.time(), form.stop.time()) : form.start.secsTo(form.stop);
        stop = form.daily ? form.start.addSecs(length) : form.stop;
        if (length < 1)
            return refuse(text("Schedule:StopTimeError"),
                          QStringLiteral("create task failed. reason : task end time is error"));
    } else {
        length = qint64(form.hours) * 3600 + qint64(form.minutes) * 60 + form.seconds;
        if (length < 1)
            return refuse(text("Schedule:DurationError"),
                          QStringLiteral("create task failed. reason : task duration is error"));
        stop = form.start.addSecs(length);
    }

    auto task = std::make_shared<ScheduleTask>();
    task->setTaskName(name);
    task->setStartAtTime(form.start);
    task->setStopAtTime(stop);
    task->setDuration(length);
    task->setIsDailyTask(form.daily);
    QStringList weekdays;
    for (int weekday : form.weekdays)
        weekdays.append(QString::number(weekday));
    task->setWeeksOn(weekdays);
    task->setStatus(ScheduleTaskStatus::Waiting);
    task->setRepeatEnabled(form.repeat);
    if (form.repeat) {
        task->setRepeatStopByManually(!form.repeatByCount);
        if (form.repeatByCount)
            task->setRepeatTotalCount(form.repeatCount);
    }
    task->setActionType(form.action);
    if (form.action == ScheduleActionType::CustomArea)
        task->setCustomRegion(form.area);
    task->setShutdownAfterRecording(form.shutdown);

    // 4. No two tasks record at the same time.
    for (const ScheduleTaskRef& other : existing)
        if (other && scheduleTasksOverlap(*task, *other, now))
            return refuse(text("Schedule:SchedulerTaskOverlappedError"),
                          QStringLiteral("create task failed. reason : two scheduled tasks interval is too short."));

    // 5. An area to record.
    if (form.action == ScheduleActionType::CustomArea && form.area.width() == 0 && form.area.height() == 0)
        return refuse(text("Schedule:AreaIsEmpty"),
                      QStringLiteral("create task failed. reason : tasl customized recording area can not be 0"));

    return {task, {}};
}
