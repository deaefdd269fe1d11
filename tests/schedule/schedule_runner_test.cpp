// The schedule runner's passes and its side of the record flow, against a
// main window that records what it is asked and a clock that moves only when
// the test moves it.
#include "schedule/ScheduleRunner.h"
#include "shared/AppSettings.h"
#include "support/FakeRecordFlow.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace {

// Reads the names back from the settings store and not from the runner's list, so a test can tell
// a change made in memory from one that was also saved.
QStringList storedTaskNames()
{
    QStringList names;
    for (const QVariant& task : AppSettings::getScheduleTasks())
        names.append(task.toMap().value(QStringLiteral("taskName")).toString());
    return names;
}

// Spends real time in the event loop. The manual clock does not move meanwhile, so tests that wait
// on a timer or a queued call need this as well as clock.advanceMs.
void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The tests drive the runner by hand: move the clock, call runPass(), then play the coordinator's
// part with recordFor(). No background thread runs unless a test calls checkScheduleTask().
class ScheduleRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = QDir(testenv::home()).filePath(QStringLiteral("Movies"));
        QDir().mkpath(folder);
        AppSettings::setRecordFolderPath(folder);
        // The fake needs this to hand a dispatch back to the runner. A test that sets it to null
        // gets a start that is asked for but not taken.
        flow.runner = &runner;
    }

    // A one-off full-display task `msAhead` from now, `seconds` long.
    ScheduleTaskRef addTask(const QString& name, qint64 msAhead, qint64 seconds,
                            const std::function<void(ScheduleTask&)>& configure = {})
    {
        auto task = std::make_shared<ScheduleTask>();
        task->setTaskName(name);
        task->setStartAtTime(clock.now().addMSecs(msAhead));
        // Both times come from the same reading of the manual clock: 500 ms ahead and 4 s long
        // gives a start at 09:00:00 and a stop at 09:00:04.
        task->setStopAtTime(clock.now().addMSecs(msAhead + seconds * 1000));
        task->setDuration(seconds);
        // Runs before the task enters the list, so the list receives it with its weekdays, repeats
        // and action already set.
        if (configure)
            configure(*task);
        list.addTask(task);
        return task;
    }

    // The coordinator reports the task's length reached, stops, and finishes the file.
    ScheduledFileMarks recordFor(qint64 seconds, bool convertedAfterwards = false)
    {
        // The count is compared with its value before the call, as several recordings in one test
        // share the same counter.
        const int stopsBefore = flow.stopRequests;
        // The order is that of a real recording: a report at full length makes the runner ask for
        // the stop, the stopped state follows, and the finished file comes last. The marks
        // returned say whether the file belongs to the task and whether sleep follows it.
        runner.recordingStateDidChange(static_cast<double>(seconds), RecordingState::Recording);
        EXPECT_EQ(flow.stopRequests, stopsBefore + 1) << "stopped at the task's length";
        runner.recordingStateDidChange(static_cast<double>(seconds), RecordingState::Stopped);
        return runner.recordingDidFinish(convertedAfterwards);
    }

    QString folder;
    // Half a second before 09:00 on a Monday: a daily task's time of day has
    // whole seconds, so one 500 ms ahead starts at 09:00:00.
    ManualClock clock{inBerlin(2026, 3, 2, 8, 59, 59).addMSecs(500)};
    ScheduleTaskList list{std::vector<ScheduleTaskRef>{}};
    FakeRecordFlow flow;
    // Must stay the last member. It is built from flow, list and clock, and members are
    // constructed in declaration order and destroyed in reverse, so those three outlive it.
    ScheduleRunner runner{&flow, list, clock};
};

} // namespace

TEST_F(ScheduleRunnerTest, TheTitleShowsNoTaskTheCountdownOrTheCurrentTask)
{
    runner.runPass();
    EXPECT_EQ(flow.title, QStringLiteral("No scheduled tasks"));
    EXPECT_TRUE(flow.titleShown);

    // 3,725,400 ms is 1 h 2 min 5.4 s; the countdown drops the fraction and shows 01:02:05.
    addTask(QStringLiteral("T"), 3725400, 4);
    runner.runPass();
    EXPECT_EQ(flow.title, QStringLiteral("Next task starts in 01:02:05"));
    EXPECT_TRUE(flow.titleShown);

    clock.advanceMs(3725000); // 0.4 s ahead: started in this pass
    runner.runPass();
    // The pass that starts a task hides the title; the pass after it shows the current task's
    // name.
    EXPECT_FALSE(flow.titleShown);
    EXPECT_EQ(flow.startsStarted, 1);
    runner.runPass();
    EXPECT_EQ(flow.title, QStringLiteral("Current task:T"));
    EXPECT_TRUE(flow.titleShown);
}

