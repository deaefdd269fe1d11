// The checks that make a new schedule task from the editor's form, or refuse
// it with the user's message.
#include "schedule/ScheduleTaskCreation.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace {

// Every makeScheduleTask call here gets this as its now, and at() builds its times on the same
// date, so a form from 8:00 on starts in the future.
const QDateTime kNow = inBerlin(2026, 3, 2, 7, 0); // a Monday

// A one-off full-display task from `start`, stopping at `stop`.
ScheduleTaskForm form(const QDateTime& start, const QDateTime& stop)
{
    ScheduleTaskForm f;
    f.name = QStringLiteral("Task 0");
    f.start = start;
    f.stop = stop;
    return f;
}

ScheduleTaskForm at(int fromHour, int fromMinute, int toHour, int toMinute)
{
    return form(inBerlin(2026, 3, 2, fromHour, fromMinute), inBerlin(2026, 3, 2, toHour, toMinute));
}

// Drops the refusal and keeps the task pointer, so a null result means refused, for whatever
// reason. Tests that care about the message call makeScheduleTask themselves.
ScheduleTaskRef made(const ScheduleTaskForm& f, const std::vector<ScheduleTaskRef>& existing = {})
{
    return makeScheduleTask(f, kNow, existing).task;
}

} // namespace

