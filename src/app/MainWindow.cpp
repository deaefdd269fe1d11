// The main window's core: its launch, the record-mode gate, the names of new
// files, stop, pause and resume, the count-down and minimise steps, and the
// recording-state notification.

#include "app/MainWindow.h"

#include "app/RecordListModel.h"
#include "app/RecordingFileNames.h"
#include "app/ShellText.h"
#include "conversion/AutoConvertQueue.h"
#include "conversion/ConverterWindowController.h"
#include "platform/DispatchQueue.h"
#include "platform/X11Connection.h"
#include "recording/RecordManager.h"
#include "recording/RecordingOutputPath.h"
#include "region/FullScreenWindow.h"
#include "region/RegionRecordPanel.h"
#include "region/ZTShowRecordSettingsAlert.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleWindowController.h"
#include "sharing/CommUpload.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/ToolString.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/controls/DisplayFit.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/WindowFront.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace {

// How long the dispatcher waits for our windows to leave the screen (the
// window manager's minimise and its animation, the count-down's hide), and
// how often it looks.
constexpr int kOffScreenWaitLimitMs = 2000;
constexpr int kOffScreenPollMs = 15;
// How long a quit waits for a running recording to be finished and listed.
constexpr int kFinishBeforeQuitLimitMs = 120000;

// A window of ours that was hidden or minimised but that the X server still
// shows (the window manager has not taken it off yet).
bool aWindowOfOursIsStillOnScreen()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const WId id = window->internalWinId();
        if (id != 0 && (!window->isVisible() || window->isMinimized())
            && platform::X11Connection::isWindowOnScreen(static_cast<xcb_window_t>(id)))
            return true;
    }
    return false;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    // The coordinator touches no device until a recording starts.
    : MainWindow(std::make_unique<RecordManager>(), parent)
{
}

MainWindow::MainWindow(std::unique_ptr<RecordManager> coordinator, QWidget* parent)
    : QMainWindow(parent)
    , mRecordManager(std::move(coordinator))
{
    setObjectName(QStringLiteral("MainWindow"));
    buildWindow();
    mRecordManager->setDelegate(this);
    // Its thread starts at launch; until then the record flow's hooks find no task.
    m_scheduleRunner = std::make_unique<ScheduleRunner>(this);
    m_convertQueue = std::make_unique<AutoConvertQueue>(AutoConvertQueue::Hooks{
        [this](const QString& path) { DesktopOpen::openFinishedFile(path, this); },
        [this] { saveRecordedList(); }, [this] { reloadTable(); }, [this] { shutdown(); }});
    mTextOutputPath->setText(AppSettings::RecordFolderPath());
    updateEmptyState();
    tableViewSelectionDidChange();
    m_offScreenPoll.setInterval(kOffScreenPollMs);
    connect(&m_offScreenPoll, &QTimer::timeout, this, [this] { dispatchOnceOurWindowsAreOffScreen(); });
    installUploadAlerts();
    changeLanguageText();
}

MainWindow::~MainWindow()
{
    // The runner's thread first: it calls into this window.
    m_scheduleRunner.reset();
    delete mScheduleWindow.data();
    delete mRegionSelectWindow.data();
    m_observers.clear();
    cancelUploads();
    // Never waits: the quit waited for the uploads already (settleUploadsThen).
    CommUpload::endAll();
    // Ends a running conversion (the recording stays) before the list goes,
    // and every converter run with its ffmpeg (no partial output stays).
    m_convertQueue.reset();
    ConverterWindowController::endEveryRun();
    if (mRecordManager)
        mRecordManager->setDelegate(nullptr);
    if (mCameraWindow) {
        mCameraWindow->setCameraDelegate(nullptr);
        mCameraWindow->setDataSource(nullptr);
        delete mCameraWindow.data();
    }
}

// --- Launch ----------------------------------------------------------------------------