TEST_F(ScheduleRunnerTest, TheFirstOfTwoTasksInTheSameSecondRunsAndTheOtherIsDroppedAfterIt)
{
    addTask(QStringLiteral("First"), 10000, 4);
    addTask(QStringLiteral("Second"), 10400, 4);
    runner.runPass();
    EXPECT_EQ(flow.title, QStringLiteral("Next task starts in 00:00:10"));

    // First is now 500 ms ahead and Second 900 ms, so both are less than a second away and the
    // earlier one has to win.
    clock.advanceMs(9500);
    runner.runPass();
    ASSERT_EQ(flow.files, QStringList{QStringLiteral("First.mp4")});
    EXPECT_EQ(list.CurrentRunningTask()->TaskName(), QStringLiteral("First"));
    EXPECT_EQ(list.CurrentRunningTask()->Status(), ScheduleTaskStatus::Running);

    clock.advanceMs(4000);
    runner.runPass(); // the other task is not looked at while one is current
    EXPECT_EQ(list.Tasks().size(), 2u);
    const ScheduledFileMarks marks = recordFor(4);
    EXPECT_EQ(marks, (ScheduledFileMarks{true, false}));
    EXPECT_FALSE(list.CurrentRunningTask());

    // 13.5 s have gone by, so Second's start at 10.4 s is 3.1 s past and the task is dropped. This
    // pass hides the title, and the next one shows that nothing is left.
    runner.runPass();
    EXPECT_TRUE(list.Tasks().empty());
    EXPECT_TRUE(storedTaskNames().isEmpty());
    EXPECT_EQ(flow.files.size(), 1);
    EXPECT_FALSE(flow.titleShown);
    runner.runPass();
    EXPECT_EQ(flow.title, QStringLiteral("No scheduled tasks"));
}

TEST_F(ScheduleRunnerTest, ATaskWhoseStartPassedBeforeTheFirstPassIsDroppedAndTheListSaved)
{
    addTask(QStringLiteral("Yesterday"), -86400000, 4);
    // Even 300 ms late is too late here, because no pass ever saw this start ahead. The grace for
    // a start that slips between two passes does not cover it.
    addTask(QStringLiteral("JustNow"), -300, 4);
    // Stores both tasks first, so the empty store afterwards proves that the pass saved the list
    // after dropping them.
    list.SaveTask();
    ASSERT_EQ(storedTaskNames().size(), 2);
    runner.runPass();
    EXPECT_TRUE(list.Tasks().empty());
    EXPECT_TRUE(storedTaskNames().isEmpty());
    EXPECT_TRUE(flow.files.isEmpty()) << "never started late";
}

TEST_F(ScheduleRunnerTest, AStartThatFallsBetweenTwoPassesIsStillMade)
{
    addTask(QStringLiteral("Close"), 1003, 4);
    runner.runPass(); // 1.003 s ahead: counted down
    EXPECT_TRUE(flow.files.isEmpty());
    clock.advanceMs(1005); // 0.002 s past at the next pass
    runner.runPass();
    EXPECT_EQ(flow.files, QStringList{QStringLiteral("Close.mp4")});

    // A start seen ahead but passed by more than the grace is dropped.
    recordFor(4);
    // Close had to finish first, since other tasks are not looked at while one is current. Late is
    // seen 1.5 s ahead, then the clock jumps 4 s, which leaves its start 2.5 s past.
    addTask(QStringLiteral("Late"), 1500, 4);
    runner.runPass();
    clock.advanceMs(4000);
    runner.runPass();
    EXPECT_TRUE(list.Tasks().empty());
    EXPECT_EQ(flow.files.size(), 1);
}

