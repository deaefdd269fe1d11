// The schedule task: its archive in "ScheduleTasks", its display texts and
// the next start of a daily task, in a zone with daylight saving.
#include "platform/Archive.h"
#include "schedule/ScheduleTask.h"
#include "schedule/ScheduleTaskList.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/UserDefaultHelpers.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Weekday numbers as the editor stores them.
QStringList weeks(std::initializer_list<int> numbers)
{
    QStringList listed;
    for (int n : numbers)
        listed.append(QString::number(n));
    return listed;
}

// Makes failed comparisons readable. For a time with a zone, Qt's ISO form carries the UTC offset
// as well, so the two 02:30s of the autumn night give different texts. An invalid time gives a
// fixed word instead of an empty string.
std::string text(const QDateTime& time)
{
    return time.isValid() ? time.toString(Qt::ISODate).toStdString() : "(none)";
}

// Reads the whole log file each time. If it cannot be opened the result is empty, so a contains()
// check fails instead of passing by accident.
QString logText()
{
    QFile file(CommLog::LogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Sets each field to a value that a missing key would not produce, except the manual stop, which
// is false. Then it writes the task through one list and reads it through another, so the values
// must pass through the stored archive.
TEST(ScheduleTaskArchive, EveryArchivedFieldComesBackAndTheRunFlagsDoNot)
{
    auto task = std::make_shared<ScheduleTask>();
    task->setTaskName(QStringLiteral("Lecture"));
    task->setStartAtTime(inBerlin(2026, 3, 2, 9, 30));
    task->setStopAtTime(inBerlin(2026, 3, 2, 10, 45));
    task->setDuration(4500);
    task->setStatus(ScheduleTaskStatus::Stopped);
    task->setActionType(ScheduleActionType::CustomArea);
    task->setCustomRegion(QRectF(10.5, 20, 640, 360));
    task->setIsDailyTask(true);
    task->setWeeksOn(weeks({1, 3, 5}));
    task->setShutdownAfterRecording(true);
    task->setRepeatEnabled(true);
    task->setRepeatStopByManually(false);
    task->setRepeatTotalCount(3);
    task->setRepeatLoopedCount(2);
    // This flag is archived, unlike the two set after it, although all three describe a run.
    task->setStopRecordingByScheduleTask(true);
    task->setCompleted(true);
    task->setIsRuning(true);

    ScheduleTaskList written({task});
    // The second list is a separate object, so it can get the task from the store alone.
    written.SaveTask();
    ScheduleTaskList read; // reads "ScheduleTasks" on first use
    const auto tasks = read.Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    const ScheduleTask& back = *tasks[0];
    EXPECT_EQ(back.TaskName(), QStringLiteral("Lecture"));
    EXPECT_EQ(back.StartAtTime(), inBerlin(2026, 3, 2, 9, 30));
    EXPECT_EQ(back.StopAtTime(), inBerlin(2026, 3, 2, 10, 45));
    EXPECT_EQ(back.Duration(), 4500);
    EXPECT_EQ(back.Status(), ScheduleTaskStatus::Stopped);
    EXPECT_EQ(back.ActionType(), ScheduleActionType::CustomArea);
    EXPECT_EQ(back.CustomRegion(), QRectF(10.5, 20, 640, 360));
    EXPECT_TRUE(back.IsDailyTask());
    EXPECT_EQ(back.WeeksOn(), weeks({1, 3, 5}));
    EXPECT_TRUE(back.ShutdownAfterRecording());
    EXPECT_TRUE(back.RepeatEnabled());
    EXPECT_FALSE(back.RepeatStopByManually());
    EXPECT_EQ(back.RepeatTotalCount(), 3);
    EXPECT_EQ(back.RepeatLoopedCount(), 2);
    EXPECT_TRUE(back.StopRecordingByScheduleTask());
    // Both flags were true when the task was saved: a task read back starts as neither completed
    // nor running, whatever state it was saved in.
    EXPECT_FALSE(back.completed());
    EXPECT_FALSE(back.isRuning());
}

TEST(ScheduleTaskArchive, StoredValuesAreReadAsThePartsOfATask)
{
    // Starts with nothing but the class name, so each key that is not inserted below tests how a
    // missing value is read.
    QVariantMap coder = platform::Archive::object(QStringLiteral("ScheduleTask"));
    coder.insert(QStringLiteral("taskName"), QStringLiteral("Odd"));
    // Not one of the known statuses; it must read as Waiting and not be kept as it is.
    coder.insert(QStringLiteral("taskStatus"), -1);
    // The fraction is cut off, not rounded: 59.9 gives 59 where rounding would give 60.
    coder.insert(QStringLiteral("duration"), 59.9);
    const auto task = ScheduleTask::initWithCoder(coder);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Status(), ScheduleTaskStatus::Waiting);
    EXPECT_EQ(task->Duration(), 59);
    // Missing keys read as zero, false or nothing.
    EXPECT_FALSE(task->StartAtTime().isValid());
    // An invalid start still needs a text for the table column.
    EXPECT_EQ(task->getmStartTime(), QStringLiteral("--"));
    EXPECT_EQ(task->ActionType(), 0);
    EXPECT_TRUE(task->CustomRegion().isNull());
    EXPECT_FALSE(task->IsDailyTask());
    EXPECT_TRUE(task->WeeksOn().isEmpty());
    EXPECT_EQ(task->RepeatTotalCount(), 0);

    // The class name is checked: an archive of another class gives a null task, not one full of
    // defaults.
    EXPECT_FALSE(ScheduleTask::initWithCoder(platform::Archive::object(QStringLiteral("ScreenInfo"))));
}

TEST(ScheduleTaskArchive, AnUnreadableStoredListGivesAnEmptyScheduleAndALogLine)
{
    // Goes round AppSettings to put bytes under the key that do not form an archive. The list
    // reads them when Tasks() is first called, so they must be stored before that.
    ZTUserDefaultSetValue_Object(QByteArray("not an archive"), QStringLiteral("ScheduleTasks"));
    ScheduleTaskList list;
    EXPECT_TRUE(list.Tasks().empty());
    EXPECT_TRUE(logText().contains(QStringLiteral("schedule task list cannot be read")));

    // A readable list with one foreign element keeps the tasks it can read.
    auto kept = std::make_shared<ScheduleTask>();
    kept->setTaskName(QStringLiteral("Kept"));
    // The readable task stands beside an object of another class. The foreign element is skipped
    // and logged by itself, which the different log text below tells apart from a list that fails
    // as a whole.
    AppSettings::setScheduleTasks({kept->encodeWithCoder(), platform::Archive::object(QStringLiteral("Other"))});
    ScheduleTaskList partly;
    const auto tasks = partly.Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->TaskName(), QStringLiteral("Kept"));
    EXPECT_TRUE(logText().contains(QStringLiteral("stored schedule task cannot be read")));
}

