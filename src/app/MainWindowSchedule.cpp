// Scheduled recording in the main window: what the schedule runner asks of
// the record flow (its starts, the stop at the task's length, the webcam
// window, the schedule label, the sleep afterwards), and the schedule editor
// with its area chosen on the region overlay.

#include "app/MainWindow.h"

#include "app/RecordErrorTexts.h"
#include "app/ShellText.h"
#include "recording/RecordManager.h"
#include "region/FullScreenWindow.h"
#include "region/RegionRecordFlow.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleWindowController.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/ToolScreen.h"
#include "shared/controls/DisplayFit.h"
#include "shared/controls/ShowUI.h"

#include <QLabel>
#include <QPointer>
#include <utility>

namespace {

// The overlay over the first display, where a task's area is recorded, with
// its answers going to the editor. An editor that is gone by then leaves the
// overlay to end itself.
QWidget* openScheduleAreaOverlay(ScheduleWindowController* editor, const QRectF& start)
{
    const auto first = ToolScreen::getScreenInfoWithScreen(ToolScreen::getFirstScreen());
    if (!first) {
        CommLog::E(QStringLiteral("no display to choose a schedule area on"));
        return nullptr;
    }
    const QPointer<ScheduleWindowController> guard(editor);
    return RegionRecordFlow::openOverlay(
        *first, start,
        [guard](FullScreenWindow* overlay, const QRectF& rect) {
            overlay->orderOut();
            if (guard)
                guard->selectRegionWindow(rect);
            else
                overlay->deleteLater();
        },
        [guard](FullScreenWindow* overlay) {
            overlay->orderOut();
            if (guard)
                guard->didCancelSelectRegion();
            else
                overlay->deleteLater();
        },
        0);
}

} // namespace

// --- The schedule editor -------------------------------------------------------------------

void MainWindow::actionForOpenScheduleTaskWindow()
{
    if (!mScheduleWindow) {
        mScheduleWindow = new ScheduleWindowController(this);
        mScheduleWindow->setDelegate(this);
        mScheduleWindow->setMainWindow(this);
        mScheduleWindow->setRegionOverlayOpener(openScheduleAreaOverlay);
    }
    // Every showing reloads the tasks and resets the form (the first one
    // too: the webcam choice needs the delegate set above).
    mScheduleWindow->_windowWillShow();
    DisplayFit::fitOnDisplay(mScheduleWindow, this);
    // It comes up over the main window, not where the window manager puts
    // a new window; shown already, it stays where the user put it.
    if (!mScheduleWindow->isVisible())
        DisplayFit::centreOn(mScheduleWindow, this);
    mScheduleWindow->showNormal();
    mScheduleWindow->raise();
    mScheduleWindow->activateWindow();
}

ScheduleWindowController* MainWindow::scheduleWindow() const
{
    return mScheduleWindow;
}

bool MainWindow::scheduleTaskCanUseCamera(ScheduleWindowController*)
{
    return hasUsableCameraDevices();
}

void MainWindow::scheduleTaskDidClose(ScheduleWindowController*) {}

// --- What the runner asks of the record flow ---------------------------------------------

void MainWindow::setScheduleTaskTitle(const QString& title, bool isShow)
{
    mScheduleTaskLabel->setText(title);
    mScheduleTaskLabel->setVisible(isShow);
}

bool MainWindow::isRecording()
{
    // A task that comes due waits for the user's own recording from its
    // start (the ready-to-record sheet, overlay, count-down) until its file
    // is finished: the coordinator refuses a start before that, and one
    // made under the sheet would record it.
    if (m_readySheetOpen.load() || mKVC.anyRecordModeSet() || !mRecordManager)
        return true;
    return mRecordManager->isRecroding() || mRecordManager->isPaused() || mRecordManager->isPrepareRecording()
           || mRecordManager->isFinishingPreviousRecording();
}

// While the user's own start is under way (the ready-to-record sheet, the
// overlay, the count-down, the webcam window's start) the dispatcher would
// drive that start instead, or record the sheet: the task waits, and the
// runner asks again.
void MainWindow::checkIsUserNeedMinimizeMainWindowBeforeRecording()
{
    if (!m_readySheetOpen.load() && !mKVC.anyRecordModeSet())
        _checkIsUserNeedMinimizeMainWindowBeforeRecording();
}

void MainWindow::recordDispatch()
{
    if (!m_readySheetOpen.load() && !mKVC.anyRecordModeSet())
        windowDidMiniaturize();
}

bool MainWindow::startScheduleTaskRegionRecord(const QUrl& fileURL, const QRectF& region)
{
    platform::Error error;
    if (mRecordManager->startScheduleTaskRegionRecord(fileURL, region, &error))
        return true;
    scheduledStartFailed(error);
    return false;
}

bool MainWindow::startScheduleTaskCameraRecord(const QUrl& fileURL)
{
    platform::Error error;
    if (mRecordManager->startScheduleTaskCameraRecord(fileURL, &error))
        return true;
    scheduledStartFailed(error);
    return false;
}

void MainWindow::scheduledStartFailed(const platform::Error& error)
{
    CommLog::E(QStringLiteral("the scheduled recording did not start: %1").arg(error.localizedDescription()));
    mRecordManager->clear();
    // Shown under the runner's message, which names the task.
    m_scheduledStartFailure = recordStartErrorText(error).detail;
}

void MainWindow::showRecordPanel(const QRectF& rect, bool isFullScreen)
{
    // A whole display gets the panel of the user's own full-display
    // recordings: the display itself, with no boundary to keep outside.
    if (isFullScreen) {
        const auto screen = AppSettings::getCurrentScreenInfo();
        openRecordPanel(QRectF(QPointF(0, 0), screen ? screen->GetScreenFrame().size() : QSizeF()), true);
        return;
    }
    openRecordPanel(rect, false);
}

void MainWindow::stopRecord()
{
    _stopRecord();
}

void MainWindow::bringMainWindowToFront()
{
    showAndActivate();
}

void MainWindow::openCameraRecordWindow()
{
    actionForOpenCameraRecordWindow();
}

bool MainWindow::isCameraWindowVisible()
{
    return mCameraWindow && mCameraWindow->isVisible();
}

void MainWindow::closeCameraWindow()
{
    if (mCameraWindow)
        mCameraWindow->closeCameraWindow();
}

void MainWindow::showScheduleTaskError(const QString& message)
{
    // Under the heading that names the task: why the coordinator refused
    // it, else (the webcam window did not come) what to try.
    QString why = std::exchange(m_scheduledStartFailure, QString());
    if (why.isEmpty())
        why = langText("Record:StartFailedHint");
    ShowUI::showErrorMessage(why, message, this);
}