TEST_F(ScheduleRunnerTest, ADailyTaskWhoseTimeHasPassedCountsDownToItsNextWeekday)
{
    // 3,599.5 s before 08:59:59.5 is 08:00:00 on Monday. From now to Wednesday 08:00 is 47 h and
    // half a second, shown as 47:00:00.
    addTask(QStringLiteral("Standup"), -3599500, 60, [](ScheduleTask& task) {
        task.setIsDailyTask(true);
        task.setWeeksOn({QStringLiteral("3")}); // Wednesday 08:00; today is Monday, about 09:00
    });
    runner.runPass();
    ASSERT_EQ(list.Tasks().size(), 1u);
    EXPECT_EQ(list.Tasks()[0]->StartAtTime(), inBerlin(2026, 3, 4, 8, 0));
    EXPECT_EQ(flow.title, QStringLiteral("Next task starts in 47:00:00"));

    // A daily task without weekdays never comes due and is kept.
    addTask(QStringLiteral("Never"), 1000, 60, [](ScheduleTask& task) { task.setIsDailyTask(true); });
    // The new task's start time is only 1 s ahead, yet the countdown stays on the other task:
    // without weekdays it has no next start to count to.
    runner.runPass();
    EXPECT_EQ(list.Tasks().size(), 2u);
    EXPECT_EQ(flow.title, QStringLiteral("Next task starts in 47:00:00"));
}

TEST_F(ScheduleRunnerTest, ARepeatingTaskRecordsItsCountUnderFreeNamesThenEnds)
{
    addTask(QStringLiteral("T"), 500, 4, [](ScheduleTask& task) {
        task.setRepeatEnabled(true);
        task.setRepeatTotalCount(3);
        task.setShutdownAfterRecording(true);
    });
    std::vector<ScheduledFileMarks> marks;
    runner.runPass();
    // Recordings start at 0, 5 and 10 s on the manual clock: each round is 4 s of recording and 1
    // s until the next pass. The pass at 15 s finds the count of three reached and ends the run.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(flow.files.size(), i + 1);
        clock.advanceMs(4000);
        runner.runPass(); // recording: nothing to do
        marks.push_back(recordFor(4));
        clock.advanceMs(1000);
        runner.runPass(); // the next recording, or the end of the run
    }
    EXPECT_EQ(flow.files, (QStringList{QStringLiteral("T.mp4"), QStringLiteral("T(1).mp4"), QStringLiteral("T(2).mp4")}));
    // The first start and the first repeat go through the minimise step, the rest straight to the dispatcher.
    EXPECT_EQ(flow.minimiseRequests, 2);
    EXPECT_EQ(flow.directDispatches, 1);
    // Only the last file puts the computer to sleep, at once with no conversion.
    EXPECT_EQ(marks, (std::vector<ScheduledFileMarks>{{true, false}, {true, false}, {true, true}}));
    // All three files finish with no conversion, so the single request comes from the last file
    // and not from each repeat.
    EXPECT_EQ(flow.shutdowns, 1);
    EXPECT_FALSE(list.CurrentRunningTask());
    EXPECT_TRUE(list.Tasks().empty());
    EXPECT_EQ(flow.frontRequests, 1);
    EXPECT_EQ(flow.recordBar.back(), true);
}