void MainWindow::applicationDidFinishLaunching()
{
    // Whole and centred on the primary display (its origin added: it need
    // not be at 0,0); a display of few points gets a smaller window.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        DisplayFit::fitOnDisplay(this);
        const QRect area = screen->availableGeometry();
        move(area.x() + std::max(0, (area.width() - frameGeometry().width()) / 2),
             area.y() + std::max(0, (area.height() - frameGeometry().height()) / 2));
    }

    QPointer<MainWindow> self(this);
    m_observers.emplace_back(QString::fromLatin1(kUpdateRecordingStateNotification),
                             [self](const platform::Notification& notification) {
                                 if (notification.userInfo.isEmpty())
                                     return;
                                 const RecordingState state = recordingStateOf(notification.userInfo);
                                 const double duration =
                                     notification.userInfo.value(QString::fromLatin1(kRecordDurationKey)).toDouble();
                                 platform::MainQueue::async([self, state, duration] {
                                     if (!self)
                                         return;
                                     if (state == RecordingState::Recording || state == RecordingState::Processing)
                                         self->setRecordbarButtonEnable(false);
                                     // A scheduled recording stops once it reaches its task's length.
                                     self->m_scheduleRunner->recordingStateDidChange(duration, state);
                                 });
                             });
    m_observers.emplace_back(QString::fromLatin1(kRecordVideoInfoProgressChangedNotification),
                             [self](const platform::Notification&) {
                                 platform::MainQueue::async([self] {
                                     if (self)
                                         self->reloadTable();
                                 });
                             });

    mStatusBar = std::make_unique<RecorderStatusBar>();
    mStatusBar->setDelegate(this);
    mRecordRect = QRectF();
    initRecordedList();
    recoverUnfinishedRecordings();
    mTextOutputPath->setText(AppSettings::RecordFolderPath());
    tableViewSelectionDidChange();
    // A pass over the scheduled tasks every second, for the life of the process.
    m_scheduleRunner->checkScheduleTask();

    changeLanguageText();
    // About two seconds later the window comes to the front once more, with
    // its texts set again (a language or edition file may have been slow);
    // a window of ours opened meanwhile (the schedule editor, an alert)
    // keeps the front.
    QTimer::singleShot(2000, this, [this] {
        // An alert open on the window is one of ours too: bringToFront
        // would give it the keyboard, but it has that already.
        const QWidget* active = QApplication::activeWindow();
        if (!active || active == this)
            bringToFront();
        CommLog::I(QStringLiteral("the main window's second showing after launch is over"));
        changeLanguageText();
    });
}

void MainWindow::setMainMenuAppName(const QString& name)
{
    setWindowTitle(name);
}

void MainWindow::videoQualityIsChanged(const QString& qualityTitle)
{
    if (mRecordManager)
        mRecordManager->changeVideoQuality(qualityTitle);
}

void MainWindow::showAndActivate()
{
    if (isMinimized())
        showNormal();
    else
        show();
    bringToFront();
}

void MainWindow::bringToFront()
{
    WindowFront::bringToFront(this);
}

// --- Output file -------------------------------------------------------------------------

QUrl MainWindow::getOutputFileURL()
{
    const QString base =
        mKVC.isCameraRecord() ? RecordingFileNames::kCameraCaptureBaseName : RecordingFileNames::kScreenCaptureBaseName;
    const QString folder = AppSettings::RecordFolderPath();
    const QString proposed = RecordingFileNames::nextAutomaticPath(folder, base);
    if (AppSettings::isAutoGenerateFileName())
        return QUrl::fromLocalFile(proposed);

    // A recording never replaces anything, even a file the user picked: the
    // panel does not offer to (nor resolve a link to where it points), and
    // a taken name becomes the next free one.
    const QString chosen =
        QFileDialog::getSaveFileName(this, QString(), proposed, QStringLiteral("MPEG-4 (*.mp4)"), nullptr,
                                     QFileDialog::DontConfirmOverwrite | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty()) {
        showAndActivate();
        return {};
    }
    return QUrl::fromLocalFile(RecordingOutputPath::freePath(chosen));
}

// --- Record bar and state ------------------------------------------------------------------

