// The schedule runner on its own thread with the real recording coordinator
// on the test desktop: a full-display task that repeats records its files
// under the task's name, and a task that asks for sleep reaches logind's
// Suspend on a private bus 5 seconds after its last recording.
//
// The main window here is a stand-in that does what the shell's record flow
// does with the runner: its dispatcher comes back to the runner, the
// coordinator's state reports and finished files go to it on the main queue.
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "recording/RecordManager.h"
#include "support/MediaProbe.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleRunnerDelegate.h"
#include "shared/AppSettings.h"
#include "shared/support/PrivateSystemBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <optional>
#include <vector>

namespace {

class MainWindowStandIn : public ScheduleRunnerDelegate, public RecorderManagerDelegate {
public:
    explicit MainWindowStandIn(RecordManager& manager)
        : m_manager(manager)
        , m_states(QString::fromLatin1(kUpdateRecordingStateNotification), [this](const platform::Notification& n) {
            const double duration = n.userInfo.value(QString::fromLatin1(kRecordDurationKey)).toDouble();
            const RecordingState state = recordingStateOf(n.userInfo);
            platform::MainQueue::async([this, duration, state] {
                if (runner)
                    runner->recordingStateDidChange(duration, state);
            });
        })
    {
        clock.start();
    }

    ScheduleRunner* runner = nullptr;
    QElapsedTimer clock;
    std::vector<qint64> startsAt;   // ms on `clock`
    std::vector<qint64> finishesAt; // ms on `clock`
    std::vector<ScheduledFileMarks> marks;
    std::vector<QRectF> panels;
    std::optional<qint64> sleepAskedAt;

    // ScheduleRunnerDelegate
    void setScheduleTaskTitle(const QString&, bool) override {}
    bool isRecording() override { return m_manager.isRecroding(); }
    void checkIsUserNeedMinimizeMainWindowBeforeRecording() override { recordDispatch(); }
    void recordDispatch() override
    {
        const RecordingState state = m_manager.currentRecordingState();
        if (state != RecordingState::Recording && state != RecordingState::Paused && runner)
            runner->startCurrentTaskRecording();
    }
    bool startScheduleTaskRegionRecord(const QUrl& fileURL, const QRectF& region) override
    {
        const bool started = m_manager.startScheduleTaskRegionRecord(fileURL, region);
        if (started)
            startsAt.push_back(clock.elapsed());
        return started;
    }
    bool startScheduleTaskCameraRecord(const QUrl& fileURL) override
    {
        return m_manager.startScheduleTaskCameraRecord(fileURL);
    }
    void showRecordPanel(const QRectF& rect, bool) override { panels.push_back(rect); }
    void stopRecord() override
    {
        if (m_manager.currentRecordingState() != RecordingState::Stopped)
            m_manager.stopRecord();
    }
    void setRecordbarButtonEnable(bool) override {}
    void bringMainWindowToFront() override {}
    void openCameraRecordWindow() override {}
    bool isCameraWindowVisible() override { return false; }
    void closeCameraWindow() override {}
    void showScheduleTaskError(const QString& message) override { ADD_FAILURE() << message.toStdString(); }
    // As the main window's sleep step: 5 seconds later, the sleep request.
    void shutdown() override
    {
        QTimer::singleShot(5000, Qt::PreciseTimer, [this] {
            sleepAskedAt = clock.elapsed();
            AppSettings::shutdownComputer(true);
        });
    }

    // RecorderManagerDelegate: the finished file, handled on the main queue.
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl&, double, bool,
                                                        const platform::Error*) override
    {
        platform::MainQueue::async([this] {
            finishesAt.push_back(clock.elapsed());
            marks.push_back(runner->recordingDidFinish(false));
        });
    }

private:
    RecordManager& m_manager;
    platform::ScopedObserver m_states;
};

bool spinUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

} // namespace

TEST(ScheduleRunnerDesktop, ARepeatedFullDisplayTaskRecordsTwoFilesThenPutsTheComputerToSleep)
{
    testsupport::PrivateSystemBus bus;
    testsupport::FakeLogind logind;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    ASSERT_TRUE(logind.publish(bus.address(), &why)) << why.toStdString();

    const QString folder = QDir(testenv::home()).filePath(QStringLiteral("Movies"));
    QDir().mkpath(folder);
    AppSettings::setRecordFolderPath(folder);
    AppSettings::setSelectedAudioDevice(0);
    AppSettings::setBoolBeepOnStartOrStopRecord(false);
    AppSettings::setFPSName(QStringLiteral("30"));

    auto task = std::make_shared<ScheduleTask>();
    task->setTaskName(QStringLiteral("T"));
    task->setStartAtTime(QDateTime::currentDateTime().addSecs(3));
    task->setDuration(4);
    task->setRepeatEnabled(true);
    task->setRepeatTotalCount(2);
    task->setShutdownAfterRecording(true);
    ScheduleTaskList tasks({task});
    tasks.SaveTask();

    RecordManager manager;
    MainWindowStandIn window(manager);
    manager.setDelegate(&window);
    ScheduleRunner runner(&window, tasks);
    window.runner = &runner;
    runner.checkScheduleTask();

    ASSERT_TRUE(spinUntil([&] { return window.sleepAskedAt.has_value(); }, 60000));
    spinUntil([&] { return !logind.suspendCalls().empty(); }, 5000);
    runner.stop();

    // Started at its time, not before.
    ASSERT_EQ(window.startsAt.size(), 2u);
    EXPECT_GE(window.startsAt[0], 2000);
    EXPECT_LE(window.startsAt[0], 4500);
    ASSERT_EQ(window.finishesAt.size(), 2u);
    EXPECT_EQ(window.marks, (std::vector<ScheduledFileMarks>{{true, false}, {true, true}}));

    for (const char* name : {"T.mp4", "T(1).mp4"}) {
        SCOPED_TRACE(name);
        const auto info = mediaprobe::probe(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_GT(info.duration, 3.0);
        EXPECT_LT(info.duration, 5.5);
        const auto video = info.streamsOfType(QStringLiteral("video"));
        ASSERT_EQ(video.size(), 1);
        EXPECT_EQ(video[0].width, 1920) << "the whole first display";
        EXPECT_EQ(video[0].height, 1080);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    ASSERT_EQ(window.panels.size(), 2u);
    EXPECT_EQ(window.panels[0], QRectF(-2, -2, 1924, 1084));

    // The sleep: once, about 5 s after the last recording, on the private bus only.
    EXPECT_EQ(logind.suspendCalls(), std::vector<bool>{false});
    EXPECT_GE(*window.sleepAskedAt - window.finishesAt[1], 4900);
    EXPECT_LE(*window.sleepAskedAt - window.finishesAt[1], 7000);

    // The run is over: the task left the schedule.
    EXPECT_TRUE(tasks.Tasks().empty());
    EXPECT_FALSE(tasks.CurrentRunningTask());
    EXPECT_TRUE(AppSettings::getScheduleTasks().isEmpty());
}