TEST_F(ScheduleRunnerTest, ADailyRepeatingTaskRecordsItsCountAgainOnItsNextDay)
{
    const ScheduleTaskRef task = addTask(QStringLiteral("D"), 500, 2, [](ScheduleTask& t) {
        t.setIsDailyTask(true);
        t.setWeeksOn({QStringLiteral("1"), QStringLiteral("2")});
        t.setRepeatEnabled(true);
        t.setRepeatTotalCount(2);
    });
    // One day's run: the first pass starts recording one, the pass in round one starts recording
    // two, and the pass in round two ends the run. The clock moves 6 s in all.
    auto recordDay = [&] {
        runner.runPass();
        for (int i = 0; i < 2; ++i) {
            clock.advanceMs(2000);
            recordFor(2);
            clock.advanceMs(1000);
            runner.runPass();
        }
    };
    recordDay();
    EXPECT_EQ(flow.files, (QStringList{QStringLiteral("D.mp4"), QStringLiteral("D(1).mp4")}));
    EXPECT_FALSE(list.CurrentRunningTask());
    ASSERT_EQ(list.Tasks().size(), 1u);
    // The loop count has to return to zero, or the next day's run would begin with its two
    // recordings already used up.
    EXPECT_EQ(task->RepeatLoopedCount(), 0);
    EXPECT_FALSE(task->completed());

    runner.runPass();
    // The day's run ended at 09:00:05.5, so Tuesday 09:00:00 is 23 h 59 min 54.5 s away.
    EXPECT_EQ(flow.title, QStringLiteral("Next task starts in 23:59:54"));
    clock.set(inBerlin(2026, 3, 3, 8, 59, 59).addMSecs(500)); // Tuesday, 0.5 s before its time
    recordDay();
    // Names stay free: the second day does not overwrite the first.
    EXPECT_EQ(flow.files, (QStringList{QStringLiteral("D.mp4"), QStringLiteral("D(1).mp4"), QStringLiteral("D(2).mp4"),
                                       QStringLiteral("D(3).mp4")}));
}

TEST_F(ScheduleRunnerTest, ATaskThatComesUpDuringTheUsersRecordingStartsAfterItWithItsFullLength)
{
    const ScheduleTaskRef task = addTask(QStringLiteral("Later"), 500, 10);
    flow.recording = true; // the user's own recording
    runner.runPass();
    // The task becomes current although it can't start yet. Its status stays Stopped, which is how
    // a waiting task differs from one that is recording.
    EXPECT_EQ(list.CurrentRunningTask(), task);
    EXPECT_EQ(task->Status(), ScheduleTaskStatus::Stopped);
    EXPECT_TRUE(flow.files.isEmpty());

    // The user's file is finished: it is not the task's.
    flow.recording = false;
    EXPECT_EQ(runner.recordingDidFinish(false), (ScheduledFileMarks{false, false}));
    EXPECT_EQ(list.CurrentRunningTask(), task);

    clock.advanceMs(30000);
    // The start is now 29.5 s past, far beyond what a task still in the queue is allowed, but a
    // task that is already current keeps its turn.
    runner.runPass();
    EXPECT_EQ(flow.files, QStringList{QStringLiteral("Later.mp4")});
    // The planned stop time has passed as well. The stop follows the recorded time and not the
    // clock: 9 s of 10 asks for nothing, and 10 s does.
    runner.recordingStateDidChange(9, RecordingState::Recording);
    EXPECT_EQ(flow.stopRequests, 0);
    recordFor(10);
}

// The user's own stop (menu-bar item, panel) and the webcam window's end
// while a task waits for the user's recording: the task is not touched, the
// user's file is the user's (opened, no sleep), and the task starts next.
TEST_F(ScheduleRunnerTest, TheUsersOwnStopOrWebcamWindowLeavesAWaitingTaskToStartAfterIt)
{
    const std::pair<QString, std::function<void()>> userEnds[] = {
        {QStringLiteral("AfterStop"), [&] { runner.checkScheduleTaskWhenStopRecordByManually(); }},
        {QStringLiteral("AfterWebcam"), [&] { runner.cameraWindowDidEndRecording(); }},
    };
    for (const auto& [name, userEnd] : userEnds) {
        SCOPED_TRACE(name.toStdString());
        const ScheduleTaskRef task = addTask(name, 500, 10, [](ScheduleTask& t) { t.setShutdownAfterRecording(true); });
        // Both rounds share one fake, so files and shutdowns are reset to let the second round be
        // judged by itself.
        flow.files.clear();
        flow.shutdowns = 0;
        flow.recording = true; // the user's own recording
        runner.runPass();
        ASSERT_EQ(list.CurrentRunningTask(), task);

        // The runner hears of the user's action before the recording stops and its file is
        // reported, the same order as when the task's own recording is ended.
        userEnd();
        flow.stopRecord();
        EXPECT_EQ(runner.recordingDidFinish(false), (ScheduledFileMarks{false, false}));
        EXPECT_EQ(flow.shutdowns, 0);
        EXPECT_EQ(list.CurrentRunningTask(), task);
        EXPECT_EQ(list.Tasks().size(), 1u);

        clock.advanceMs(1000);
        runner.runPass();
        EXPECT_EQ(flow.files, QStringList{name + QStringLiteral(".mp4")});
        // The sleep mark is true here, so the user's stop did not stick to the waiting task. Had
        // it been counted as a stop of this task, there would be no sleep.
        EXPECT_EQ(recordFor(10), (ScheduledFileMarks{true, true}));
        EXPECT_TRUE(list.Tasks().empty());
    }
}