void MainWindow::setRecordbarButtonEnable(bool enable)
{
    mToolbarButtonAudioInput->setEnabled(enable);
    mToolbarButtonPreferences->setEnabled(enable);
    mToolbarButtonRecord->setEnabled(enable && !(mCameraWindow && mCameraWindow->isVisible()));
}

bool MainWindow::isRecording() const
{
    return mRecordManager && mRecordManager->isRecroding();
}

bool MainWindow::isPrepareStartRecording() const
{
    return mRecordManager && mRecordManager->isPrepareRecording();
}

// --- Gate ------------------------------------------------------------------------------------

bool MainWindow::outputFolderIsUsable()
{
    const QString folder = AppSettings::RecordFolderPath();
    const QFileInfo info(folder);
    if (!folder.isEmpty() && info.isDir() && info.isWritable())
        return true;
    CommLog::E(QStringLiteral("output folder is not usable: %1").arg(folder));
    ShowUI::showErrorMessage(
        ToolString::replaceString(langText("Record:OutputFolderUnavailable"), QStringLiteral("[#Folder#]"), folder),
        langText("Record:StartFailed"), this);
    return false;
}

bool MainWindow::_willStartRecord()
{
    if (mKVC.anyRecordModeSet())
        return false;
    // One sheet at a time: a start asked again (a hot key, the tray) brings it up.
    if (m_readySheetOpen) {
        CommLog::I(QStringLiteral("start refused: the ready-to-record sheet is open already"));
        if (auto* sheet = findChild<ZTShowRecordSettingsAlert*>()) {
            sheet->raise();
            sheet->activateWindow();
        }
        return false;
    }
    if (!mRecordManager)
        return false;
    const RecordingState state = mRecordManager->currentRecordingState();
    if (state == RecordingState::Recording || state == RecordingState::Paused)
        return false;
    // The writer or the microphone merge of the last recording still runs:
    // a start now would be refused by the coordinator anyway, say why.
    if (mRecordManager->isFinishingPreviousRecording() || mRecordManager->isPrepareRecording()) {
        ShowUI::showErrorMessage(langText("Record:PreviousRecordingFinishing"), langText("Record:StartFailed"), this);
        return false;
    }
    // Checked before any device is touched.
    if (!outputFolderIsUsable())
        return false;
    return !_needCheckAggregateDevice();
}

bool MainWindow::_needCheckAggregateDevice()
{
    if (AppSettings::getSelectedAudioDevice() != 3 || !m_mainDelegate)
        return false;
    return m_mainDelegate->MainWindowNeedCheckAggregateDevice(this);
}

// --- Stop, pause, resume ---------------------------------------------------------------------

void MainWindow::_stopRecord()
{
    closeRecordPanel();
    mKVC.clearFirstRecordMode();
    if (!mRecordManager)
        return;
    // Only a recording that runs is stopped: a stop of an idle coordinator
    // would post a stop and play the stop sound for nothing.
    const RecordingState state = mRecordManager->currentRecordingState();
    if (state == RecordingState::Recording || state == RecordingState::Paused)
        mRecordManager->stopRecord();
}

void MainWindow::_pauseRecord()
{
    CommLog::I(QStringLiteral("pause record"));
    if (mRecordManager)
        mRecordManager->pauseRecord();
}

void MainWindow::_resumeRecord()
{
    CommLog::I(QStringLiteral("resume record"));
    if (mRecordManager)
        mRecordManager->resumeRecord();
}

// --- Count-down and minimise -------------------------------------------------------------------

void MainWindow::_showPrepareRecordAnimation()
{
    mKVC.setBoolValue(false, MainWindowKVC::boolDidLoadPrepareRecordAnimationKey());
    if (AppSettings::isShowCountdownBeforeRecording())
        ShowUI::showCountDown(this, this);
    mKVC.setBoolValue(true, MainWindowKVC::boolDidLoadPrepareRecordAnimationKey());
}

