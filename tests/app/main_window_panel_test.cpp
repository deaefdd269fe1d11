// The main window's recording panel without a desktop, over the real
// coordinator with a recorder of the test's own: the panel opens around a
// screen recording (the user's or a scheduled task's) only once it runs,
// every stop and a recording that ends by itself take it down, a recording that goes on in a new file keeps it,
// and its commands, the tray's show-toolbar command, the level meter and the
// language method reach it through the main window.

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "platform/camera/CameraDevice.h"
#include "recording/CameraPreviewView.h"
#include "recording/RecordManager.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVRecorderKit.h"
#include "region/LevelIndicator.h"
#include "region/RegionRecordCameraView.h"
#include "region/RegionRecordPanel.h"
#include "region/RegionRecordPanelGeometry.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleTask.h"
#include "schedule/ScheduleTaskList.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ZTButton.h"
#include "region/support/RectPrinting.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <functional>

namespace {

void pump(int milliseconds = 50)
{
    QElapsedTimer waited;
    waited.start();
    do {
        QApplication::processEvents();
        // What the windows drop with deleteLater(), as the event loop would.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    } while (waited.elapsed() < milliseconds);
}

bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < milliseconds)
        pump(10);
    return condition();
}

QString lang(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// A screen recorder that "records" by creating its file, pauses and resumes,
// finishes its file when stopped, and can end by itself as a recorder whose
// display went away does.
class FakeScreenRecorder : public ZTAVRecorder {
public:
    bool failStart = false;

    bool startRecording(const QUrl& fileURL, platform::Error* error) override
    {
        if (failStart) {
            platform::setError(error, platform::Error::make(QStringLiteral("FakeDomain"), 7, QStringLiteral("no")));
            return false;
        }
        setOutputFileURL(fileURL);
        QFile file(fileURL.toLocalFile());
        file.open(QIODevice::WriteOnly);
        file.write("frames");
        setPausedFlag(false);
        m_recording = true;
        return true;
    }
    void pauseRecording() override { setPausedFlag(true); }
    void resumeRecording() override { setPausedFlag(false); }
    void stopRecording() override
    {
        if (!m_recording.exchange(false))
            return;
        // The writer's completion, a moment later on a thread of its own.
        QThread* finisher = QThread::create([this] { finish(nullptr); });
        QObject::connect(finisher, &QThread::finished, finisher, &QObject::deleteLater);
        finisher->start();
    }
    bool isRecording() const override { return m_recording.load() && !isPaused(); }

    // The recording ends without a stop: what was written is kept, the rest failed.
    void endByItself()
    {
        m_recording = false;
        const platform::Error error = platform::Error::make(
            QString::fromLatin1(kAVRecorderErrorDomainKey), RecorderFinishError::StoppedEarly,
            QStringLiteral("the display went away"));
        finish(&error);
    }

private:
    void finish(const platform::Error* error)
    {
        if (auto* d = delegate())
            d->AVRecorderDidFinishRecorderWithOutputFilePath(this, outputFileURL().toLocalFile(), error);
    }

    std::atomic<bool> m_recording{false};
};

class MainWindowPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
        QDir().mkpath(folder);
        AppSettings::setRecordFolderPath(folder);
        AppSettings::setRecordFileCodec(QStringLiteral("MP4"));
        // No sound, no ready-to-record sheet, no count-down, no minimising:
        // a start runs at once.
        AppSettings::setSelectedAudioDevice(0);
        AppSettings::setBoolDoNotShowRecordSettings(true);
        AppSettings::setBoolShowCountdonwBeforeRecording(false);
        AppSettings::setBoolMinimizeMainWindowBeforeRecording(false);
        AppSettings::setBoolShowRecordPanelWhenRecording(true);
        window = std::make_unique<MainWindow>(std::make_unique<RecordManager>(RecordManager::RecorderSource{
            [this] { return std::static_pointer_cast<ZTAVRecorder>(recorder); },
            [] { return std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getCameraRecorder()); },
            [](ZTAVRecorder*) {}}));
    }
    void TearDown() override
    {
        window->_stopRecord();
        waitFor([&] { return !window->recordManager()->isFinishingPreviousRecording(); });
        window.reset();
        pump();
    }

    RecordingState state() const { return window->recordManager()->currentRecordingState(); }

    // A region recording as the overlay's OK starts it.
    void startRegionRecording(const QRectF& region)
    {
        window->flags().setBoolValue(true, MainWindowKVC::boolRegionRecordKey());
        window->selectRegionWindowDidSelectRegionRect(region);
        ASSERT_TRUE(waitFor([&] { return state() == RecordingState::Recording; }));
    }

    // Answers the message the window shows (once the main queue has built it).
    void closeAlerts()
    {
        EXPECT_TRUE(waitFor([&] {
            for (AlertSheet* sheet : window->findChildren<AlertSheet*>())
                if (sheet->isVisible())
                    return true;
            return false;
        }));
        for (AlertSheet* sheet : window->findChildren<AlertSheet*>())
            if (sheet->isVisible())
                sheet->done(AlertSheet::kFirstButtonReturn);
        pump();
    }

    // Waits until the last recording's file is finished and listed.
    void waitForTheFinish()
    {
        EXPECT_TRUE(waitFor([&] {
            return !window->recordManager()->isFinishingPreviousRecording()
                && !window->recordListModel()->entries().empty()
                && !window->recordListModel()->entries().front()->isRecording();
        }));
        pump();
    }

    std::shared_ptr<FakeScreenRecorder> recorder = std::make_shared<FakeScreenRecorder>();
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(MainWindowPanelTest, APanelOpensAroundEachScreenRecordingOnlyOnceItRuns)
{
    // A start the coordinator refuses shows no panel.
    recorder->failStart = true;
    window->actionForFullScreenRecord();
    EXPECT_EQ(window->recordPanel(), nullptr);
    closeAlerts();

    // A whole display: the display itself, no boundary.
    recorder->failStart = false;
    window->actionForFullScreenRecord();
    ASSERT_EQ(state(), RecordingState::Recording);
    RegionRecordPanel* panel = window->recordPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isFullScreen());
    const auto display = AppSettings::getCurrentScreenInfo();
    EXPECT_EQ(panel->recordRect(), QRectF(QPointF(0, 0), display ? display->GetScreenFrame().size() : QSizeF()));
    EXPECT_EQ(RegionRecordPanel::panelInstance(), panel);
    window->_stopRecord();
    EXPECT_EQ(window->recordPanel(), nullptr);
    waitForTheFinish();

    // A region: 2 points larger on each side, so the boundary stays outside the recorded pixels.
    startRegionRecording(QRectF(100, 200, 640, 480));
    panel = window->recordPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isFullScreen());
    EXPECT_EQ(panel->recordRect(), QRectF(98, 198, 644, 484));
}