TEST_F(ScheduleRunnerTest, TheRecordingStopsWhenItsReportedTimeReachesOrJumpsPastTheLength)
{
    addTask(QStringLiteral("Sixty"), 500, 60);
    runner.runPass();
    runner.recordingStateDidChange(59, RecordingState::Recording);
    EXPECT_EQ(flow.stopRequests, 0);
    // Reports need not land on every second, so the length is a threshold: 59 is below it, and 61
    // triggers the stop although 60 was never reported.
    runner.recordingStateDidChange(61, RecordingState::Recording); // a report jumped past 60
    EXPECT_EQ(flow.stopRequests, 1);
    runner.recordingStateDidChange(61, RecordingState::Stopped); // the stopped state asks nothing more
    EXPECT_EQ(flow.stopRequests, 1);
    runner.recordingDidFinish(false);
    runner.recordingStateDidChange(61, RecordingState::Recording); // no current task
    EXPECT_EQ(flow.stopRequests, 1);
}

TEST_F(ScheduleRunnerTest, AStopByHandEndsARepeatingTaskForGood)
{
    addTask(QStringLiteral("Loop"), 500, 4, [](ScheduleTask& task) {
        task.setRepeatEnabled(true);
        task.setRepeatStopByManually(true);
        task.setShutdownAfterRecording(true);
    });
    runner.runPass();
    ASSERT_EQ(flow.files.size(), 1);
    // Has to come before the file is finished: recordingDidFinish() then still marks the file as
    // the task's but withholds the sleep the task asked for, and ends the run despite the repeat.
    runner.checkScheduleTaskWhenStopRecordByManually();
    flow.stopRecord();
    EXPECT_EQ(runner.recordingDidFinish(false), (ScheduledFileMarks{true, false}));
    EXPECT_EQ(flow.shutdowns, 0) << "a stop by hand never puts the computer to sleep";
    EXPECT_TRUE(list.Tasks().empty());
    EXPECT_TRUE(storedTaskNames().isEmpty());
    // Three further passes, 3 s in all, give a repeat the chance to start; the file count shows
    // that none does.
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(1000);
        runner.runPass();
    }
    EXPECT_EQ(flow.files.size(), 1);
    EXPECT_EQ(runner.recordingDidFinish(false), (ScheduledFileMarks{false, false})) << "the flag was cleared";
}

TEST_F(ScheduleRunnerTest, ADailyTaskStoppedByHandStartsAgainOnItsNextDay)
{
    const ScheduleTaskRef task = addTask(QStringLiteral("Daily"), 500, 60, [](ScheduleTask& t) {
        t.setIsDailyTask(true);
        t.setWeeksOn({QStringLiteral("1"), QStringLiteral("2")});
    });
    runner.runPass();
    runner.checkScheduleTaskWhenStopRecordByManually();
    flow.stopRecord();
    runner.recordingDidFinish(false);
    // Unlike a one-off task, a daily one stays listed after a stop by hand. It must be neither
    // running nor completed, so that Tuesday's pass can start it again.
    EXPECT_EQ(list.Tasks().size(), 1u);
    EXPECT_FALSE(task->isRuning());
    EXPECT_FALSE(task->completed());

    clock.set(inBerlin(2026, 3, 3, 8, 59, 59).addMSecs(500));
    runner.runPass();
    EXPECT_EQ(flow.files, (QStringList{QStringLiteral("Daily.mp4"), QStringLiteral("Daily(1).mp4")}));
}