TEST(ScheduleTaskCreation, EachInvalidTaskIsRefusedWithItsMessage)
{
    struct Case {
        const char* what;
        std::function<void(ScheduleTaskForm&)> change;
        QString reason; // under the alert's heading
        QString logLine;
    };
    // Each row breaks one thing in a form that is otherwise accepted, so the message can come from
    // a single check. The row with a length of 0:00:00 turns stopAtTime off and relies on the
    // form's hours, minutes and seconds starting at zero.
    const Case cases[] = {
        {"a name of blanks", [](ScheduleTaskForm& f) { f.name = QStringLiteral(" \t\n "); },
         QStringLiteral("Please enter a task name."),
         QStringLiteral("create task failed. reason : task name is nil.")},
        {"a name with a slash", [](ScheduleTaskForm& f) { f.name = QStringLiteral("a/b"); },
         QStringLiteral("A task name cannot contain “/” and cannot be “.” or “..”."),
         QStringLiteral("create task failed. reason : task name cannot name a file.")},
        {"the name ..", [](ScheduleTaskForm& f) { f.name = QStringLiteral(" .. "); },
         QStringLiteral("A task name cannot contain “/” and cannot be “.” or “..”."),
         QStringLiteral("create task failed. reason : task name cannot name a file.")},
        {"a start now", [](ScheduleTaskForm& f) { f.start = kNow; },
         QStringLiteral("The start time must be in the future."),
         QStringLiteral("create task failed. reason : task start time is error")},
        {"a daily task on no weekday", [](ScheduleTaskForm& f) { f.daily = true; },
         QStringLiteral("Choose at least one day of the week for a daily task."),
         QStringLiteral("create task failed. reason : a daily task has no weekday")},
        {"a stop 0.5 s after the start", [](ScheduleTaskForm& f) { f.stop = f.start.addMSecs(500); },
         QStringLiteral("The stop time must be at least one second after the start time."),
         QStringLiteral("create task failed. reason : task end time is error")},
        {"a length of 0:00:00", [](ScheduleTaskForm& f) { f.stopAtTime = false; },
         QStringLiteral("The duration must be at least one second."),
         QStringLiteral("create task failed. reason : task duration is error")},
        {"an area of 0 x 0",
         [](ScheduleTaskForm& f) {
             f.action = ScheduleActionType::CustomArea;
             // The corner lies away from the origin, so the refusal must come from the size and
             // not from the position.
             f.area = QRectF(30, 40, 0, 0);
         },
         QStringLiteral("Customized recording area can not be 0."),
         QStringLiteral("create task failed. reason : tasl customized recording area can not be 0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh form for each row, since change edits it in place and must not carry over into
        // the next one.
        ScheduleTaskForm f = at(8, 0, 9, 0);
        c.change(f);
        // With no existing tasks, an overlap cannot be the reason for the refusal.
        const ScheduleTaskCreation result = makeScheduleTask(f, kNow, {});
        EXPECT_FALSE(result.task);
        EXPECT_EQ(result.refusal.reason, c.reason);
        EXPECT_EQ(result.refusal.logLine, c.logLine);
    }
}

TEST(ScheduleTaskCreation, TheEdgesThatPass)
{
    // The same start as the refused row "a start now"; the daily flag is what lets it pass.
    ScheduleTaskForm daily = form(kNow, kNow.addSecs(60));
    daily.daily = true;
    daily.weekdays = {1, 3};
    EXPECT_TRUE(made(daily)) << "a daily task's start is not compared with now";

    ScheduleTaskForm oneSecond = at(8, 0, 9, 0);
    oneSecond.stopAtTime = false;
    // The smallest whole length that passes, as zero is refused in the test above.
    oneSecond.seconds = 1;
    EXPECT_TRUE(made(oneSecond));

    ScheduleTaskForm tall = at(8, 0, 9, 0);
    tall.action = ScheduleActionType::CustomArea;
    // A zero width passes as long as the height is not zero too; 0 x 0 is refused.
    tall.area = QRectF(0, 0, 0, 100);
    EXPECT_TRUE(made(tall));
}

TEST(ScheduleTaskCreation, TheTaskHoldsTheForm)
{
    ScheduleTaskForm f = at(8, 0, 9, 0);
    f.name = QStringLiteral("  Webinar \n");
    f.stopAtTime = false;
    f.hours = 1;
    f.minutes = 2;
    f.seconds = 5;
    // Set although daily stays off: the weekdays are stored all the same, as text, while
    // IsDailyTask remains false.
    f.weekdays = {0, 6};
    f.repeat = true;
    f.repeatByCount = true;
    f.repeatCount = 3;
    f.action = ScheduleActionType::WebCam;
    // Not an empty area, so the null region below shows that a webcam task leaves it out, not that
    // none was given.
    f.area = QRectF(1, 2, 3, 4);
    f.shutdown = true;
    const ScheduleTaskRef task = made(f);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->TaskName(), QStringLiteral("Webinar"));
    EXPECT_EQ(task->StartAtTime(), inBerlin(2026, 3, 2, 8, 0));
    // Comes from the length and not from the form's stop at 9:00: 8:00:00 plus 1 h 2 min 5 s is
    // 9:02:05.
    EXPECT_EQ(task->StopAtTime(), inBerlin(2026, 3, 2, 9, 2, 5));
    // 1 h 2 min 5 s in seconds: 3600 + 120 + 5.
    EXPECT_EQ(task->Duration(), 3725);
    EXPECT_FALSE(task->IsDailyTask());
    EXPECT_EQ(task->WeeksOn(), (QStringList{QStringLiteral("0"), QStringLiteral("6")}));
    EXPECT_EQ(task->Status(), ScheduleTaskStatus::Waiting);
    EXPECT_TRUE(task->RepeatEnabled());
    // The form asks whether to repeat by count and the task stores the opposite question, so true
    // there becomes false here.
    EXPECT_FALSE(task->RepeatStopByManually());
    EXPECT_EQ(task->RepeatTotalCount(), 3);
    EXPECT_EQ(task->ActionType(), ScheduleActionType::WebCam);
    EXPECT_TRUE(task->CustomRegion().isNull()) << "only an area task keeps the area";
    EXPECT_TRUE(task->ShutdownAfterRecording());

    // With repeatByCount left at its default the repeat is one that is stopped by hand. The length
    // is then taken from the two times: 8:00 to 9:30 is 90 minutes, or 5400 seconds.
    ScheduleTaskForm byHand = at(8, 0, 9, 30);
    byHand.repeat = true;
    const ScheduleTaskRef repeating = made(byHand);
    ASSERT_TRUE(repeating);
    EXPECT_TRUE(repeating->RepeatStopByManually());
    EXPECT_EQ(repeating->Duration(), 5400);
}

TEST(ScheduleTaskCreation, ATaskThatRecordsAtTheSameTimeAsAnotherIsRefused)
{
    const ScheduleTaskRef ten = made(at(10, 0, 11, 0));
    ASSERT_TRUE(ten);
    const std::vector<ScheduleTaskRef> existing{ten};

    struct Case {
        const char* what;
        ScheduleTaskForm form;
        bool refused;
    };
    ScheduleTaskForm dailyMonday = at(10, 30, 10, 45);
    dailyMonday.daily = true;
    dailyMonday.weekdays = {1};
    ScheduleTaskForm dailyTuesday = dailyMonday;
    dailyTuesday.weekdays = {2};
    // Shares the weekday with the existing task but ends a minute before it begins: a common
    // weekday alone must not refuse it.
    ScheduleTaskForm dailyBefore = at(9, 0, 9, 59);
    dailyBefore.daily = true;
    dailyBefore.weekdays = {1};
    // The stop itself does not count as recording time: next to 10:00 to 11:00, both 11:00 to
    // 12:00 and 9:00 to 10:00 pass. A daily form is held against the weekday of the one-off task's
    // date, here 1 for Monday.
    const Case cases[] = {
        {"wholly earlier", at(8, 0, 9, 0), false},
        {"overlapping the end", at(10, 30, 11, 30), true},
        {"inside", at(10, 15, 10, 20), true},
        {"around", at(9, 0, 12, 0), true},
        {"right after", at(11, 0, 12, 0), false},
        {"right before", at(9, 0, 10, 0), false},
        {"daily on that weekday", dailyMonday, true},
        {"daily on another weekday", dailyTuesday, false},
        {"daily before it", dailyBefore, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScheduleTaskCreation result = makeScheduleTask(c.form, kNow, existing);
        EXPECT_EQ(!result.task, c.refused);
        if (c.refused) {
            EXPECT_EQ(result.refusal.reason, QStringLiteral("This task overlaps another scheduled task."));
            EXPECT_EQ(result.refusal.logLine,
                      QStringLiteral("create task failed. reason : two scheduled tasks interval is too short."));
        }
    }

    // Two daily tasks meet on a shared weekday, at the time of day.
    const ScheduleTaskRef weekdays = [&] {
        ScheduleTaskForm f = at(18, 0, 19, 0);
        f.daily = true;
        f.weekdays = {1, 2, 3, 4, 5};
        return made(f);
    }();
    ASSERT_TRUE(weekdays);
    // 18:30 to 19:30 shares half an hour with 18:00 to 19:00, so the weekdays decide: none is
    // shared at first, then 5 for Friday is added.
    ScheduleTaskForm saturday = at(18, 30, 19, 30);
    saturday.daily = true;
    saturday.weekdays = {6};
    EXPECT_TRUE(made(saturday, {weekdays}));
    saturday.weekdays = {6, 5};
    EXPECT_FALSE(made(saturday, {weekdays}));
    // A one-off task a fortnight ahead on a Friday evening meets the daily one.
    EXPECT_FALSE(made(form(inBerlin(2026, 3, 13, 18, 50), inBerlin(2026, 3, 13, 20, 0)), {weekdays}));
    // The same hours a day later fall on a Saturday, which the daily task does not list. On the
    // Friday the two share 18:50 to 19:00.
    EXPECT_TRUE(made(form(inBerlin(2026, 3, 14, 18, 50), inBerlin(2026, 3, 14, 20, 0)), {weekdays}));
}
