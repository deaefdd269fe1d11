// The shell's small windows and rules without a desktop: names of new
// recordings, the count-down's steps and date, the webcam window's states,
// level meter and callbacks, and the menu-bar item's state table.

#include "app/CameraRecordWindow.h"
#include "app/CountDownWindowController.h"
#include "app/LevelMeter.h"
#include "app/RecorderStatusBar.h"
#include "app/RecordingFileNames.h"
#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <vector>

namespace {

// Checks the shell's windows by calling their methods directly with chosen states and ticks, so no
// real recording or waiting for a timer is involved. Each test builds its own object, drives it
// through a sequence and reads labels, flags and widths after each step, so the order of the calls
// is part of what is tested. Labels are looked up through the same language table the windows use,
// while literal texts such as "Go" need English to be current. The language and the settings are
// shared by the tests through static calls, so a test sets what it depends on first.
QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

TEST(RecordingFileNames, NumbersCountFromOneOnAndSkipExistingFiles)
{
    const QString folder = testenv::home();
    // Zero stands for a counter that has not been used yet; it yields number 1, not 0.
    AppSettings::setAutoGenerateFileNameNumber(0);
    // The first recording is number 1: people count from 1.
    EXPECT_EQ(RecordingFileNames::nextAutomaticPath(folder, RecordingFileNames::kScreenCaptureBaseName),
              QDir(folder).filePath(QStringLiteral("Screen Capture 1.mp4")));
    // The counter is shared with webcam recordings.
    EXPECT_EQ(RecordingFileNames::nextAutomaticPath(folder, RecordingFileNames::kCameraCaptureBaseName),
              QDir(folder).filePath(QStringLiteral("Camera Capture 2.mp4")));

    // A reset counter never leads to an existing recording being overwritten.
    AppSettings::setAutoGenerateFileNameNumber(0);
    // With the counter back at the start and the names 1 and 2 taken, the search has to pass both
    // before it reaches 3, the first free number.
    testfiles::writeFile(QDir(folder).filePath(QStringLiteral("Screen Capture 1.mp4")), "kept");
    testfiles::writeFile(QDir(folder).filePath(QStringLiteral("Screen Capture 2.mp4")), "kept");
    EXPECT_EQ(RecordingFileNames::nextAutomaticPath(folder, RecordingFileNames::kScreenCaptureBaseName),
              QDir(folder).filePath(QStringLiteral("Screen Capture 3.mp4")));
    // The stored value is the next number to try, not the last one used: after handing out 3 it is
    // 4.
    EXPECT_EQ(AppSettings::getAutoGenerateFileNameNumber(), 4);
    // Reading the content back shows that looking for a free name left the existing recording as
    // it was.
    EXPECT_EQ(testfiles::readFile(QDir(folder).filePath(QStringLiteral("Screen Capture 1.mp4"))), "kept");
}

// The date as the list writes it in the chosen language, the time on the
// 24-hour clock.
TEST(CountDownWindow, DateIsInTheChosenLanguageOnTheTwentyFourHourClock)
{
    // Day 19 cannot be mistaken for a month, so a swapped day and month would show in both
    // languages.
    const QDate day(2026, 12, 19);
    // The times sit where a 12-hour clock would differ or a digit could be lost: 00:30 would
    // become 12:30, 15:27 would become 3:27, and 9:59 must keep its leading zero.
    const struct {
        const char* language;
        QTime time;
        const char* expected;
    } cases[] = {
        {"English", QTime(15, 27, 31), "Dec 19, 2026 15:27:31"}, {"English", QTime(0, 30, 0), "Dec 19, 2026 00:30:00"},
        {"English", QTime(12, 0, 9), "Dec 19, 2026 12:00:09"},   {"English", QTime(23, 59, 59), "Dec 19, 2026 23:59:59"},
        {"English", QTime(9, 59, 59), "Dec 19, 2026 09:59:59"},  {"German", QTime(15, 27, 31), "19.12.2026 15:27:31"},
    };
    for (const auto& c : cases) {
        // formatDate takes no language argument, so the language has to be switched before each
        // call.
        Lang::changeLangWithLang(QString::fromLatin1(c.language));
        EXPECT_EQ(CountDownWindowController::formatDate(QDateTime(day, c.time)).toStdString(), c.expected);
    }
    // Later tests expect English literals, so the language goes back. A failed EXPECT does not
    // leave the test, so this line is reached after a mismatch too.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

TEST(CountDownWindow, ShowsThreeTwoOneGoThenEnds)
{
    CountDownWindowController countDown;
    // Four steps are still to come before the first tick: 3, 2, 1 and Go.
    EXPECT_EQ(countDown.remainingSteps(), 4);
    EXPECT_EQ(countDown.directorText(), AppSettings::getUserName());
    EXPECT_FALSE(countDown.dateText().isEmpty());
    // Shown first, so that the hidden window at the end is the work of the last tick.
    countDown.show();
    // The image number is the count of steps left after the tick: the first tick goes from 4 to 3
    // and shows countDown3, the fourth reaches 0 and shows countDown0 with the word.
    const std::pair<QString, QString> steps[] = {{QStringLiteral("3"), QStringLiteral("countDown3")},
                                                 {QStringLiteral("2"), QStringLiteral("countDown2")},
                                                 {QStringLiteral("1"), QStringLiteral("countDown1")},
                                                 {QStringLiteral("Go"), QStringLiteral("countDown0")}};
    for (const auto& [step, image] : steps) {
        countDown.onTime();
        EXPECT_EQ(countDown.stepText(), step);
        EXPECT_EQ(countDown.stepImageName(), image);
        EXPECT_TRUE(countDown.isVisible());
    }
    // The fifth tick takes the count from 0 to -1, which marks the end and hides the window.
    countDown.onTime();
    EXPECT_EQ(countDown.remainingSteps(), -1);
    EXPECT_FALSE(countDown.isVisible());
    EXPECT_EQ(countDown.stepText(), QStringLiteral("Go")); // the last tick shows nothing new
}

// The last step is a word, in the chosen language.
TEST(CountDownWindow, TheLastStepIsInTheChosenLanguage)
{
    Lang::changeLangWithLang(QStringLiteral("German"));
    CountDownWindowController countDown;
    // Four ticks reach the word; a fifth would end the count-down.
    for (int i = 0; i < 4; ++i)
        countDown.onTime();
    EXPECT_EQ(countDown.stepText(), QStringLiteral("Los"));
    Lang::changeLangWithLang(QStringLiteral("English"));
}

// Records what the webcam window tells its delegate.
class CameraDelegate : public CameraRecordWindowDelegate {
public:
    // One list for all callbacks, so a test can compare their order as well as their number.
    std::vector<QString> calls;
    // The answer given to the window when it asks whether a recording may start; tests change it
    // between calls.
    bool allowStart = true;
    void cameraRecordWindowDidOpen(CameraRecordWindow*) override { calls.push_back(QStringLiteral("open")); }
    void cameraRecordWindowDidClose(CameraRecordWindow*) override { calls.push_back(QStringLiteral("close")); }
    void cameraRecordWindowDidChangeCameraDeviceName(CameraRecordWindow*, const QString& name) override
    {
        calls.push_back(QStringLiteral("camera ") + name);
    }
    void cameraRecordWindowDidChangeAudioInputDeviceName(CameraRecordWindow*, qint64 source) override
    {
        // The source number goes into the entry, so a wrong device would differ from the expected
        // text.
        calls.push_back(QStringLiteral("audio %1").arg(source));
    }
    void cameraRecordWindowDidChangeCameraQuality(CameraRecordWindow*, const QString&) override
    {
        calls.push_back(QStringLiteral("quality"));
    }
    void cameraRecordWindowStartCapturing(CameraRecordWindow*) override { calls.push_back(QStringLiteral("capture")); }
    bool cameraRecordWindowWillStartRecord(CameraRecordWindow*) override
    {
        // Logged before answering, so a refused start leaves an entry too.
        calls.push_back(QStringLiteral("will start"));
        return allowStart;
    }
    void cameraRecordwindowShouldStartRecord(CameraRecordWindow*) override { calls.push_back(QStringLiteral("start")); }
    void cameraRecordWindowDidStopRecord(CameraRecordWindow*) override { calls.push_back(QStringLiteral("stop")); }
    void cameraRecordWindowActionForPauseRecord(CameraRecordWindow*) override { calls.push_back(QStringLiteral("pause")); }
    void cameraRecordWindowActionForResumeRecord(CameraRecordWindow*) override
    {
        calls.push_back(QStringLiteral("resume"));
    }
};

TEST(WebcamWindow, LevelMeterShowsNineTenthsOfTheLevelAtMost)
{
    // Half level on a width of 20 gives 0.5 * 20 * 0.9 = 9.
    EXPECT_FLOAT_EQ(CameraRecordWindow::levelMeterValue(0.5f, 20.0), 9.0f);
    EXPECT_FLOAT_EQ(CameraRecordWindow::levelMeterValue(0.0f, 20.0), 0.0f);
    EXPECT_FLOAT_EQ(CameraRecordWindow::levelMeterValue(1.0f, 20.0), 18.0f);
    // A level above 1 is held at 1, so 2.0 gives the same 18 as full level and the bar stays
    // within its width.
    EXPECT_FLOAT_EQ(CameraRecordWindow::levelMeterValue(2.0f, 20.0), 18.0f);
}

TEST(WebcamWindow, ControlsFollowTheRecordingState)
{
    CameraRecordWindow window;
    window.changeLanguageText();
    EXPECT_FALSE(window.pauseButton()->isEnabled());
    EXPECT_FALSE(window.stopButton()->isEnabled());

    // 65 seconds must carry into the minutes and read 00:01:05 in the title.
    window.notificationRecordingState(RecordingState::Recording, 65.0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("%1 - %2 00:01:05").arg(text("Comm:WebCamera"), text("Comm:Recording")));
    EXPECT_FALSE(window.startButton()->isEnabled());
    EXPECT_FALSE(window.cameraButton()->isEnabled());
    EXPECT_TRUE(window.pauseButton()->isEnabled());
    EXPECT_EQ(window.pauseButton()->text(), text("Button:Pause"));
    EXPECT_TRUE(window.stopButton()->isEnabled());

    // The paused title carries no time, although 66 seconds are passed in.
    window.notificationRecordingState(RecordingState::Paused, 66.0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("%1 - %2").arg(text("Comm:WebCamera"), text("Comm:Paused")));
    EXPECT_EQ(window.pauseButton()->text(), text("Button:Resume"));

    // Stopped while paused: Resume stays written but disabled.
    window.notificationRecordingState(RecordingState::Stopped, 0.0);
    EXPECT_EQ(window.windowTitle(), text("Comm:WebCamera"));
    EXPECT_TRUE(window.startButton()->isEnabled());
    EXPECT_FALSE(window.pauseButton()->isEnabled());
    EXPECT_EQ(window.pauseButton()->text(), text("Button:Resume"));
    EXPECT_FALSE(window.stopButton()->isEnabled());

    // While the recording is being processed neither start nor stop is possible; MergeDone is what
    // frees the start button again.
    window.notificationRecordingState(RecordingState::Processing, 0.0);
    EXPECT_FALSE(window.startButton()->isEnabled());
    EXPECT_FALSE(window.stopButton()->isEnabled());
    window.notificationRecordingState(RecordingState::MergeDone, 0.0);
    EXPECT_TRUE(window.startButton()->isEnabled());
    // The button still says Resume from the earlier pause, so a new recording has to write Pause
    // back.
    window.notificationRecordingState(RecordingState::Recording, 1.0);
    EXPECT_EQ(window.pauseButton()->text(), text("Button:Pause"));
}

TEST(WebcamWindow, ActionsReachTheDelegate)
{
    // With the count-down off, "start" is expected straight after "will start", within the same
    // call.
    AppSettings::setBoolShowCountdonwBeforeRecording(false);
    CameraRecordWindow window;
    CameraDelegate delegate;
    // Set before the first action, since callbacks are logged from here on. The expected list
    // begins with the first camera choice, so neither this call nor the language change may report
    // anything.
    window.setCameraDelegate(&delegate);
    window.changeLanguageText();

    // Choosing no camera is reported like any other choice, but leaves nothing to record, so start
    // is disabled.
    window.actionForChangeCameraDevice(text("Comm:None"));
    EXPECT_FALSE(window.startButton()->isEnabled());
    window.actionForChangeCameraDevice(QStringLiteral("Reelwright Test Camera"));
    EXPECT_TRUE(window.startButton()->isEnabled());

    // The refused attempt adds "will start" alone; the allowed one adds "will start" and then
    // "start".
    delegate.allowStart = false;
    window.actionForStartRecord();
    delegate.allowStart = true;
    window.actionForStartRecord();

    // The same action pauses or resumes depending on the state the window was last told, so each
    // call is preceded by a notification.
    window.notificationRecordingState(RecordingState::Recording, 1.0);
    window.actionForPauseOrResume();
    window.notificationRecordingState(RecordingState::Paused, 1.0);
    window.actionForPauseOrResume();
    window.actionForStopRecord();
    window.actionForCloseCameraRecordWindow();

    const std::vector<QString> expected = {QStringLiteral("camera ") + text("Comm:None"),
                                           QStringLiteral("camera Reelwright Test Camera"),
                                           QStringLiteral("will start"),
                                           QStringLiteral("will start"),
                                           QStringLiteral("start"),
                                           QStringLiteral("pause"),
                                           QStringLiteral("resume"),
                                           QStringLiteral("stop"),
                                           QStringLiteral("close")};
    // Comparing whole lists also catches extra callbacks, for instance one sent by a state
    // notification.
    EXPECT_EQ(delegate.calls, expected);
    EXPECT_FALSE(window.isVisible());
}

TEST(MenuBarItem, ItemsAndViewFollowTheRecordingState)
{
    RecorderStatusBar bar;
    EXPECT_EQ(bar.imageName(), QStringLiteral("macLogo"));
    EXPECT_EQ(bar.viewWidth(), 30);
    // An action's visible flag can be read without opening the menu. When idle, stop is shown but
    // disabled, while pause is hidden altogether.
    EXPECT_TRUE(bar.startItem()->isVisible());
    EXPECT_TRUE(bar.stopItem()->isVisible());
    EXPECT_FALSE(bar.stopItem()->isEnabled());
    EXPECT_FALSE(bar.pauseItem()->isVisible());
    EXPECT_FALSE(bar.recordPanelItem()->isVisible());

    bar.applyRecordingState(RecordingState::Recording, 0.0);
    // The item widens from 30 to 90 to make room for the running time beside the image.
    EXPECT_EQ(bar.viewWidth(), 90);
    EXPECT_EQ(bar.title(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(bar.isBlinking());
    EXPECT_FALSE(bar.startItem()->isVisible());
    EXPECT_TRUE(bar.pauseItem()->isVisible());
    EXPECT_TRUE(bar.stopItem()->isEnabled());
    EXPECT_TRUE(bar.recordPanelItem()->isVisible());
    EXPECT_FALSE(bar.preferencesItem()->isEnabled());
    // Repeating the same state with a new time must still refresh the title.
    bar.applyRecordingState(RecordingState::Recording, 7.0);
    EXPECT_EQ(bar.title(), QStringLiteral("00:00:07"));

    bar.applyRecordingState(RecordingState::Paused, 8.0);
    EXPECT_EQ(bar.title(), text("Comm:Paused"));
    // The width here follows a translated text, so a lower bound is checked where the other states
    // have exact widths.
    EXPECT_GT(bar.viewWidth(), 35);
    EXPECT_FALSE(bar.pauseItem()->isVisible());
    EXPECT_TRUE(bar.resumeItem()->isVisible());

    bar.applyRecordingState(RecordingState::Processing, 8.0);
    EXPECT_EQ(bar.viewWidth(), 30);
    EXPECT_FALSE(bar.isBlinking());
    // Start takes its place in the menu again but stays disabled until MergeDone, while the
    // preferences are already available.
    EXPECT_TRUE(bar.startItem()->isVisible());
    EXPECT_FALSE(bar.startItem()->isEnabled());
    EXPECT_TRUE(bar.stopItem()->isVisible());
    EXPECT_FALSE(bar.stopItem()->isEnabled());
    EXPECT_TRUE(bar.preferencesItem()->isEnabled());

    bar.applyRecordingState(RecordingState::MergeDone, 0.0);
    EXPECT_TRUE(bar.startItem()->isEnabled());
    EXPECT_FALSE(bar.stopItem()->isEnabled());
    // A second recording must enable stop again after processing had disabled it.
    bar.applyRecordingState(RecordingState::Recording, 1.0);
    EXPECT_TRUE(bar.stopItem()->isVisible());
    EXPECT_TRUE(bar.stopItem()->isEnabled());
}

} // namespace
