// The record flow: every request to record (record menu, menu-bar item, hot
// keys, webcam window) through the gate, the ready-to-record sheet, the
// region overlay, the file name and the count-down to the coordinator, with
// the dispatcher that runs once the main window is minimised.

#include "app/MainWindow.h"

#include "app/RecordErrorTexts.h"
#include "app/ShellSeams.h"
#include "app/ShellText.h"
#include "platform/Error.h"
#include "recording/RecordManager.h"
#include "region/FullScreenWindow.h"
#include "region/RegionRecordFlow.h"
#include "region/RegionRecordPanel.h"
#include "region/ZTShowRecordSettingsAlert.h"
#include "schedule/ScheduleRunner.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/ToolScreen.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/DisplayFit.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/WindowFront.h"

#include <QApplication>
#include <QMenu>
#include <QToolButton>

// --- Start requests ------------------------------------------------------------------------

bool MainWindow::checkShowRecordSettingsAlert()
{
    // The ready-to-record sheet, unless the user switched it off. Its modal
    // run still takes the hot keys and the tray: the gate sees it open.
    m_readySheetOpen.store(true);
    const bool goOn = ZTShowRecordSettingsAlert::runBeforeRecording(this);
    m_readySheetOpen.store(false);
    return goOn;
}

void MainWindow::actionForRegionRecord()
{
    if (!_willStartRecord())
        return;
    // The display of the window with the keyboard, taken before the sheet has it.
    const std::optional<ScreenInfo> display = ToolScreen::getMainScreenInfo();
    if (!checkShowRecordSettingsAlert())
        return;
    mKVC.setBoolValue(true, MainWindowKVC::boolRegionRecordKey());
    AppSettings::setCurrentScreenInfo(display);
    _checkIsUserNeedMinimizeMainWindowBeforeRecording();
}

void MainWindow::actionForFullScreenRecord()
{
    if (!_willStartRecord())
        return;
    const std::optional<ScreenInfo> display = ToolScreen::getMainScreenInfo();
    if (!checkShowRecordSettingsAlert())
        return;
    mKVC.setBoolValue(true, MainWindowKVC::boolFullScreenRecordKey());
    AppSettings::setCurrentScreenInfo(display);
    const QUrl file = getOutputFileURL();
    if (file.isEmpty()) {
        CommLog::I(QStringLiteral("cancel full screen record because user not type file path"));
        _stopRecord();
        return;
    }
    mRecordManager->setOutputURL(file);
    _showPrepareRecordAnimation();
    _checkIsUserNeedMinimizeMainWindowBeforeRecording();
}

void MainWindow::actionForOpenCameraRecordWindow()
{
    // The tray, the start hot key and a scheduled task come here too.
    if (!hasUsableCameraDevices()) {
        showNoCameraFound();
        return;
    }
    _openCameraWindow();
}

void MainWindow::showNoCameraFound()
{
    CommLog::W(QStringLiteral("webcam asked for, but no camera was found"));
    ShowUI::showAlertMessage(langText("Comm:NoCameraFoundHint"), langText("Comm:NoCameraFound"), this,
                             AlertSheet::Warning);
}

void MainWindow::_openCameraWindow()
{
    if (!mRecordManager)
        return;
    if (!mCameraWindow) {
        mCameraWindow = CameraRecordWindow::loadFromNib();
        if (!mCameraWindow)
            return;
        m_cameraWindowExists.store(true);
    }
    // Prepared at every opening: a camera missing at an earlier one may be
    // there now. The window stays hidden until one is.
    if (!mRecordManager->prepareCameraRecorder()) {
        CommLog::E(QStringLiteral("init camera recorder failed"));
        return;
    }
    mCameraWindow->setDataSource(this);
    mCameraWindow->setCameraDelegate(this);
    CommLog::I(QStringLiteral("init camera recorder succ"));
    DisplayFit::fitOnDisplay(mCameraWindow, this);
    mCameraWindow->show();
    // Opened again (the start hot key) while an alert on it says why a start failed.
    WindowFront::bringToFront(mCameraWindow);
    mCameraWindow->_awakeFromNib();
}

// --- Dispatcher ----------------------------------------------------------------------------------

void MainWindow::windowDidMiniaturize()
{
    if (!mRecordManager)
        return;
    const RecordingState state = mRecordManager->currentRecordingState();
    if (state == RecordingState::Recording || state == RecordingState::Paused)
        return;
    if (mKVC.isRegionRecord() && mKVC.didLoadPrepareRecordAnimation()) {
        platform::Error error;
        if (!mRecordManager->startRegionRecord(mRecordManager->outputURL(), mRecordRect, false, &error)) {
            startRecordingFailed(error);
            return;
        }
        // Around the region, just outside the recorded pixels.
        openRecordPanel(mRecordRect.adjusted(-2, -2, 2, 2), false);
        return;
    }
    if (mKVC.isRegionRecord()) {
        openRegionSelection();
        return;
    }
    if (mKVC.isFullScreenRecord()) {
        startFullScreenRecording();
        return;
    }
    // No record mode: the start of a scheduled task's recording, when the
    // runner asked for one (a minimise by hand starts nothing).
    AppSettings::setCurrentScreenInfo(std::nullopt);
    m_scheduleRunner->startCurrentTaskRecording();
}