TEST_F(ScheduleRunnerTest, ASlowMainThreadIsNeverAskedTwiceAndAMinimiseByHandStartsNothing)
{
    addTask(QStringLiteral("Once"), 500, 4);
    flow.runner = nullptr; // the dispatcher has not run yet
    runner.runPass();
    // These passes cover 5 s with the start still outstanding, so the test holds only while
    // kStartRequestTimeoutMs is longer than that.
    for (int i = 0; i < 5; ++i) {
        clock.advanceMs(1000);
        runner.runPass();
    }
    EXPECT_EQ(flow.minimiseRequests, 1);
    // Called directly in place of the dispatcher. The first call takes the outstanding start; the
    // second finds it taken, and after the recording there is no current task to start.
    EXPECT_TRUE(runner.startCurrentTaskRecording());
    EXPECT_FALSE(runner.startCurrentTaskRecording()) << "a second dispatch starts nothing";
    EXPECT_EQ(flow.files.size(), 1);
    recordFor(4);
    EXPECT_FALSE(runner.startCurrentTaskRecording());

    // A start the dispatcher never took is asked for again after a while.
    addTask(QStringLiteral("Ignored"), 500, 4);
    runner.runPass();
    EXPECT_EQ(flow.minimiseRequests, 2);
    clock.advanceMs(ScheduleRunner::kStartRequestTimeoutMs);
    runner.runPass();
    EXPECT_EQ(flow.minimiseRequests, 3);
}

TEST_F(ScheduleRunnerTest, ARefusedStartEndsTheTaskWithAMessage)
{
    flow.startSucceeds = false;
    addTask(QStringLiteral("Refused"), 500, 4);
    // 86,400.5 s ahead is Tuesday 09:00:00, so this task is untouched by Monday's refusal and
    // becomes due after the clock moves one day.
    const ScheduleTaskRef daily = addTask(QStringLiteral("Day"), 86400500, 4, [](ScheduleTask& t) {
        t.setIsDailyTask(true);
        t.setWeeksOn({QStringLiteral("2")});
    });
    runner.runPass();
    EXPECT_EQ(flow.errors, QStringList{QStringLiteral("The scheduled recording “Refused” could not start.")});
    EXPECT_TRUE(flow.panels.empty()) << "no panel around a recording that did not start";
    // The record bar must be usable again after a refused start, or the user could not record by
    // hand.
    EXPECT_EQ(flow.recordBar, std::vector<bool>{true});
    EXPECT_FALSE(list.CurrentRunningTask());
    EXPECT_EQ(storedTaskNames(), QStringList{QStringLiteral("Day")});

    clock.advanceMs(86400000);
    runner.runPass();
    EXPECT_EQ(flow.errors.size(), 2);
    EXPECT_EQ(list.Tasks().size(), 1u) << "a daily task waits for its next day";
    EXPECT_FALSE(daily->isRuning());
}

TEST_F(ScheduleRunnerTest, AnAreaTaskRecordsItsAreaWithThePanelAroundIt)
{
    addTask(QStringLiteral("Area"), 500, 4, [](ScheduleTask& task) {
        task.setActionType(ScheduleActionType::CustomArea);
        task.setCustomRegion(QRectF(100, 50, 640, 360));
    });
    runner.runPass();
    ASSERT_EQ(flow.regions.size(), 1u);
    EXPECT_EQ(flow.regions[0], QRectF(100, 50, 640, 360));
    ASSERT_EQ(flow.panels.size(), 1u);
    // The panel lies 2 outside the area on each side: the origin goes from (100, 50) to (98, 48),
    // and the size from 640 x 360 to 644 x 364.
    EXPECT_EQ(flow.panels[0].rect, QRectF(98, 48, 644, 364));
    EXPECT_FALSE(flow.panels[0].isFullScreen);
}

TEST_F(ScheduleRunnerTest, ATaskNameNeverLeavesTheRecordingFolder)
{
    addTask(QStringLiteral("../up/and away"), 500, 4);
    runner.runPass();
    ASSERT_EQ(flow.files.size(), 1);
    // Each slash becomes an underscore. Without a separator the leading dots are just part of a
    // file name, so the path stays directly inside the folder.
    EXPECT_EQ(flow.files[0], QStringLiteral(".._up_and away.mp4"));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(flow.files[0])));
}