// The first isEmpty() counts as the read, so what is stored afterwards stays unseen by this list.
// A caller that changes the stored tasks directly cannot refresh an existing list with LoadTask().
TEST(ScheduleTaskArchive, TheListIsReadOnceAndAbsentTasksAreAnEmptyList)
{
    ScheduleTaskList list;
    EXPECT_TRUE(list.isEmpty());
    auto task = std::make_shared<ScheduleTask>();
    AppSettings::setScheduleTasks({task->encodeWithCoder()});
    list.LoadTask(); // already read: nothing changes
    EXPECT_TRUE(list.isEmpty());
}

// Walks one task through its states in order, so later checks build on earlier setters: the daily
// text at the end still uses the time 23:05:09 from the start set first.
TEST(ScheduleTaskTexts, TheColumnsOfTheEditorsTable)
{
    ScheduleTask task;
    task.setTaskName(QStringLiteral("Night"));
    // In the chosen language, as the list of recordings writes dates. The
    // last days of December lie in the next week-based year: the calendar
    // year is shown.
    task.setStartAtTime(QDateTime(QDate(2026, 12, 28), QTime(23, 5, 9)));
    EXPECT_EQ(task.getmStartTime(), QStringLiteral("Dec 28, 2026 23:05:09"));
    // The language is shared by the whole process, and the texts follow it at the time of the
    // call: the same task changes its date format without being touched. It goes back to English
    // because the checks after it expect English words.
    Lang::changeLangWithLang(QStringLiteral("German"));
    EXPECT_EQ(task.getmStartTime(), QStringLiteral("28.12.2026 23:05:09"));
    Lang::changeLangWithLang(QStringLiteral("English"));
    // 3725 s is 1 h (3600), 2 min (120) and 5 s, each part padded to two digits.
    task.setDuration(3725);
    EXPECT_EQ(task.getmDuration(), QStringLiteral("01:02:05"));
    EXPECT_EQ(task.getStatusString(), QStringLiteral("Waiting"));
    task.setStatus(ScheduleTaskStatus::Running);
    EXPECT_EQ(task.getStatusString(), QStringLiteral("Running"));
    task.setStatus(ScheduleTaskStatus::Stopped);
    EXPECT_EQ(task.getStatusString(), QStringLiteral("Stopped"));
    // A status without a text of its own falls back to the one for Waiting.
    task.setStatus(7);
    EXPECT_EQ(task.getStatusString(), QStringLiteral("Waiting"));

    EXPECT_EQ(task.getmAction(), QStringLiteral("Record full screen"));
    task.setActionType(ScheduleActionType::CustomArea);
    // The size is cut to whole numbers: 640.9 shows as 640, where rounding would give 641. The
    // corner at 4, 8 does not appear.
    task.setCustomRegion(QRectF(4, 8, 640.9, 360.2));
    EXPECT_EQ(task.getmAction(), QStringLiteral("Record area (640x360)"));
    task.setActionType(ScheduleActionType::WebCam);
    EXPECT_EQ(task.getmAction(), QStringLiteral("Webcam"));
    // Unlike an unknown status, an unknown action has no fallback and shows nothing.
    task.setActionType(9);
    EXPECT_TRUE(task.getmAction().isEmpty());

    EXPECT_EQ(task.getmShutdown(), QStringLiteral("No"));
    task.setShutdownAfterRecording(true);
    EXPECT_EQ(task.getmShutdown(), QStringLiteral("Yes"));

    // Set before the daily flag, to show that the flag and not the list decides whether weekdays
    // are described.
    task.setWeeksOn(weeks({1, 5}));
    EXPECT_EQ(task.getmDaily(), QStringLiteral("No"));
    EXPECT_TRUE(task.getWeekOnDesc().isEmpty()) << "a task that is not daily lists no weekdays";
    task.setIsDailyTask(true);
    EXPECT_EQ(task.getmDaily(), QStringLiteral("Yes"));
    // The numbers index a list of names that begins with Sunday at 0, so 1 and 5 are Monday and
    // Friday.
    EXPECT_EQ(task.getWeekOnDesc(), QStringLiteral("Monday, Friday"));
    // A daily task has no single date, so the column drops the day and keeps the time.
    EXPECT_EQ(task.getmStartTime(), QStringLiteral("Every day at 23:05:09"));
}