TEST_F(MainWindowPanelTest, AScheduledRecordingHasItsPanelUntilItsLengthStopsIt)
{
    const QRectF area(200, 100, 640, 360);
    const struct {
        const char* name;
        qint32 action;
        bool isFullScreen;
    } cases[] = {{"an area", ScheduleActionType::CustomArea, false},
                 {"the whole display", ScheduleActionType::FullScreen, true}};
    ScheduleTaskList& tasks = ScheduleTaskList::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = std::make_shared<ScheduleTask>();
        task->setTaskName(QStringLiteral("P"));
        task->setActionType(c.action);
        task->setCustomRegion(area);
        task->setStartAtTime(QDateTime::currentDateTime().addMSecs(400));
        task->setDuration(30);
        tasks.addTask(task);
        window->scheduleRunner()->runPass();
        ASSERT_TRUE(waitFor([&] { return state() == RecordingState::Recording; }));
        RegionRecordPanel* panel = window->recordPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->isFullScreen(), c.isFullScreen);
        // Without a desktop there is no display to measure: a whole display is then an empty one.
        const auto display = AppSettings::getCurrentScreenInfo();
        const QSizeF displaySize = display ? display->GetScreenFrame().size() : QSizeF();
        EXPECT_EQ(panel->recordRect(), c.isFullScreen ? QRectF(QPointF(0, 0), displaySize) : area.adjusted(-2, -2, 2, 2));

        // Its length reached, the runner stops the recording, and the panel goes.
        window->scheduleRunner()->recordingStateDidChange(30.0, RecordingState::Recording);
        EXPECT_EQ(window->recordPanel(), nullptr);
        waitForTheFinish();
        tasks.removeTask(task);
        tasks.setCurrentRunningTask(nullptr);
    }
}