void MainWindow::_checkIsUserNeedMinimizeMainWindowBeforeRecording()
{
    if (!platform::MainQueue::isMainThread()) {
        QPointer<MainWindow> self(this);
        platform::MainQueue::async([self] {
            if (self)
                self->_checkIsUserNeedMinimizeMainWindowBeforeRecording();
        });
        return;
    }
    m_dispatchPending = true;
    m_offScreenWaited.start();
    if (AppSettings::isMinimizeMainWindowBeforeRecording() && isVisible() && !isMinimized())
        showMinimized();
    dispatchOnceOurWindowsAreOffScreen();
}

void MainWindow::dispatchOnceOurWindowsAreOffScreen()
{
    if (!m_dispatchPending) {
        m_offScreenPoll.stop();
        return;
    }
    // Qt reports the minimise at once, long before the window manager has
    // taken the window off (and animated it): a recording started now would
    // show it. The X server's map state tells when it is gone.
    if (aWindowOfOursIsStillOnScreen()) {
        if (m_offScreenWaited.elapsed() < kOffScreenWaitLimitMs) {
            if (!m_offScreenPoll.isActive())
                m_offScreenPoll.start();
            return;
        }
        CommLog::W(QStringLiteral("a window of ours is still on the screen; the recording starts all the same"));
    }
    m_offScreenPoll.stop();
    m_dispatchPending = false;
    windowDidMiniaturize();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Our own minimise before a recording dispatches once the window is off the screen.
    if (m_dispatchPending)
        return;
    // Minimised by the user: the dispatcher decides (while idle it does nothing visible).
    QTimer::singleShot(0, this, [this] { windowDidMiniaturize(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_mainDelegate)
        m_mainDelegate->closeWindowForTerminateApp();
    else
        hide();
}

// --- Sleep after scheduled work, and the end -------------------------------------------------------

void MainWindow::shutdown()
{
    QPointer<MainWindow> self(this);
    platform::GlobalQueue::async([self] {
        QThread::sleep(5);
        platform::MainQueue::async([self] {
            AppSettings::shutdownComputer(true);
            if (self && self->m_mainDelegate)
                self->m_mainDelegate->applicationTerminateRequested();
            else
                QApplication::quit();
        });
    });
}

void MainWindow::actionForExitAPP()
{
    platform::NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kAppShouldQuitNotification));
    hide();
    if (m_mainDelegate)
        m_mainDelegate->applicationTerminateRequested();
    else
        QApplication::quit();
}

void MainWindow::finishRecordingThen(std::function<void()> done)
{
    // No scheduled task may start a recording while the program ends.
    m_scheduleRunner->stop();
    // Converter runs are stopped (a join too), never waited for on this
    // thread: the loop below goes on until their threads have ended.
    ConverterWindowController::stopEveryRun();
    if (mRecordManager) {
        const RecordingState state = mRecordManager->currentRecordingState();
        if (state == RecordingState::Recording || state == RecordingState::Paused) {
            CommLog::I(QStringLiteral("stop the recording before quitting"));
            statusBarActionForStopRecord(mStatusBar.get());
        }
    }
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto poll = std::make_shared<std::function<void()>>();
    QPointer<MainWindow> self(this);
    *poll = [self, done, poll, waited] {
        const bool busy = (self && self->mRecordManager
                           && (self->mRecordManager->isRecroding() || self->mRecordManager->isPaused()
                               || self->mRecordManager->isFinishingPreviousRecording()
                               || self->isRecoveringRecordings()))
                          || ConverterWindowController::isAnyRunActive();
        if (busy && waited->elapsed() < kFinishBeforeQuitLimitMs) {
            QTimer::singleShot(100, *poll);
            return;
        }
        if (busy)
            CommLog::E(QStringLiteral("the recording was not finished in time; quitting anyway"));
        // The finish report was queued before the coordinator went idle: one
        // more turn of the main queue lists and saves it.
        QTimer::singleShot(0, [self, done, poll] {
            *poll = nullptr;
            if (self)
                self->settleUploadsThen(done);
            else
                done();
        });
    };
    (*poll)();
}