TEST(ScheduleTaskTexts, TheLogDescriptionNamesTheRepeat)
{
    ScheduleTask task;
    task.setTaskName(QStringLiteral("T"));
    task.setDuration(4);
    // Taken before the repeat is enabled, so the text must end with the daily line; the repeat
    // lines are added after it once RepeatEnabled is true.
    const QString plain = task.description();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("##################\n   Task name : T\n   Status    : Waiting\n")));
    EXPECT_TRUE(plain.endsWith(QStringLiteral("   Daily task: No")));
    task.setRepeatEnabled(true);
    task.setRepeatTotalCount(2);
    EXPECT_TRUE(task.description().endsWith(
        QStringLiteral("   Daily task: No\n   Repeat enabled: YES\n   Repeat stop type: ByCount, [2]")));
    // The count of 2 is still set, but a repeat stopped by hand prints no number.
    task.setRepeatStopByManually(true);
    EXPECT_TRUE(task.description().endsWith(QStringLiteral("   Repeat stop type: ByManually")));
}

// Counted from 1, as recordings are: the first task offered is "Task 1".
TEST(ScheduleTaskTexts, TheDefaultNameCountsTheTasksCreatedFromOne)
{
    // Expects a stored count of zero, so the settings must be empty when this test begins.
    EXPECT_EQ(ScheduleTask::getDefaultScheduleTask(), QStringLiteral("Task 1"));
    // The name offers the stored count plus one: 7 created gives "Task 8". Asking for the name
    // does not raise the count, as the German check gets 8 again.
    AppSettings::setScheduleTaskCount(7);
    EXPECT_EQ(ScheduleTask::getDefaultScheduleTask(), QStringLiteral("Task 8"));
    // In the chosen language.
    Lang::changeLangWithLang(QStringLiteral("German"));
    EXPECT_EQ(ScheduleTask::getDefaultScheduleTask(), QStringLiteral("Aufgabe 8"));
    // Undoes the process-wide switch so that later tests see English texts.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

TEST(ScheduleTaskTexts, WeekdayNamesFallBackToEnglishUnlessThereAreSeven)
{
    // Before the first look-up in this process: the language files come from here.
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    QFile file(resources.filePath(QStringLiteral("English.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Six names, with Saturday left out. A list that is one short would give a wrong or missing
    // name for some weekday number, so it is not used at all.
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Language>\n  <Schedule Weeks=\"So,Mo,Di,Mi,Do,Fr\" />\n"
               "</Language>\n");
    // Closing writes out buffered bytes; the look-up below opens the file by its path and must
    // find all of it.
    file.close();
    qputenv("REELWRIGHT_RESOURCES", resources.path().toUtf8());
    // The fallback replaces the whole list: none of the six short names remains, and the order
    // still begins with Sunday.
    EXPECT_EQ(ScheduleTask::getAllWeeks(),
              (QStringList{QStringLiteral("Sunday"), QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                           QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                           QStringLiteral("Saturday")}));
}

// --- Next start of a daily task -----------------------------------------------------

TEST(ScheduleNextStart, ThePartsExamples)
{
    // 2026-03-02 is a Monday.
    struct Case {
        const char* what;
        QDateTime now;
        QTime time;
        QStringList weekdays;
        QDateTime expected;
    };
    // The order in which the weekdays are listed does not matter. For 5 and 0 on Friday 6 March at
    // noon, 8:00 has passed, so Friday means 13 March and Sunday means 8 March; the earlier one
    // wins although 5 comes first.
    const Case cases[] = {
        {"Monday listed, time ahead today", inBerlin(2026, 3, 2, 9, 0), QTime(10, 0), weeks({1}),
         inBerlin(2026, 3, 2, 10, 0)},
        {"Monday listed, time passed: a week later", inBerlin(2026, 3, 2, 9, 0), QTime(8, 0), weeks({1}),
         inBerlin(2026, 3, 9, 8, 0)},
        {"exactly now is today", inBerlin(2026, 3, 2, 9, 0), QTime(9, 0), weeks({1}), inBerlin(2026, 3, 2, 9, 0)},
        {"Sunday listed, Saturday, time passed: tomorrow", inBerlin(2026, 3, 7, 12, 0), QTime(8, 0), weeks({0}),
         inBerlin(2026, 3, 8, 8, 0)},
        {"only Sunday, Sunday, time passed: next Sunday", inBerlin(2026, 3, 8, 12, 0), QTime(8, 0), weeks({0}),
         inBerlin(2026, 3, 15, 8, 0)},
        {"Friday and Sunday, Friday, passed: Sunday", inBerlin(2026, 3, 6, 12, 0), QTime(8, 0), weeks({5, 0}),
         inBerlin(2026, 3, 8, 8, 0)},
        {"Wednesday, on a Monday morning", inBerlin(2026, 3, 2, 1, 0), QTime(23, 0), weeks({3}),
         inBerlin(2026, 3, 4, 23, 0)},
        {"Wednesday, on a Monday night", inBerlin(2026, 3, 2, 23, 59), QTime(0, 30), weeks({3}),
         inBerlin(2026, 3, 4, 0, 30)},
        // Daylight saving begins on Sunday 2026-03-29 (02:00 -> 03:00) and ends
        // on Sunday 2026-10-25 (03:00 -> 02:00): the time of day holds.
        {"across the spring change", inBerlin(2026, 3, 28, 12, 0), QTime(9, 15), weeks({1}),
         inBerlin(2026, 3, 30, 9, 15)},
        {"across the autumn change", inBerlin(2026, 10, 24, 12, 0), QTime(9, 15), weeks({1}),
         inBerlin(2026, 10, 26, 9, 15)},
        {"on the autumn change day", inBerlin(2026, 10, 25, 1, 0), QTime(9, 15), weeks({0}),
         inBerlin(2026, 10, 25, 9, 15)},
        {"at the turn of the year", inBerlin(2026, 12, 31, 22, 0), QTime(21, 0), weeks({5}),
         inBerlin(2027, 1, 1, 21, 0)},
        {"a week across the turn of the year", inBerlin(2026, 12, 31, 22, 0), QTime(21, 0), weeks({4}),
         inBerlin(2027, 1, 7, 21, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The task's stored start is some other day at that time of day.
        const QDateTime stored(QDate(2025, 6, 11), c.time, berlin());
        // Only the time of day of the stored start may count. In June Berlin is two hours ahead of
        // UTC and in early March one, so carrying the stored offset or a number of seconds across
        // would miss the expected hour.
        const auto next = ScheduleTask::getDateFromDailyTime(stored, c.weekdays, c.now);
        ASSERT_TRUE(next);
        EXPECT_EQ(text(*next), text(c.expected));
        // Checked in Berlin time as well, since the returned time could name the right moment in
        // another zone.
        EXPECT_EQ(next->toTimeZone(berlin()).time(), c.time);
    }
}

TEST(ScheduleNextStart, ATimeInTheSpringGapStartsAnHourLaterThatDay)
{
    // 02:30 does not exist on 2026-03-29 in Berlin: the start is on that day,
    // read with the offset from before the change.
    const auto next = ScheduleTask::getDateFromDailyTime(inBerlin(2026, 3, 1, 2, 30), weeks({0}),
                                                         inBerlin(2026, 3, 29, 0, 0));
    ASSERT_TRUE(next && next->isValid());
    // 02:30 at the earlier offset of +01:00 is 01:30 UTC, which is 03:30 at the new offset of
    // +02:00.
    EXPECT_EQ(text(*next), text(inBerlin(2026, 3, 29, 3, 30)));
}

// Compares the function with a plain day-by-day search, written separately here so that both would
// have to go wrong in the same way to agree on a false answer.
TEST(ScheduleNextStart, EveryWeekdaySetOnEveryDayOfAWeekAcrossBothChanges)
{
    // Each Sunday to Saturday around both changes of 2026, at a time before
    // and after the task's, for all 127 non-empty weekday sets: the answer is
    // the earliest listed day at that time of day not earlier than now.
    const QTime taskTime(2, 30); // inside the spring gap on that Sunday, doubled in autumn
    const QDateTime stored(QDate(2026, 1, 1), taskTime, berlin());
    int checked = 0;
    // All three are Mondays, so each week ends on a Sunday. In the first two that Sunday is the
    // day of the clock change, and the third week runs into the new year.
    for (const QDate firstDay : {QDate(2026, 3, 23), QDate(2026, 10, 19), QDate(2026, 12, 28)}) {
        for (int day = 0; day < 7; ++day) {
            for (const QTime nowTime : {QTime(1, 0), QTime(12, 0)}) {
                const QDateTime now(firstDay.addDays(day), nowTime, berlin());
                // Bit n stands for weekday n: 34 is 2 + 32, bits 1 and 5, so Monday and Friday.
                // Zero is left out because an empty set has no next start.
                for (int set = 1; set < 128; ++set) {
                    QStringList listed;
                    for (int weekday = 0; weekday < 7; ++weekday)
                        if (set & (1 << weekday))
                            listed.append(QString::number(weekday));
                    std::optional<QDateTime> expected;
                    // Starts with today and stops at the first hit, which makes it the earliest.
                    // The longest wait is 7 days, when the sole listed weekday is today and its
                    // time has passed; 14 leaves room to spare.
                    for (int ahead = 0; ahead <= 14 && !expected; ++ahead) {
                        const QDate candidate = now.date().addDays(ahead);
                        QDateTime start(candidate, taskTime, berlin());
                        if (!start.isValid()) // in the spring gap, which is an hour long here
                            start = QDateTime(candidate, taskTime.addSecs(3600), berlin());
                        // Qt counts Monday as 1 to Sunday as 7, and the remainder by 7 turns
                        // Sunday into the editor's 0. A start equal to now still counts.
                        if ((set & (1 << (candidate.dayOfWeek() % 7))) && start >= now)
                            expected = start;
                    }
                    const auto next = ScheduleTask::getDateFromDailyTime(stored, listed, now);
                    // Both must exist before they are dereferenced in the next check. The set is
                    // printed as its number, to be read bit by bit.
                    ASSERT_TRUE(next && expected) << text(now) << " " << set;
                    ASSERT_EQ(text(*next), text(*expected)) << text(now) << " set " << set;
                    ++checked;
                }
            }
        }
    }
    // 5334 combinations. Without this count a loop that never ran would let the test pass.
    EXPECT_EQ(checked, 3 * 7 * 2 * 127);
}

TEST(ScheduleNextStart, NoWeekdayListedHasNoNextStart)
{
    EXPECT_FALSE(ScheduleTask::getDateFromDailyTime(inBerlin(2026, 1, 1, 8, 0), {}, inBerlin(2026, 3, 2, 9, 0)));
    // Entries that are not weekday numbers from 0 to 6 are passed over: "7" does not stand for
    // Sunday, and a list with nothing else in it acts like an empty one.
    EXPECT_FALSE(ScheduleTask::getDateFromDailyTime(inBerlin(2026, 1, 1, 8, 0), {QStringLiteral("7"), QStringLiteral("x")},
                                                    inBerlin(2026, 3, 2, 9, 0)));
}

TEST(ScheduleNextStart, WeekdayHelpers)
{
    const QDateTime sunday = inBerlin(2026, 3, 8, 23, 30);
    EXPECT_EQ(ScheduleTask::getCurrentWeekday(sunday), 0);
    // Ten past midnight on Saturday in Berlin is still Friday in UTC, so 6 shows that the zone's
    // own date is used.
    EXPECT_EQ(ScheduleTask::getCurrentWeekday(inBerlin(2026, 3, 7, 0, 10)), 6);
    // The weekday of the zone: 00:30 on Monday in Berlin is still Sunday in UTC.
    EXPECT_EQ(ScheduleTask::getCurrentWeekday(inBerlin(2026, 3, 9, 0, 30)), 1);
    EXPECT_TRUE(ScheduleTask::isWeekInArray(weeks({3, 0}), sunday));
    EXPECT_FALSE(ScheduleTask::isWeekInArray(weeks({3}), sunday));
    // This form takes the weekday number itself, while the two above work it out from a date.
    EXPECT_TRUE(ScheduleTask::isWeekInArray(weeks({3}), 3));
    // Takes the time with its seconds from the first value and the date from the second. The
    // result may lie before the second value, here 7:45:12 against 23:30; it is not moved to the
    // next day.
    EXPECT_EQ(ScheduleTask::getDateTimeFromTimeUseCurrentDate(inBerlin(2020, 5, 5, 7, 45, 12), sunday),
              inBerlin(2026, 3, 8, 7, 45, 12));
}