TEST_F(MainWindowPanelTest, EveryStopTakesThePanelDown)
{
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"the panel's stop button", [&] { window->recordPanel()->actionForStopRecord(); }},
        {"the tray's stop and the stop hot key", [&] { window->statusBarActionForStopRecord(nullptr); }},
        {"a scheduled stop", [&] { window->stopRecord(); }},
        {"the quit", [&] { window->finishRecordingThen([] {}); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        startRegionRecording(QRectF(300, 300, 400, 300));
        ASSERT_NE(window->recordPanel(), nullptr);
        stop();
        EXPECT_EQ(window->recordPanel(), nullptr);
        EXPECT_EQ(RegionRecordPanel::panelInstance(), nullptr);
        EXPECT_NE(state(), RecordingState::Recording) << "the recording stopped too";
        waitForTheFinish();
        EXPECT_EQ(window->recordPanel(), nullptr);
    }
}

TEST_F(MainWindowPanelTest, ARecordingThatEndsByItselfTakesThePanelAlongOneThatGoesOnKeepsIt)
{
    // The writer failed and the recording goes on in a new file: the part
    // written so far is reported while the coordinator still records.
    startRegionRecording(QRectF(300, 300, 400, 300));
    RegionRecordPanel* panel = window->recordPanel();
    ASSERT_NE(panel, nullptr);
    const platform::Error writerFailed = platform::Error::make(
        QString::fromLatin1(kRecordManagerErrorDomain), RecordManagerErrorCode::WriterFailed, QStringLiteral("full"));
    window->RecorderManagerDidFinishRecordingToOutputAtURL(window->recordManager(), recorder->outputFileURL(), 2.0,
                                                           false, &writerFailed);
    pump(100);
    EXPECT_EQ(window->recordPanel(), panel) << "the recording goes on, and so does its panel";
    closeAlerts();

    // Its display went away: the recording ends with an error, without a stop.
    recorder->endByItself();
    EXPECT_TRUE(waitFor([&] { return window->recordPanel() == nullptr; }));
    EXPECT_EQ(RegionRecordPanel::panelInstance(), nullptr);
    EXPECT_EQ(state(), RecordingState::Stopped);
    EXPECT_FALSE(window->flags().anyRecordModeSet()) << "the next start is free";
}

TEST_F(MainWindowPanelTest, ThePanelsCommandsReachTheCoordinator)
{
    startRegionRecording(QRectF(300, 300, 400, 300));
    RegionRecordPanel* panel = window->recordPanel();
    ASSERT_NE(panel, nullptr);

    EXPECT_FALSE(window->RecordPanelCurrentRecordStateIsPause());
    panel->actionForPauseRecord();
    EXPECT_TRUE(window->recordManager()->isPaused());
    EXPECT_TRUE(window->RecordPanelCurrentRecordStateIsPause());
    EXPECT_TRUE(waitFor([&] { return panel->isPausedBlinking(); })) << "the paused state reached the panel";
    panel->actionForPauseRecord();
    EXPECT_FALSE(window->recordManager()->isPaused());
    EXPECT_EQ(state(), RecordingState::Recording);
    EXPECT_TRUE(waitFor([&] { return !panel->isPausedBlinking(); }));

    // The tray's show-toolbar command toggles the toolbar, and its menu reads it.
    EXPECT_TRUE(window->statusBarCurrentRecordPanelIsShow(nullptr));
    window->statusBarActionForShowToolbar(nullptr);
    EXPECT_FALSE(panel->panelIsShowed());
    EXPECT_FALSE(window->statusBarCurrentRecordPanelIsShow(nullptr));
    window->statusBarActionForShowToolbar(nullptr);
    EXPECT_TRUE(panel->panelIsShowed());
    EXPECT_TRUE(window->statusBarCurrentRecordPanelIsShow(nullptr));

    window->_stopRecord();
    EXPECT_FALSE(window->statusBarCurrentRecordPanelIsShow(nullptr));
    window->statusBarActionForShowToolbar(nullptr); // nothing to toggle
    EXPECT_EQ(window->recordPanel(), nullptr);
}