void MainWindow::startFullScreenRecording()
{
    const auto screen = AppSettings::getCurrentScreenInfo();
    const QSizeF size = screen ? screen->GetScreenFrame().size() : QSizeF();
    const QRectF region(QPointF(0, 0), size);
    platform::Error error;
    if (!mRecordManager->startRegionRecord(mRecordManager->outputURL(), region, true, &error)) {
        startRecordingFailed(error);
        return;
    }
    openRecordPanel(region, true);
}

void MainWindow::startRecordingFailed(const platform::Error& error)
{
    mKVC.clearFirstRecordMode();
    mRecordManager->clear();
    showAndActivate();
    const RecordErrorText text = recordStartErrorText(error);
    ShowUI::showErrorMessage(text.detail, text.heading, this);
}

// The region overlay over the current display (the display of the window
// with the keyboard when none is stored), with the windows on screen for
// snapping and the display's last rectangle, shown 0.2 seconds later.
void MainWindow::openRegionSelection()
{
    std::optional<ScreenInfo> display = AppSettings::getCurrentScreenInfo();
    if (!display) {
        display = ToolScreen::getMainScreenInfo();
        AppSettings::setCurrentScreenInfo(display);
    }
    if (!display) {
        CommLog::E(QStringLiteral("no display to choose a region on"));
        didCancelSelectRegion();
        return;
    }
    // A dispatcher run again while the user chooses keeps the choice: the
    // overlay is dropped only once it has answered.
    if (mRegionSelectWindow)
        return;
    mRegionSelectWindow =
        RegionRecordFlow::openOverlay(*display, RegionRecordFlow::initialRegion(display), this, 200);
}

FullScreenWindow* MainWindow::regionSelectWindow() const
{
    return mRegionSelectWindow;
}

void MainWindow::selectRegionWindow(FullScreenWindow* window, const QRectF& rect)
{
    // Out of the picture before the count-down and the recording; ended only
    // once its own event is over.
    window->setWindowOpacity(0);
    window->orderOut();
    window->setRegionDelegate(nullptr);
    window->deleteLater();
    if (mRegionSelectWindow == window)
        mRegionSelectWindow = nullptr;
    selectRegionWindowDidSelectRegionRect(rect);
}

void MainWindow::didCancelSelectRegion(FullScreenWindow* window)
{
    window->orderOut();
    window->setRegionDelegate(nullptr);
    window->deleteLater();
    if (mRegionSelectWindow == window)
        mRegionSelectWindow = nullptr;
    didCancelSelectRegion();
}

void MainWindow::selectRegionWindowDidSelectRegionRect(const QRectF& rect)
{
    mRecordRect = rect;
    // Offered again on this display next time, also after a relaunch.
    RegionRecordFlow::rememberRegion(rect, AppSettings::getCurrentScreenInfo());
    QTimer::singleShot(0, this, [this] {
        const QUrl file = getOutputFileURL();
        if (file.isEmpty()) {
            _stopRecord();
            return;
        }
        mRecordManager->setOutputURL(file);
        _showPrepareRecordAnimation();
        _checkIsUserNeedMinimizeMainWindowBeforeRecording();
    });
}

void MainWindow::didCancelSelectRegion()
{
    mKVC.setBoolValue(false, MainWindowKVC::boolRegionRecordKey());
    showAndActivate();
}

// --- Webcam window -----------------------------------------------------------------------------

void MainWindow::cameraRecordWindowPrepareCameraPreviewBackLayer(CameraRecordWindow*, QWidget* layer)
{
    addCameraPreview(layer);
}

QMenu* MainWindow::cameraRecordWindowCanSelectCameraDeviceList(CameraRecordWindow*)
{
    return mRecordManager ? mRecordManager->cameraDevicesMenu() : nullptr;
}

QString MainWindow::cameraRecordWindowCurrentSelectedCameraDeviceName(CameraRecordWindow*)
{
    return mRecordManager ? mRecordManager->currentSelectedCameraName() : QString();
}

void MainWindow::cameraRecordWindowDidOpen(CameraRecordWindow*)
{
    mToolbarButtonRecord->setEnabled(false);
}

void MainWindow::cameraRecordWindowStartCapturing(CameraRecordWindow* window)
{
    mRecordManager->setNeedShowAudioLevel(window->canShowAudioLevel());
    mRecordManager->startCameraCapturing();
}

void MainWindow::cameraRecordWindowDidChangeCameraDeviceName(CameraRecordWindow*, const QString& name)
{
    mRecordManager->changeCameraDeviceWithName(name);
}

