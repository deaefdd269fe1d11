// The recording panel in the main window: opened around every screen
// recording once the recording runs, its commands answered through the
// coordinator, and closed by every stop and by a recording that ends by
// itself (an error, a vanished display), but not while the recording goes on
// in a new file after a writer error.

#include "app/MainWindow.h"

#include "recording/CameraPreviewView.h"
#include "recording/RecordManager.h"
#include "region/RegionRecordCameraView.h"
#include "region/RegionRecordPanel.h"
#include "schedule/ScheduleRunner.h"
#include "shared/controls/ShowUI.h"

#include <QMenu>

// --- Opening and closing ---------------------------------------------------------------------

void MainWindow::openRecordPanel(const QRectF& recordRect, bool isFullScreen)
{
    closeRecordPanel();
    mRegionRecordPanel = ShowUI::showRegionRecordPanel<RegionRecordPanel>(
        static_cast<RegionRecordPanelDelegate*>(this), recordRect, isFullScreen);
}

void MainWindow::closeRecordPanel()
{
    if (!mRegionRecordPanel)
        return;
    // Dropped at once, also from inside its own stop button: the panel sends
    // nothing more and its windows go with the event loop.
    std::unique_ptr<RegionRecordPanel> panel = std::move(mRegionRecordPanel);
    panel->clear();
}

void MainWindow::recordingDidEndCloseRecordPanel()
{
    // A recording that runs keeps its panel: the one that goes on in a new
    // file after a writer error, or a newer one started meanwhile.
    const RecordingState state = mRecordManager ? mRecordManager->currentRecordingState() : RecordingState::Idle;
    if (state == RecordingState::Recording || state == RecordingState::Paused || !mRegionRecordPanel)
        return;
    closeRecordPanel();
    // It ended without a stop of ours (an error, a display that went away):
    // its record mode ends too, or no start would pass the gate again. No
    // other start can be under way while the panel still exists.
    if (mKVC.isRegionRecord() || mKVC.isFullScreenRecord())
        mKVC.clearFirstRecordMode();
}

RegionRecordPanel* MainWindow::recordPanel() const
{
    return mRegionRecordPanel.get();
}

bool MainWindow::hasUsableCameraDevices() const
{
    if (!mRecordManager)
        return false;
    const std::unique_ptr<QMenu> cameras(mRecordManager->cameraDevicesMenu());
    return cameras && !cameras->actions().isEmpty();
}

void MainWindow::addCameraPreview(QWidget* host)
{
    if (!mRecordManager || !host)
        return;
    // A host shown again gets a fresh preview.
    for (QWidget* old : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    QWidget* preview = mRecordManager->getCameraPreviewlayerWithCameraRect(QRectF(host->rect()));
    if (!preview)
        return;
    preview->setParent(host);
    preview->setGeometry(host->rect());
    if (auto* view = dynamic_cast<CameraPreviewView*>(preview))
        view->setFollowsParentSize(true);
    preview->show();
}

// --- What the panel asks -----------------------------------------------------------------------

bool MainWindow::RecordPanelCommandForHasUsableCameraDevices(RegionRecordPanel*)
{
    return hasUsableCameraDevices();
}

bool MainWindow::RecordPanelCurrentRecordStateIsPause()
{
    return mRecordManager && mRecordManager->isPaused();
}

void MainWindow::RecordPanelCommandForPauseRecord(RegionRecordPanel*)
{
    _pauseRecord();
}

void MainWindow::RecordPanelCommandForResumeRecord(RegionRecordPanel*)
{
    _resumeRecord();
}

void MainWindow::RecordPanelCommandForStopRecord(RegionRecordPanel*)
{
    // A scheduled task being recorded counts as stopped by hand.
    m_scheduleRunner->checkScheduleTaskWhenStopRecordByManually();
    _stopRecord();
}

void MainWindow::RecordPanel(RegionRecordPanel*, RegionRecordCameraView* commandForOpenCamera)
{
    addCameraPreview(commandForOpenCamera);
    if (mRecordManager)
        mRecordManager->startCameraCapturing();
}

void MainWindow::RecordPanelCmmandForCloseCamera(RegionRecordPanel*)
{
    if (mRecordManager)
        mRecordManager->stopCameraCapturing();
}
