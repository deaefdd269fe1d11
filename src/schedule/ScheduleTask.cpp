/*
 * Holds one scheduled recording: its fields, its saved form, its display texts and the date
 * arithmetic for daily starts. Accessors go through two helpers that take the schedule's lock for
 * a single read or write, so code that must see several fields agree holds that lock itself, as
 * the runner does. Saving builds a keyed map and loading checks the type of what it reads,
 * replacing unusable values with neutral ones. The weekday helpers use 0 for Sunday to 6 for
 * Saturday, and the next-start search combines them with the zone-aware date functions.
 */
#include "schedule/ScheduleTask.h"

#include "platform/Archive.h"
#include "platform/TypedValue.h"
#include "schedule/ScheduleTaskList.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/ToolString.h"

#include <QTimeZone>
#include <QVariantList>
#include <cmath>
#include <limits>

namespace {

// Written into each saved task and compared on loading. Changing this text, or one of the keys
// below, means that tasks saved earlier are rejected or lose that field.
const QString kClassName = QStringLiteral("ScheduleTask");
const QString kTaskNameKey = QStringLiteral("taskName");
const QString kStartKey = QStringLiteral("taskStartTime");
const QString kStopKey = QStringLiteral("taskStopTime");
const QString kStatusKey = QStringLiteral("taskStatus");
const QString kActionKey = QStringLiteral("actionType");
const QString kRegionKey = QStringLiteral("customRegion");
const QString kDurationKey = QStringLiteral("duration");
const QString kDailyKey = QStringLiteral("dailyTask");
const QString kShutdownKey = QStringLiteral("shutdown");
const QString kRepeatKey = QStringLiteral("repeatEnable");
const QString kRepeatByHandKey = QStringLiteral("repeatStopByManually");
const QString kRepeatTotalKey = QStringLiteral("repeatTotalCount");
const QString kRepeatLoopedKey = QStringLiteral("repeatLoopedCount");
const QString kStopByTaskKey = QStringLiteral("stopRecordingByScheduleTask");
const QString kWeeksOnKey = QStringLiteral("weeksOn");

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// Anything that does not count as a number reads as 0, so a damaged entry does not stop the task
// from loading.
qint64 integer(const QVariant& value)
{
    return platform::TypedValue::isNumber(value) ? value.toLongLong() : 0;
}

qint32 integer32(const QVariant& value)
{
    const qint64 number = integer(value);
    // Out of range gives 0 instead of a wrapped number: 2147483648 would otherwise turn into a
    // negative count.
    if (number > std::numeric_limits<qint32>::max() || number < std::numeric_limits<qint32>::min())
        return 0;
    return static_cast<qint32>(number);
}

bool flag(const QVariant& value)
{
    // Compared as a double, so a fraction such as 0.5 still counts as set; converting to an
    // integer first would lose it.
    return platform::TypedValue::isNumber(value) && value.toDouble() != 0.0;
}

QDateTime date(const QVariant& value)
{
    // Checking the stored type first keeps QVariant from converting a text into a date on its own.
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

// The weekday number a listed text stands for, or nothing for a text that is
// not one of 0 to 6.
std::optional<int> weekdayNumber(const QString& listed)
{
    bool ok = false;
    const int number = listed.trimmed().toInt(&ok);
    // The range check lets callers use the number directly as an index into the seven weekday
    // names. " 3 " gives 3, while "7" and "Mon" give nothing.
    if (!ok || number < 0 || number > 6)
        return std::nullopt;
    return number;
}

// The same instant seen in the zone (or local time) of `reference`.
QDateTime inZoneOf(const QDateTime& reference, const QDateTime& instant)
{
    // These cases match the ones in atDayInZoneOf(), so a time of day is taken out and put back in
    // the same zone.
    if (reference.timeSpec() == Qt::TimeZone)
        return instant.toTimeZone(reference.timeZone());
    if (reference.timeSpec() == Qt::UTC)
        return instant.toUTC();
    return instant.toLocalTime();
}

// The time of day of `time` in the zone of `reference`, to the second.
QTime timeOfDayInZoneOf(const QDateTime& reference, const QDateTime& time)
{
    const QTime exact = inZoneOf(reference, time).time();
    // Dropping the milliseconds puts daily starts on a full second: 14:30:15.700 becomes 14:30:15.
    return QTime(exact.hour(), exact.minute(), exact.second());
}

// A date-time on `day` at `timeOfDay` in the zone (or local time) of `reference`.
QDateTime atDayInZoneOf(const QDateTime& reference, const QDate& day, const QTime& timeOfDay)
{
    const bool inZone = reference.timeSpec() == Qt::TimeZone;
    if (reference.timeSpec() == Qt::UTC)
        return QDateTime(day, timeOfDay, Qt::UTC);
    const QDateTime result = inZone ? QDateTime(day, timeOfDay, reference.timeZone())
                                    : QDateTime(day, timeOfDay, Qt::LocalTime);
    // An invalid result from a valid day and a valid time means the clocks skip that time; only
    // that case goes on below.
    if (result.isValid() || !day.isValid() || !timeOfDay.isValid())
        return result;
    // A time of day that the clocks skip on the day they go forward: read it
    // with the offset from before the change (02:30 becomes 03:30).
    const QTimeZone zone = inZone ? reference.timeZone() : QTimeZone::systemTimeZone();
    // The wall clock time is first treated as UTC so that plain arithmetic works on it. With an
    // offset of +1 hour the day before, 02:30 less 3600 seconds is 01:30 UTC, which the zone, now
    // at +2, shows as 03:30.
    const QDateTime wallClock(day, timeOfDay, Qt::UTC);
    const QDateTime instant = wallClock.addSecs(-zone.offsetFromUtc(wallClock.addDays(-1)));
    return inZone ? instant.toTimeZone(zone) : instant.toLocalTime();
}

} // namespace

// --- Fields -----------------------------------------------------------------------

// Every field is read and written under the schedule's lock.
template <typename T>
T ScheduleTask::guarded(const T& member) const
{
    // The parameter is a reference, so the field is first read here, under the lock, and the copy
    // is made before the guard goes. The lock has to stay re-entrant: startCurrentTaskRecording()
    // holds it while fileForTask() takes it again.
    const auto guard = ScheduleTaskList::lock();
    return member;
}

// Changes the field in memory only; saving the list is a separate step, as in
// ScheduleRunner::endRun().
template <typename T>
void ScheduleTask::assign(T& member, const T& value)
{
    const auto guard = ScheduleTaskList::lock();
    member = value;
}

QString ScheduleTask::TaskName() const { return guarded(m_taskName); }
void ScheduleTask::setTaskName(const QString& value) { assign(m_taskName, value); }

QDateTime ScheduleTask::StartAtTime() const { return guarded(m_startAtTime); }
void ScheduleTask::setStartAtTime(const QDateTime& value) { assign(m_startAtTime, value); }

QDateTime ScheduleTask::StopAtTime() const { return guarded(m_stopAtTime); }
void ScheduleTask::setStopAtTime(const QDateTime& value) { assign(m_stopAtTime, value); }

// In seconds: the runner compares it with the elapsed seconds of the recording and stops once they
// reach it.
qint64 ScheduleTask::Duration() const { return guarded(m_duration); }
void ScheduleTask::setDuration(qint64 value) { assign(m_duration, value); }

qint32 ScheduleTask::ActionType() const { return guarded(m_actionType); }
void ScheduleTask::setActionType(qint32 value) { assign(m_actionType, value); }

QRectF ScheduleTask::CustomRegion() const { return guarded(m_customRegion); }
void ScheduleTask::setCustomRegion(const QRectF& value) { assign(m_customRegion, value); }

bool ScheduleTask::IsDailyTask() const { return guarded(m_isDailyTask); }
void ScheduleTask::setIsDailyTask(bool value) { assign(m_isDailyTask, value); }

QStringList ScheduleTask::WeeksOn() const { return guarded(m_weeksOn); }
void ScheduleTask::setWeeksOn(const QStringList& value) { assign(m_weeksOn, value); }

qint64 ScheduleTask::Status() const { return guarded(m_status); }
void ScheduleTask::setStatus(qint64 value) { assign(m_status, value); }

bool ScheduleTask::ShutdownAfterRecording() const { return guarded(m_shutdownAfterRecording); }
void ScheduleTask::setShutdownAfterRecording(bool value) { assign(m_shutdownAfterRecording, value); }

bool ScheduleTask::RepeatEnabled() const { return guarded(m_repeatEnabled); }
void ScheduleTask::setRepeatEnabled(bool value) { assign(m_repeatEnabled, value); }

// When set, the total count is ignored and a repeating run goes on until it is stopped.
bool ScheduleTask::RepeatStopByManually() const { return guarded(m_repeatStopByManually); }
void ScheduleTask::setRepeatStopByManually(bool value) { assign(m_repeatStopByManually, value); }

qint32 ScheduleTask::RepeatTotalCount() const { return guarded(m_repeatTotalCount); }
void ScheduleTask::setRepeatTotalCount(qint32 value) { assign(m_repeatTotalCount, value); }

// Counts the recordings started in the current run and also numbers the files, so 0 gives "T.mp4"
// and 1 gives "T(1).mp4". A daily task goes back to 0 when its run ends.
qint32 ScheduleTask::RepeatLoopedCount() const { return guarded(m_repeatLoopedCount); }
void ScheduleTask::setRepeatLoopedCount(qint32 value) { assign(m_repeatLoopedCount, value); }

bool ScheduleTask::StopRecordingByScheduleTask() const { return guarded(m_stopRecordingByScheduleTask); }
void ScheduleTask::setStopRecordingByScheduleTask(bool value) { assign(m_stopRecordingByScheduleTask, value); }

// Set when a one-off task's run ends; a daily task is put back to false, because it waits for its
// next day.
bool ScheduleTask::completed() const { return guarded(m_completed); }
void ScheduleTask::setCompleted(bool value) { assign(m_completed, value); }

bool ScheduleTask::isRuning() const { return guarded(m_isRuning); }
void ScheduleTask::setIsRuning(bool value) { assign(m_isRuning, value); }

// --- Archive ------------------------------------------------------------------------

QVariantMap ScheduleTask::encodeWithCoder() const
{
    // Held for the whole method, so the map shows the fields as they were at one moment. Whether
    // the task is completed or running, and its pending start request, are not written.
    const auto guard = ScheduleTaskList::lock();
    QVariantMap coder = platform::Archive::object(kClassName);
    // A null name and invalid dates are left out; on loading, the missing key gives the same null
    // or invalid value back.
    if (!m_taskName.isNull())
        coder.insert(kTaskNameKey, m_taskName);
    if (m_startAtTime.isValid())
        coder.insert(kStartKey, m_startAtTime);
    if (m_stopAtTime.isValid())
        coder.insert(kStopKey, m_stopAtTime);
    coder.insert(kStatusKey, static_cast<qint32>(m_status));
    coder.insert(kActionKey, m_actionType);
    coder.insert(kRegionKey, m_customRegion);
    // Stored as a floating-point number, which is exact for whole seconds up to 2^53.
    coder.insert(kDurationKey, static_cast<double>(m_duration));
    coder.insert(kDailyKey, m_isDailyTask);
    coder.insert(kShutdownKey, m_shutdownAfterRecording);
    coder.insert(kRepeatKey, m_repeatEnabled);
    coder.insert(kRepeatByHandKey, m_repeatStopByManually);
    coder.insert(kRepeatTotalKey, m_repeatTotalCount);
    coder.insert(kRepeatLoopedKey, m_repeatLoopedCount);
    coder.insert(kStopByTaskKey, m_stopRecordingByScheduleTask);
    QVariantList weekdays;
    for (const QString& weekday : m_weeksOn)
        weekdays.append(weekday);
    coder.insert(kWeeksOnKey, weekdays);
    return coder;
}

// Returns null for a map of another class, so callers must check the result. No lock is taken,
// since no other thread can reach the new task before it is returned.
std::shared_ptr<ScheduleTask> ScheduleTask::initWithCoder(const QVariantMap& coder)
{
    if (!platform::Archive::isObject(coder, kClassName))
        return nullptr;
    auto task = std::make_shared<ScheduleTask>();
    const QVariant name = coder.value(kTaskNameKey);
    task->m_taskName = name.typeId() == QMetaType::QString ? name.toString() : QString();
    task->m_startAtTime = date(coder.value(kStartKey));
    task->m_stopAtTime = date(coder.value(kStopKey));
    // Negative numbers become 0, but unknown positive ones are kept; getStatusString() shows those
    // as waiting.
    task->m_status = std::max<qint64>(0, integer32(coder.value(kStatusKey)));
    task->m_actionType = integer32(coder.value(kActionKey));
    const QVariant region = coder.value(kRegionKey);
    task->m_customRegion = region.typeId() == QMetaType::QRectF ? region.toRectF() : QRectF();
    const QVariant duration = coder.value(kDurationKey);
    if (platform::TypedValue::isNumber(duration)) {
        const double seconds = duration.toDouble();
        // Casting NaN, infinity or a number beyond the range of qint64 is undefined, so these
        // become 0; the limit lies just below 2^63. Fractions are cut off: 90.7 loads as 90.
        task->m_duration = std::isfinite(seconds) && std::fabs(seconds) < 9.2e18 ? static_cast<qint64>(seconds) : 0;
    }
    task->m_isDailyTask = flag(coder.value(kDailyKey));
    task->m_shutdownAfterRecording = flag(coder.value(kShutdownKey));
    task->m_repeatEnabled = flag(coder.value(kRepeatKey));
    task->m_repeatStopByManually = flag(coder.value(kRepeatByHandKey));
    task->m_repeatTotalCount = integer32(coder.value(kRepeatTotalKey));
    task->m_repeatLoopedCount = integer32(coder.value(kRepeatLoopedKey));
    task->m_stopRecordingByScheduleTask = flag(coder.value(kStopByTaskKey));
    // Texts are kept even when they are not a weekday number; weekdayNumber() passes over them on
    // use.
    for (const QVariant& weekday : coder.value(kWeeksOnKey).toList())
        if (weekday.typeId() == QMetaType::QString)
            task->m_weeksOn.append(weekday.toString());
    return task;
}

// --- Display texts ----------------------------------------------------------------

QString ScheduleTask::getStatusString() const
{
    switch (Status()) {
    case ScheduleTaskStatus::Running:
        return text("Schedule:SchedulerTaskStatusRunning");
    case ScheduleTaskStatus::Stopped:
        return text("Schedule:SchedulerTaskStatusStopped");
    default:
        return text("Schedule:SchedulerTaskStatusWaiting");
    }
}

QString ScheduleTask::getmStartTime() const
{
    // One copy serves both the check and the text, so a change from another thread cannot come in
    // between.
    const QDateTime start = StartAtTime();
    if (!start.isValid())
        return QStringLiteral("--");
    const QDateTime local = start.toLocalTime();
    // A daily task shows only its local time of day, because the stored date says nothing about
    // its next run.
    if (IsDailyTask())
        return ToolString::replaceString(text("Schedule:AtTimeEveryDay"), QStringLiteral("[#Time#]"),
                                         local.toString(QStringLiteral("HH:mm:ss")));
    return ToolString::stringFromDateWithLocalization(start);
}

QString ScheduleTask::getmDuration() const
{
    return ToolString::stringFromDuration(static_cast<double>(Duration()));
}

QString ScheduleTask::getmAction() const
{
    switch (ActionType()) {
    case ScheduleActionType::FullScreen:
        return text("Schedule:RecordFullScreen");
    case ScheduleActionType::CustomArea: {
        // Width and height come from one copy, so they belong to the same area. Fractions are cut
        // off: 640.8 by 480.5 shows as 640x480.
        const QRectF area = CustomRegion();
        return QStringLiteral("%1 (%2x%3)")
            .arg(text("Schedule:RecordCustomArea"))
            .arg(static_cast<int>(area.width()))
            .arg(static_cast<int>(area.height()));
    }
    case ScheduleActionType::WebCam:
        return text("Comm:WebCamera");
    default:
        return QString();
    }
}

QString ScheduleTask::getmShutdown() const
{
    return text(ShutdownAfterRecording() ? "Button:Yes" : "Button:No");
}

QString ScheduleTask::getmDaily() const
{
    return text(IsDailyTask() ? "Button:Yes" : "Button:No");
}

QString ScheduleTask::getWeekOnDesc() const
{
    if (!IsDailyTask())
        return QString();
    // getAllWeeks() returns seven names in either case, so an index from 0 to 6 is in range.
    const QStringList names = getAllWeeks();
    QStringList listed;
    // Names follow the stored order, and unusable entries are skipped: with the English names,
    // "1", "9", "3" gives "Monday, Wednesday".
    for (const QString& weekday : WeeksOn())
        if (const auto number = weekdayNumber(weekday))
            listed.append(names.at(*number));
    return listed.join(QStringLiteral(", "));
}

QString ScheduleTask::description() const
{
    // Each getter locks on its own, so the lines may come from slightly different moments if the
    // task changes meanwhile.
    QStringList lines{
        QStringLiteral("##################"),
        QStringLiteral("   Task name : %1").arg(TaskName()),
        QStringLiteral("   Status    : %1").arg(getStatusString()),
        QStringLiteral("   Start time: %1").arg(getmStartTime()),
        QStringLiteral("   Duration  : %1").arg(getmDuration()),
        QStringLiteral("   Action    : %1").arg(getmAction()),
        QStringLiteral("   Shutdown  : %1").arg(getmShutdown()),
        QStringLiteral("   Daily task: %1").arg(getmDaily()),
    };
    if (RepeatEnabled()) {
        lines.append(QStringLiteral("   Repeat enabled: YES"));
        lines.append(RepeatStopByManually()
                         ? QStringLiteral("   Repeat stop type: ByManually")
                         : QStringLiteral("   Repeat stop type: ByCount, [%1]").arg(RepeatTotalCount()));
    }
    return lines.join(QLatin1Char('\n'));
}

// --- Class-level helpers ------------------------------------------------------------

QString ScheduleTask::getDefaultScheduleTask()
{
    // Reads the counter without raising it: with a count of 4 the name gets number 5, and asking
    // again gives the same name until the count changes.
    return ToolString::replaceString(text("Schedule:DefaultTaskName"), QStringLiteral("[#Number#]"),
                                     QString::number(AppSettings::scheduleTaskCount() + 1));
}

QStringList ScheduleTask::getAllWeeks()
{
    const QString names = text("Schedule:Weeks");
    const QStringList parts = names.split(QLatin1Char(','));
    // A translation is used only if it splits into exactly seven parts, since callers index the
    // list by weekday. Otherwise the English names serve, Sunday first to match number 0.
    if (!names.isEmpty() && parts.size() == 7)
        return parts;
    return {QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
            QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
            QStringLiteral("Saturday")};
}

int ScheduleTask::getCurrentWeekday(const QDateTime& now)
{
    // The remainder turns Sunday's 7 into 0 and leaves Monday to Saturday at 1 to 6. An invalid
    // date also gives 0.
    return now.date().dayOfWeek() % 7; // Qt counts Monday 1 to Sunday 7
}

bool ScheduleTask::isWeekInArray(const QStringList& weekdays, const QDateTime& now)
{
    return isWeekInArray(weekdays, getCurrentWeekday(now));
}

bool ScheduleTask::isWeekInArray(const QStringList& weekdays, int weekday)
{
    for (const QString& listed : weekdays)
        if (weekdayNumber(listed) == weekday)
            return true;
    return false;
}

QDateTime ScheduleTask::getDateTimeFromTimeUseCurrentDate(const QDateTime& time, const QDateTime& now)
{
    // The result may lie before `now`: at 10:00, a time of 09:00 gives 09:00 of the same day.
    // getDateFromDailyTime() is the one that looks ahead.
    return atDayInZoneOf(now, now.date(), timeOfDayInZoneOf(now, time));
}

// Finds the next start at or after `now` on a listed weekday, reading the time of day in the zone
// of `now`. The date part of `time` does not limit the result.
std::optional<QDateTime> ScheduleTask::getDateFromDailyTime(const QDateTime& time, const QStringList& weekdays,
                                                             const QDateTime& now)
{
    if (!time.isValid() || !now.isValid())
        return std::nullopt;
    const QTime timeOfDay = timeOfDayInZoneOf(now, time);
    const QDateTime today = atDayInZoneOf(now, now.date(), timeOfDay);
    const int weekday = getCurrentWeekday(now);
    // A start exactly at `now` still counts as today, but 09:00:00 has passed once it is
    // 09:00:00.400.
    if (isWeekInArray(weekdays, weekday) && today >= now)
        return today;
    // The first listed weekday after today; today itself comes round again last.
    for (int days = 1; days <= 7; ++days) {
        // The remainder carries the count past Saturday: from Friday, 5, three days on is 8 % 7 =
        // 1, Monday. If only Wednesday is listed and today's time has passed, day 7 finds the next
        // Wednesday.
        if (!isWeekInArray(weekdays, (weekday + days) % 7))
            continue;
        // Adding days to the date and then setting the time keeps the same wall clock time across
        // a clock change, which adding 24 hours would not.
        return atDayInZoneOf(now, now.date().addDays(days), timeOfDay);
    }
    // Reached when the list is empty or holds no usable weekday: such a task has no next start.
    return std::nullopt;
}