TEST_F(MainWindowPanelTest, TheWebcamButtonShowsTheCameraInTheRegionWhileACameraIsThere)
{
    startRegionRecording(QRectF(300, 300, 400, 300));
    EXPECT_FALSE(window->RecordPanelCommandForHasUsableCameraDevices(window->recordPanel()));
    EXPECT_FALSE(window->recordPanel()->toolsWindow()->cameraButton()->isEnabled()) << "no camera here";
    window->_stopRecord();
    waitForTheFinish();

    qputenv(platform::kSyntheticCameraEnvironmentVariable, "1");
    startRegionRecording(QRectF(300, 300, 400, 300));
    RegionRecordPanel* panel = window->recordPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->toolsWindow()->cameraButton()->isEnabled());
    panel->actionForOpenOrCloseCameraWindow();
    CameraPreviewView* preview = nullptr;
    ASSERT_TRUE(waitFor([&] {
        preview = panel->cameraView()->findChild<CameraPreviewView*>();
        return preview && preview->receivedFrameCount() > 3;
    })) << "a live preview fills the webcam overlay";
    EXPECT_EQ(preview->size(), panel->cameraView()->size());

    // Switched off, and on again: one preview at a time.
    panel->actionForOpenOrCloseCameraWindow();
    ASSERT_TRUE(waitFor([&] { return panel->cameraView()->findChild<CameraPreviewView*>() == nullptr; }));
    panel->actionForOpenOrCloseCameraWindow();
    ASSERT_TRUE(waitFor([&] {
        const auto previews = panel->cameraView()->findChildren<CameraPreviewView*>();
        return previews.size() == 1 && previews.first()->receivedFrameCount() > 3;
    }));
    // The stop with the webcam on lets the camera go.
    window->_stopRecord();
    EXPECT_EQ(window->recordPanel(), nullptr);
    waitForTheFinish();
    qunsetenv(platform::kSyntheticCameraEnvironmentVariable);
}

TEST_F(MainWindowPanelTest, TheLevelAndTheLanguageReachThePanel)
{
    startRegionRecording(QRectF(300, 300, 400, 300));
    // The panel of a recording with sound shows the level the coordinator reports.
    AppSettings::setSelectedAudioDevice(2);
    window->openRecordPanel(QRectF(298, 298, 404, 304), false);
    RegionRecordPanel* panel = window->recordPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isShowAudioLevel());
    window->RecorderManagerUpdateAudioLevel(window->recordManager(), 0.1f);
    LevelIndicator* meter = panel->toolsWindow()->levelIndicator();
    EXPECT_NEAR(meter->doubleValue(),
                RegionRecordPanelGeometry::levelMeterValue(0.1, meter->maxValue()), 1e-6);

    Lang::changeLangWithLang(QStringLiteral("German"));
    window->changeLanguageText();
    EXPECT_EQ(panel->toolsWindow()->stopButton()->toolTip(), lang("Button:Stop"));
    EXPECT_EQ(lang("Button:Stop"), QStringLiteral("Stopp"));
    Lang::changeLangWithLang(QStringLiteral("English"));
    window->changeLanguageText();
    EXPECT_EQ(panel->toolsWindow()->stopButton()->toolTip(), lang("Button:Stop"));
}
