#pragma once
// The main window: the hub of the program. It owns the recording coordinator,
// the menu-bar item, the list of recordings and the webcam window, turns every
// request to record (record menu, menu-bar item, hot keys, webcam window)
// into calls on the coordinator, and turns each finished file into a list
// entry. It opens the region overlay before a region recording and runs the
// schedule runner, whose recordings go through the same record flow.
//
//   MainWindow.cpp            launch, flags and gate, file names, stop/pause/resume
//   MainWindowRecordFlow.cpp  the start requests, the dispatcher, the region overlay, webcam and menu-bar commands
//   MainWindowSchedule.cpp    the schedule runner's record flow and the schedule editor
//   MainWindowPanel.cpp       the recording panel around each screen recording and its commands
//   MainWindowResults.cpp     the coordinator's reports, the automatic conversion
//   MainWindowList.cpp        the list of recordings and its commands
//   MainWindowRecovery.cpp    the recordings a crash left behind, at launch
//   MainWindowUpload.cpp      the upload commands, menu and sheets
//   MainWindowTexts.cpp       layout texts and icons
//   MainWindowMenus.cpp       the toolbar's drop-down menus, the application menu and their commands
//
// Threading: main thread only, except the RecorderManagerDelegate callbacks,
// which arrive on the engine's threads and hand their work to the main queue,
// and ScheduleRunnerDelegate::isRecording(), which the runner thread asks.

#include "app/CameraRecordWindow.h"
#include "app/LaunchRecovery.h"
#include "app/MainWindowKVC.h"
#include "app/RecorderStatusBar.h"
#include "app/preferences/PreferencesWindowOpener.h"
#include "conversion/ConverterWindowController.h"
#include "platform/NotificationCenter.h"
#include "recording/RecorderManagerDelegate.h"
#include "region/FullScreenWindowDelegate.h"
#include "region/RegionRecordPanelDelegate.h"
#include "schedule/ScheduleRunnerDelegate.h"
#include "schedule/ScheduleTaskDelegate.h"
#include "shared/LanguageChangeListener.h"
#include "shared/RecordedVideoInfo.h"

#include <QHash>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AutoConvertQueue;
class FullScreenWindow;
class MainWindow;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;
class RecordListModel;
class RecordManager;
class RegionRecordPanel;
class RenameWindow;
class ScheduleRunner;
class ScheduleWindowController;
class ZTRightMenuTableView;
class ZTUploadVideoInfoWindowController;
class ZTVideoUploadSettingController;
class ZTViewMenu;

class LogWindow;
class QMenuBar;
class ZTViewMenu;
class ZTViewMenuItem;
class ZTVolumeWIndowController;

// The main window's callbacks to the application delegate.
class MainWindowDelegate {
public:
    virtual ~MainWindowDelegate() = default;
    // Asked before a recording with both sound sources; true refuses the start
    // because the aggregate device had to be re-created.
    virtual bool MainWindowNeedCheckAggregateDevice(MainWindow* window) = 0;
    // The main window's close button.
    virtual void closeWindowForTerminateApp() = 0;
    // The exit command asks the application to terminate.
    virtual void applicationTerminateRequested() = 0;
};