TEST_F(ScheduleRunnerTest, AWebcamTaskStartsOnceTheWebcamWindowIsVisible)
{
    addTask(QStringLiteral("Cam"), 500, 4, [](ScheduleTask& task) {
        task.setActionType(ScheduleActionType::WebCam);
        task.setRepeatEnabled(true);
        task.setRepeatTotalCount(1);
    });
    runner.runPass();
    EXPECT_EQ(flow.cameraWindowOpens, 1);
    // The wait for the window runs on the event loop, so real time is spun here. With the window
    // hidden nothing starts; once it is visible, a further 700 ms is enough for the start.
    spinFor(700);
    EXPECT_EQ(flow.cameraStarts, 0);
    flow.cameraWindowVisible = true;
    spinFor(700);
    EXPECT_EQ(flow.cameraStarts, 1);
    EXPECT_EQ(flow.files, QStringList{QStringLiteral("Cam.mp4")});
    EXPECT_TRUE(flow.panels.empty());
    recordFor(4);
    clock.advanceMs(1000);
    runner.runPass(); // the count is reached: the run ends and the window closes
    // Gives the event loop a short turn before the close request is counted.
    spinFor(50);
    EXPECT_EQ(flow.cameraWindowCloses, 1);
}

TEST_F(ScheduleRunnerTest, AWebcamWindowThatNeverAppearsEndsTheWaitAndTheTask)
{
    addTask(QStringLiteral("NoCam"), 500, 4, [](ScheduleTask& task) { task.setActionType(ScheduleActionType::WebCam); });
    runner.runPass();
    spinFor(600);
    EXPECT_TRUE(flow.errors.isEmpty());
    // The limit is measured on the manual clock, while the check that notices it runs in real
    // time. Both are needed: the jump passes the limit and the spin lets the next check run.
    clock.advanceMs(ScheduleRunner::kCameraWindowWaitMs);
    spinFor(700);
    EXPECT_EQ(flow.errors.size(), 1);
    EXPECT_EQ(flow.cameraStarts, 0);
    EXPECT_FALSE(list.CurrentRunningTask());
    EXPECT_TRUE(list.Tasks().empty());
}

TEST_F(ScheduleRunnerTest, ClosingTheWebcamWindowEndsTheRunAndTheWait)
{
    const ScheduleTaskRef daily = addTask(QStringLiteral("Cam"), 500, 60, [](ScheduleTask& task) {
        task.setActionType(ScheduleActionType::WebCam);
        task.setIsDailyTask(true);
        task.setWeeksOn({QStringLiteral("1")});
    });
    runner.runPass();
    // The window is closed while the runner still waits for it to appear. The run ends, but the
    // daily task stays listed.
    runner.cameraWindowDidEndRecording();
    EXPECT_FALSE(list.CurrentRunningTask());
    EXPECT_EQ(daily->Status(), ScheduleTaskStatus::Stopped);
    EXPECT_FALSE(daily->isRuning());
    EXPECT_EQ(list.Tasks().size(), 1u);
    // Makes the window visible only after the run has ended: a wait still alive would now find it
    // and start the camera.
    flow.cameraWindowVisible = true;
    spinFor(700);
    EXPECT_EQ(flow.cameraStarts, 0) << "the wait ended with the run";
}

TEST_F(ScheduleRunnerTest, TheSleepWaitsForAConversion)
{
    addTask(QStringLiteral("Converted"), 500, 4, [](ScheduleTask& task) { task.setShutdownAfterRecording(true); });
    runner.runPass();
    EXPECT_EQ(recordFor(4, true), (ScheduledFileMarks{true, true}));
    // The marks still announce the sleep, but the runner does not ask for it itself while a
    // conversion is to follow. With no conversion the same task would have made one request.
    EXPECT_EQ(flow.shutdowns, 0);
}

TEST_F(ScheduleRunnerTest, TheThreadMakesAPassEverySecondUntilStopped)
{
    addTask(QStringLiteral("Soon"), 60000, 4);
    runner.checkScheduleTask();
    // The passes come from the runner's thread in real time. The manual clock stands still, so the
    // title reads one minute however many passes are made.
    spinFor(1500);
    // Stopped before the title is read, because the thread's passes write to the same fake.
    runner.stop();
    EXPECT_EQ(flow.title, QStringLiteral("Next task starts in 00:01:00"));
    EXPECT_TRUE(flow.titleShown);
}