void MainWindow::cameraRecordWindowDidChangeAudioInputDeviceName(CameraRecordWindow*, qint64 source)
{
    mRecordManager->changeCameraAudioInputDevice(source);
}

void MainWindow::cameraRecordWindowDidChangeCameraQuality(CameraRecordWindow*, const QString& quality)
{
    if (mRecordManager)
        mRecordManager->changeVideoQuality(quality);
}

bool MainWindow::cameraRecordWindowWillStartRecord(CameraRecordWindow*)
{
    if (!_willStartRecord() || !checkShowRecordSettingsAlert())
        return false;
    mKVC.setBoolValue(true, MainWindowKVC::boolCameraRecordKey());
    const QUrl file = getOutputFileURL();
    if (file.isEmpty()) {
        CommLog::I(QStringLiteral("cancel full camera record because user not type file path"));
        _stopRecord();
        return false;
    }
    mRecordManager->setOutputURL(file);
    return true;
}

void MainWindow::cameraRecordwindowShouldStartRecord(CameraRecordWindow* window)
{
    window->raise();
    platform::Error error;
    if (!mRecordManager->startCameraRecord(mRecordManager->outputURL(), &error)) {
        mKVC.clearFirstRecordMode();
        mRecordManager->clear();
        const RecordErrorText text = recordStartErrorText(error);
        ShowUI::showErrorMessage(text.detail, text.heading, window);
    }
}

void MainWindow::cameraRecordWindowDidStopRecord(CameraRecordWindow*)
{
    _stopRecord();
    m_scheduleRunner->cameraWindowDidEndRecording();
}

void MainWindow::cameraRecordWindowActionForPauseRecord(CameraRecordWindow*)
{
    _pauseRecord();
}

void MainWindow::cameraRecordWindowActionForResumeRecord(CameraRecordWindow*)
{
    _resumeRecord();
}

void MainWindow::cameraRecordWindowDidClose(CameraRecordWindow* window)
{
    // A paused recording is left paused: the menu-bar item can still stop it.
    if (mRecordManager->currentRecordingState() == RecordingState::Recording)
        mRecordManager->stopRecord();
    mRecordManager->stopCameraCapturing();
    mKVC.setBoolValue(false, MainWindowKVC::boolCameraRecordKey());
    mToolbarButtonRecord->setEnabled(true);
    m_scheduleRunner->cameraWindowDidEndRecording();
    m_cameraWindowExists.store(false);
    if (mCameraWindow == window)
        mCameraWindow = nullptr;
    window->setCameraDelegate(nullptr);
    window->setDataSource(nullptr);
    window->deleteLater();
}

// --- Menu-bar item and hot keys --------------------------------------------------------------------

void MainWindow::statusBarActionForStartRecord(RecorderStatusBar*)
{
    if (!mRecordManager || mRecordManager->isRecroding())
        return;
    switch (AppSettings::getLastRecordType()) {
    case RecordType::Camera:
        actionForOpenCameraRecordWindow();
        break;
    case RecordType::FullScreen:
        actionForFullScreenRecord();
        break;
    default:
        actionForRegionRecord();
        break;
    }
}

void MainWindow::statusBarActionForPauseRecord(RecorderStatusBar*)
{
    _pauseRecord();
}

void MainWindow::statusBarActionForResumeRecord(RecorderStatusBar*)
{
    _resumeRecord();
}

void MainWindow::statusBarActionForStopRecord(RecorderStatusBar*)
{
    // A scheduled task being recorded counts as stopped by hand.
    m_scheduleRunner->checkScheduleTaskWhenStopRecordByManually();
    _stopRecord();
    if (mCameraWindow && mCameraWindow->isVisible())
        mCameraWindow->closeCameraWindow();
}

void MainWindow::statusBarActionForShowToolbar(RecorderStatusBar*)
{
    if (mRegionRecordPanel)
        mRegionRecordPanel->showRecordPanel(!mRegionRecordPanel->panelIsShowed());
}

void MainWindow::statusBarActionForOpenPreferences(RecorderStatusBar*)
{
    ShellSeams::openPreferencesWindow(*this, 0);
}

void MainWindow::statusBarActionForOpenMainWindow(RecorderStatusBar*)
{
    showAndActivate();
}

void MainWindow::statusBarActionForExitApp(RecorderStatusBar*)
{
    actionForExitAPP();
}

bool MainWindow::statusBarIsCurrentRecordingTypeIsCamera(RecorderStatusBar*)
{
    return mKVC.isCameraRecord();
}

RecordingState MainWindow::statusbarGetCurrentRecorderState(RecorderStatusBar*)
{
    return mRecordManager ? mRecordManager->currentRecordingState() : RecordingState::Idle;
}

bool MainWindow::statusBarCurrentRecordPanelIsShow(RecorderStatusBar*)
{
    return mRegionRecordPanel && mRegionRecordPanel->panelIsShowed();
}