class MainWindow : public QMainWindow,
                   public LanguageChangeListener,
                   public RecorderManagerDelegate,
                   public CameraRecordWindowDataSource,
                   public CameraRecordWindowDelegate,
                   public RecorderStatusBarDelegate,
                   public FullScreenWindowDelegate,
                   public RegionRecordPanelDelegate,
                   public ScheduleRunnerDelegate,
                   public ScheduleTaskDelegate {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // With a coordinator of the caller's (tests give one over their own recorders).
    explicit MainWindow(std::unique_ptr<RecordManager> coordinator, QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- Launch, flags, gate (MainWindow.cpp) -----------------------------------
    void applicationDidFinishLaunching();
    void setMainMenuAppName(const QString& name);
    void videoQualityIsChanged(const QString& qualityTitle);
    // The file of the next recording, or an empty URL when the user cancelled
    // the save panel.
    QUrl getOutputFileURL();
    void setRecordbarButtonEnable(bool enable) override;
    bool isRecording() const;
    bool isPrepareStartRecording() const;
    // The start gate: false refuses the start (with a message where the user
    // must learn why).
    bool _willStartRecord();
    bool _needCheckAggregateDevice();
    void _stopRecord();
    void _pauseRecord();
    void _resumeRecord();
    void _showPrepareRecordAnimation();
    void _checkIsUserNeedMinimizeMainWindowBeforeRecording();
    // After scheduled work: 5 seconds later the sleep request, then quit.
    void shutdown() override;
    MainWindowDelegate* mainDelegate() const { return m_mainDelegate; }
    void setMainDelegate(MainWindowDelegate* delegate) { m_mainDelegate = delegate; }
    MainWindowKVC& flags() { return mKVC; }
    RecordManager* recordManager() const { return mRecordManager.get(); }
    RecorderStatusBar* statusBar() const { return mStatusBar.get(); }
    CameraRecordWindow* cameraWindow() const { return mCameraWindow; }

    // Ends the schedule runner's passes, stops a running recording and every
    // converter run, and calls `done` once the recording's file is finished
    // and listed, the recovery at launch has listed its results and the
    // converter's runs have ended (at once when none of them goes on); the
    // event loop runs meanwhile. Used before quitting.
    void finishRecordingThen(std::function<void()> done);
    // The exit command: "AppShouldQuit", hide, terminate.
    void actionForExitAPP();

    // --- Record flow (MainWindowRecordFlow.cpp) ----------------------------------
    void actionForRegionRecord();
    void actionForFullScreenRecord();
    void actionForOpenCameraRecordWindow();
    bool checkShowRecordSettingsAlert();
    // The dispatcher: runs once the main window is minimised (or at once).
    void windowDidMiniaturize();
    // The region overlay's answers (FullScreenWindowDelegate): a rectangle in
    // points local to its display, or a cancel. Each orders the overlay out,
    // then goes on with the record flow below.
    void selectRegionWindow(FullScreenWindow* window, const QRectF& rect) override;
    void didCancelSelectRegion(FullScreenWindow* window) override;
    // The record flow after the choice: the rectangle is kept and remembered
    // for the current display, then the file, the count-down and the minimise.
    void selectRegionWindowDidSelectRegionRect(const QRectF& rect);
    void didCancelSelectRegion();
    // The overlay of the region selection while one is open.
    FullScreenWindow* regionSelectWindow() const;

    // --- Scheduled recording (MainWindowSchedule.cpp) ------------------------------
    // The schedule editor, made on the first use and kept.
    void actionForOpenScheduleTaskWindow();
    ScheduleWindowController* scheduleWindow() const;
    ScheduleRunner* scheduleRunner() const { return m_scheduleRunner.get(); }
    // ScheduleRunnerDelegate
    void setScheduleTaskTitle(const QString& title, bool isShow) override;
    bool isRecording() override;
    void checkIsUserNeedMinimizeMainWindowBeforeRecording() override;
    void recordDispatch() override;
    bool startScheduleTaskRegionRecord(const QUrl& fileURL, const QRectF& region) override;
    bool startScheduleTaskCameraRecord(const QUrl& fileURL) override;
    void showRecordPanel(const QRectF& rect, bool isFullScreen) override;
    void stopRecord() override;
    void bringMainWindowToFront() override;
    void openCameraRecordWindow() override;
    bool isCameraWindowVisible() override;
    void closeCameraWindow() override;
    void showScheduleTaskError(const QString& message) override;
    // ScheduleTaskDelegate
    bool scheduleTaskCanUseCamera(ScheduleWindowController* controller) override;
    void scheduleTaskDidClose(ScheduleWindowController* controller) override;

    // --- Recording panel (MainWindowPanel.cpp) ------------------------------------
    // Ends an existing panel and opens one around `recordRect` (the region
    // grown by 2 points on each side, or the whole display), once its
    // recording runs.
    void openRecordPanel(const QRectF& recordRect, bool isFullScreen);
    // Ends the panel, if any (every stop).
    void closeRecordPanel();
    // The recording ended: the panel goes unless a recording runs (the one
    // that goes on after a writer error, or a newer one).
    void recordingDidEndCloseRecordPanel();
    RegionRecordPanel* recordPanel() const;
    // RegionRecordPanelDelegate
    bool RecordPanelCommandForHasUsableCameraDevices(RegionRecordPanel* panel) override;
    bool RecordPanelCurrentRecordStateIsPause() override;
    void RecordPanelCommandForPauseRecord(RegionRecordPanel* panel) override;
    void RecordPanelCommandForResumeRecord(RegionRecordPanel* panel) override;
    void RecordPanelCommandForStopRecord(RegionRecordPanel* panel) override;
    void RecordPanel(RegionRecordPanel* panel, RegionRecordCameraView* commandForOpenCamera) override;
    void RecordPanelCmmandForCloseCamera(RegionRecordPanel* panel) override;

    // --- List of recordings (MainWindowList.cpp) ---------------------------------
    void initRecordedList();
    void saveRecordedList();
    void actionForPlay();
    void actionForShowInFinder();
    void actionForEdit();
    void actionForRename();
    void actionForDelete();
    void actionForRemove();
    void actionForShowInfo();
    void actionForConvert();
    void actionForOpenConvertWindow();
    void actionForBurnToDVD();
    void actionForUpload();
    void actionForChangeOutputFilePath();
    void actionForOpenOutputFileFolder();
    void actionForOpenPreferenceWindow();
    void openPreferencesWindowAndShowRecordInterface();
    void tableViewSelectionDidChange();
    std::shared_ptr<RecordedVideoInfo> getRecordVideoInfoWithRecordFilePath(const QString& path) const;
    // Moves the file of an entry to a new name in its folder; false (and the
    // message shown on `alertWindow`, else on this window) when the name is
    // refused or taken or the move fails.
    bool renameEntry(const std::shared_ptr<RecordedVideoInfo>& entry, const QString& newBaseName,
                     QWidget* alertWindow = nullptr);
    RecordListModel* recordListModel() const { return m_listModel; }
    ZTRightMenuTableView* recordTable() const { return mRecordFileTable; }
    AutoConvertQueue* convertQueue() const { return m_convertQueue.get(); }
    ConverterWindowController* converterWindow() const;

    // --- Recovery at launch (MainWindowRecovery.cpp) --------------------------------
    // Recovers, in the background, what a crash left in the recordings folder
    // and the listed recordings' folders; called once the list is loaded.
    void recoverUnfinishedRecordings();
    // From the start of that recovery until its results are listed.
    bool isRecoveringRecordings() const;
    // --- Uploads (MainWindowUpload.cpp) ------------------------------------------------
    // actionForUpload (the list's Upload button and menu item) repeats the
    // last upload kind; the toolbar's Upload button shows this menu below it.
    void actionForShowUploadMenu();
    // Rows: the video site, the FTP server, the upload settings.
    ZTViewMenu* uploadToolbarItemMenu();
    void actionForUploadToYouTube();
    void actionForUploadToFTP();
    void actionForOpenUploadSettings();
    // The upload settings sheet on a tab (0 the video site, 1 the FTP server).
    void _openUploadSettingsWithTabIndex(qint64 tabIndex);
    // An upload's progress changed: the list is redrawn on the main queue.
    void recordVideoInfoProgressChanged();
    // The sheets of the last upload command, while they live.
    ZTUploadVideoInfoWindowController* uploadVideoInfoWindow() const;
    ZTVideoUploadSettingController* uploadSettingWindow() const;

    // --- Texts (MainWindowTexts.cpp) ----------------------------------------------
    // Every text of the window and its menus in the current language, the
    // toolbar laid out to fit them, and the change passed on to the other
    // windows that exist.
    void changeLanguageText() override;

    // --- Menus and commands (MainWindowMenus.cpp) ------------------------------------
    // The toolbar's drop-down menus: built afresh on every click with the
    // current texts and shown in a popover below the clicked button.
    void actionForShowRecordPopoverMenu(QWidget* sender);
    void actionForShowAudioInputPopoverMenu(QWidget* sender);
    void actionForShowHelpPopoverMenu(QWidget* sender);
    ZTViewMenu* recordToolbarButtonMenu();
    ZTViewMenu* audioInputToolbarButtonMenu();
    ZTViewMenu* helpToolbarButtonMenu();
    // The audio-input row chosen (its title tells which source).
    void actionForChangeAudioInput(ZTViewMenuItem* sender);
    void actionForShowVolumeSetingsController();
    void actionForOnlineSupport();
    void actionForFAQ();
    void actionForForum();
    void actionforSupport();
    void actionForFeedback();
    void actionForCheckUpdates();
    void actionForShowViewLogs();
    void actionForAboutApp();
    // The preferences sheet's opener, made at the first use and kept.
    PreferencesWindowOpener& preferencesOpener();
    // The menu bar's application menu and help menu.
    QMenu* applicationMenu() const { return m_menuMainAbout; }
    QMenu* helpMenu() const { return m_menuHelp; }
    ZTVolumeWIndowController* volumeWindow() const;
    LogWindow* logWindow() const;

    // --- Coordinator reports (MainWindowResults.cpp) ------------------------------
    void RecorderManagerUpdateRecordingStatus(RecordManager* manager, const QString& recordFilePath, qint64 status,
                                              const QVariantMap& recordInfo) override;
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager* manager, const QUrl& url, double duration,
                                                        bool isOpenFileAfterFinishRecord,
                                                        const platform::Error* error) override;
    void RecorderManagerUpdateAudioLevel(RecordManager* manager, float level) override;
    void RecorderManagerSystemSoundLost(RecordManager* manager, const platform::Error& error) override;
    bool RecorderManagerRecordFileIsNeedSave() override;

    // --- Webcam window ---------------------------------------------------------------
    void cameraRecordWindowPrepareCameraPreviewBackLayer(CameraRecordWindow* window, QWidget* layer) override;
    QMenu* cameraRecordWindowCanSelectCameraDeviceList(CameraRecordWindow* window) override;
    QString cameraRecordWindowCurrentSelectedCameraDeviceName(CameraRecordWindow* window) override;
    void cameraRecordWindowDidOpen(CameraRecordWindow* window) override;
    void cameraRecordWindowDidClose(CameraRecordWindow* window) override;
    void cameraRecordWindowDidChangeCameraDeviceName(CameraRecordWindow* window, const QString& name) override;
    void cameraRecordWindowDidChangeAudioInputDeviceName(CameraRecordWindow* window, qint64 source) override;
    void cameraRecordWindowDidChangeCameraQuality(CameraRecordWindow* window, const QString& quality) override;
    void cameraRecordWindowStartCapturing(CameraRecordWindow* window) override;
    bool cameraRecordWindowWillStartRecord(CameraRecordWindow* window) override;
    void cameraRecordwindowShouldStartRecord(CameraRecordWindow* window) override;
    void cameraRecordWindowDidStopRecord(CameraRecordWindow* window) override;
    void cameraRecordWindowActionForPauseRecord(CameraRecordWindow* window) override;
    void cameraRecordWindowActionForResumeRecord(CameraRecordWindow* window) override;

    // --- Menu-bar item and hot keys -------------------------------------------------
    void statusBarActionForStartRecord(RecorderStatusBar* bar) override;
    void statusBarActionForPauseRecord(RecorderStatusBar* bar) override;
    void statusBarActionForResumeRecord(RecorderStatusBar* bar) override;
    void statusBarActionForStopRecord(RecorderStatusBar* bar) override;
    void statusBarActionForOpenPreferences(RecorderStatusBar* bar) override;
    void statusBarActionForOpenMainWindow(RecorderStatusBar* bar) override;
    void statusBarActionForExitApp(RecorderStatusBar* bar) override;
    void statusBarActionForShowToolbar(RecorderStatusBar* bar) override;
    bool statusBarIsCurrentRecordingTypeIsCamera(RecorderStatusBar* bar) override;
    RecordingState statusbarGetCurrentRecorderState(RecorderStatusBar* bar) override;
    bool statusBarCurrentRecordPanelIsShow(RecorderStatusBar* bar) override;

    // Brings the window back from the tray or a second launch.
    void showAndActivate();
    // Raises the window and gives it the keyboard, or gives it to the sheet
    // or alert open on it (WindowFront), which is what answers the user's keys.
    void bringToFront();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    QWidget* buildToolbar();
    QWidget* buildListArea();
    QWidget* buildOutputRow();
    void buildListMenu();
    void updateEmptyState();
    void updateListButtons();

    // Start steps.
    bool outputFolderIsUsable();
    void startFullScreenRecording();
    void startRecordingFailed(const platform::Error& error);
    void openRegionSelection();
    void _openCameraWindow();

    // Webcam: a live camera preview filling `host` (the webcam window's or
    // the recording panel's overlay), and whether a camera can be used.
    void addCameraPreview(QWidget* host);
    bool hasUsableCameraDevices() const;
    // Says, on this window, that no camera was found (a webcam was asked for).
    void showNoCameraFound();

    // Results.
    void handleRecordingStatus(const QString& path, qint64 status, const QVariantMap& info);
    void handleFinishedRecording(const QUrl& url, double duration, bool openAfterFinish, const platform::Error* error);
    // A scheduled start the coordinator refused: logged, and why kept for the runner's message.
    void scheduledStartFailed(const platform::Error& error);
    // Takes the entry out of the automatic conversion queue (a running conversion goes on).
    void removeFromConvertQueue(const std::shared_ptr<RecordedVideoInfo>& entry);

    // List.
    std::vector<std::shared_ptr<RecordedVideoInfo>> selectedEntries() const;
    std::shared_ptr<RecordedVideoInfo> lastSelectedEntry() const;
    void showFileNotFound(const QString& path);
    // The detail under "Comm:RecordFileNotFound": the path, and why it may be gone.
    static QString fileNotFoundDetail(const QString& path);
    // True (and the user told, on `window`) while the entry's file is still
    // worked on at its path, so that it keeps its name.
    bool refuseRenameWhileWorkedOn(const RecordedVideoInfo& entry, QWidget* window);
    void insertEntryAtTop(const std::shared_ptr<RecordedVideoInfo>& entry);
    void reloadTable();
    // The files a converter run made, listed at the top (one listed already
    // is brought up to date) and the list saved.
    void listConvertedFiles(const QList<ConverterWindowController::ConvertedFile>& files);

    // Recovery at launch.
    void markRecoveringEntries(const QStringList& paths);
    void listRecoveredRecordings(const LaunchRecovery::Results& results);
    // Uploads.
    void _performUploadFileToYoutube(const std::shared_ptr<RecordedVideoInfo>& entry);
    // The FTP command once the settings checked out: the entries of the
    // selection it took that are still listed.
    void uploadToFTP(const std::vector<std::shared_ptr<RecordedVideoInfo>>& selection);
    // The FTP command's check of the settings: uploads when they allow it;
    // else, when `askForDetails`, the settings sheet on its FTP tab, whose
    // OK checks again and goes on with the upload.
    void uploadToFTPOnceSetUp(const std::vector<std::shared_ptr<RecordedVideoInfo>>& selection, bool askForDetails);
    // The entries that may be uploaded now; for the others (uploading, or
    // still being written) the user is told why not.
    std::vector<std::shared_ptr<RecordedVideoInfo>>
    entriesFreeForUpload(const std::vector<std::shared_ptr<RecordedVideoInfo>>& entries);
    void installUploadAlerts();
    // Stops every upload that still runs (at quit), without waiting for any.
    void cancelUploads();
    // At quit: cancels the uploads, then `done` once they have ended and the
    // keyring's queue has run what it held, and the user has answered an
    // alert that brought (the main thread never waits for either).
    void settleUploadsThen(std::function<void()> done);

    // The dispatcher once the windows of ours that were hidden or minimised
    // before the recording are off the screen (polled, within a bound).
    void dispatchOnceOurWindowsAreOffScreen();

    MainWindowDelegate* m_mainDelegate = nullptr;
    MainWindowKVC mKVC;
    std::unique_ptr<RecordManager> mRecordManager;
    std::unique_ptr<RecorderStatusBar> mStatusBar;
    QPointer<CameraRecordWindow> mCameraWindow;
    // Whether the webcam window exists, for the coordinator's threads.
    std::atomic<bool> m_cameraWindowExists{false};
    RenameWindow* mRenameWindow = nullptr;
    QRectF mRecordRect;
    // The overlay of the last region selection; ended with deleteLater() once ordered out.
    QPointer<FullScreenWindow> mRegionSelectWindow;
    // The recording panel while a screen recording runs.
    std::unique_ptr<RegionRecordPanel> mRegionRecordPanel;

    // The schedule: its runner (made with the window, its thread started at
    // launch) and the editor, kept once made.
    std::unique_ptr<ScheduleRunner> m_scheduleRunner;
    QPointer<ScheduleWindowController> mScheduleWindow;
    QString m_scheduledStartFailure;

    // The automatic conversion of finished recordings, one at a time.
    std::unique_ptr<AutoConvertQueue> m_convertQueue;
    QPointer<ConverterWindowController> mConverterWindow;
    QPointer<ZTUploadVideoInfoWindowController> uploadVieoInfoController;
    QPointer<ZTVideoUploadSettingController> uploadSettingController;

    // Widgets.
    QToolButton* mToolbarButtonRecord = nullptr;
    QToolButton* mToolbarButtonAudioInput = nullptr;
    QToolButton* mToolbarButtonUpload = nullptr;
    QToolButton* mToolbarButtonPreferences = nullptr;
    QToolButton* mToolbarButtonConvert = nullptr;
    QToolButton* mToolbarButtonHelp = nullptr;
    QLabel* mLabelOutputPath = nullptr;
    QLineEdit* mTextOutputPath = nullptr;
    QPushButton* mBtnChangeOutputPath = nullptr;
    QPushButton* mBtnOpenOutputFolder = nullptr;
    ZTRightMenuTableView* mRecordFileTable = nullptr;
    RecordListModel* m_listModel = nullptr;
    QLabel* m_emptyListLabel = nullptr;
    QWidget* m_emptyListView = nullptr;
    QStackedLayout* m_listStack = nullptr;
    QPushButton* mBtnPlay = nullptr;
    QPushButton* mBtnRename = nullptr;
    QPushButton* mBtnRemove = nullptr;
    QPushButton* mBtnDelete = nullptr;
    QPushButton* mBtnUpload = nullptr;
    QPushButton* mBtnConvert = nullptr;
    QPushButton* mScheduleTaskBtn = nullptr;
    QLabel* mScheduleTaskLabel = nullptr;
    QMenu* mRecordFileTableMenu = nullptr;
    QAction* mMenuItemPlay = nullptr;
    QAction* mMenuItemRename = nullptr;
    QAction* mMenuItemDelete = nullptr;
    QAction* mMenuItemRemove = nullptr;
    QAction* mMenuItemShowInFinder = nullptr;
    QAction* mMenuItemGetInfo = nullptr;
    QAction* mMenuItemBurnToDVD = nullptr;
    QAction* mMenuItemConvert = nullptr;
    QAction* mMenuItemEdit = nullptr;
    QAction* mMenuItemUpload = nullptr;

    std::unique_ptr<LaunchRecovery> m_launchRecovery;
    // Listed entries whose files are being recovered, by the recovered path.
    QHash<QString, std::shared_ptr<RecordedVideoInfo>> m_recoveringEntries;

    // The ready-to-record sheet runs (its modal run is inside a start); the
    // schedule runner's thread reads it too.
    std::atomic<bool> m_readySheetOpen{false};
    bool m_dispatchPending = false;
    QTimer m_offScreenPoll;
    bool m_uploadsCancelled = false; // cancelUploads() ran (at quit)
    QElapsedTimer m_offScreenWaited;
    std::vector<platform::ScopedObserver> m_observers;

    // The menu bar (MainWindowMenus.cpp).
    void buildApplicationMenu();
    void changeApplicationMenuText();
    // Moves the window left by half of what it grew, within its display.
    void keepCentredAfterWidening(int widthBefore);
    QMenu* m_menuMainAbout = nullptr;
    QMenu* m_menuHelp = nullptr;
    QAction* mMainMenuItemAbout_Main = nullptr;
    QAction* mMainMenuItemPreferences_Main = nullptr;
    QAction* mMainMenuItemQuit_Main = nullptr;
    QAction* mMainMenuItemFeedback = nullptr;
    QAction* mMainMenuItemUpdate = nullptr;
    QAction* mMainMenuItemViewLog = nullptr;
    QAction* mMainMenuSeparator = nullptr;
    QAction* mMainMenuItemAbout = nullptr;
    QAction* mMainMenuItemFAQ = nullptr;
    QAction* mMainMenuItemForum = nullptr;
    QAction* mMainMenuItemHelp = nullptr;
    QAction* mMainMenuItemSupport = nullptr;
    std::unique_ptr<PreferencesWindowOpener> mPreferencesWindow;
    QPointer<ZTVolumeWIndowController> mVolumeWindow;
    QPointer<LogWindow> mLogWindow;
};
