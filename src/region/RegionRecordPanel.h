#pragma once
// The recording panel: accompanies one screen recording of a region or of a
// whole display. The main window has it made (ShowUI::showRegionRecordPanel)
// once the recording has started, keeps it while the recording runs, calls
// clear() when the recording stops and then drops it. A new panel is made for
// every recording; at most one exists at a time.
//
// Two windows (RegionRecordPanelWindows.h): the panel window over the
// recorded display, holding the boundary, the webcam overlay, the click rings
// and, while the annotation editor is open, the drawing; and the floating
// toolbar beside the region with the elapsed time and state, the pause,
// stop, hide, editor and webcam buttons, the level meter and the volume
// sliders, growing by 100 points downwards for the annotation box.
//
// Commands about the recording go to the delegate (the main window); the
// panel never talks to the recording coordinator. It observes
// "UpdateRecordingState" (from any thread; handled on the main queue),
// "UpdateAudioInputLevel" and "graffitStyleChanged", and posts
// "DidHideRecordPanel" when the user hides the toolbar.
//
// The pointer, two ways (RegionRecordPanelEvents.cpp):
//  - the event monitors, listen-only, across the desktop from loading until
//    clear(): click rings while no drawing tool is on, text-entry tracking
//    and bringing the tap back while one is;
//  - the "event tap": while the annotation editor is open with a tool, the
//    toolbar shows and no text is typed, left presses over the recorded
//    region minus the toolbar draw instead of clicking the windows below: a
//    grab of the left button (LeftPressGrab), or, where another program holds
//    a grab of it with some modifiers, the panel window's input region over
//    that area (which then also takes the right presses and the wheel there).
//    Where another program takes the plain left presses themselves, nothing
//    of ours sees them: the editor box says that drawing is not possible.
//    Otherwise the panel window takes no input but over the webcam overlay.
//
// Rectangles: mRecordRect is in the panel window's points (origin at the
// recorded display's bottom-left corner, y upwards); screen points have
// their origin at the primary display's bottom-left corner.
//
// Main thread only. The process-wide state shared with the tap is too.

#include "annotation/RealtimeEditorBackView.h"
#include "annotation/ZTGraffitManager.h"
#include "platform/Displays.h"
#include "platform/GlobalPointerMonitor.h"
#include "platform/LeftPressGrab.h"
#include "platform/NotificationCenter.h"
#include "region/RegionRecordPanelDelegate.h"
#include "region/RegionRecordPanelGeometry.h"
#include "region/RegionRecordPanelWindows.h"
#include "shared/RecordingState.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <memory>

class QSlider;
class QVariantAnimation;
class RegionRecordCameraView;
class RegionRecordPanelHeader;
class RegionRecordSquare;

inline const QString kDidHideRecordPanelNotification = QStringLiteral("DidHideRecordPanel");
inline const QString kUpdateAudioInputLevelNotification = QStringLiteral("UpdateAudioInputLevel");
inline const QString kAudioInputLevelKey = QStringLiteral("AudioInputLevel");

class RegionRecordPanel : public QObject, public RealtimeEditorBackViewDelegte, public ZTGraffitManagerDelegate {
public:
    // Becomes the current panel and resets the shared flags. The windows load
    // when the window is first asked for.
    RegionRecordPanel(const QRectF& recordRegionRect, bool isFullScreen, bool needShowAudioLevel);
    ~RegionRecordPanel() override;

    void setDelegate(RegionRecordPanelDelegate* delegate) { m_delegate = delegate; }
    RegionRecordPanelDelegate* delegate() const { return m_delegate; }

    // The panel window (loading the panel the first time).
    QWidget* window();
    bool isWindowLoaded() const { return static_cast<bool>(m_panelWindow); }

    // Shows the toolbar (and starts the tap when the editor flag is set) or
    // hides it (and stops the tap).
    void showRecordPanel(bool show);
    bool panelIsShowed() const;
    // The toolbar's tool tips in the current language.
    void changeLanguageText();
    // Ends the panel: observers, tool tip, toolbar, boundary, webcam, the
    // monitors and the tap, the editor, the panel window. Once; later calls
    // find nothing to do.
    void clear();

    QRectF recordRect() const { return mRecordRect; }
    bool isFullScreen() const { return _isFullScreen; }
    bool isShowAudioLevel() const { return _isShowAudioLevel; }
    bool isNullDrawControl() const;
    // Whether the point (screen points) lies in the toolbar window's frame.
    bool mouseInUnEnableClickArea(const QPointF& point) const;
    // The recorded region in screen points.
    QRectF recordRectOnScreen() const;

    // --- Toolbar actions ----------------------------------------------------
    void actionForPauseRecord();
    void actionForStopRecord();
    void actionForHidePanel();
    void actionForOpenRealtimeEditorTool();
    void actionForOpenOrCloseCameraWindow();
    void actionForVolumeChange(QSlider* sender);
    // The steps 0.3 s after the editor and webcam buttons.
    void realtimeEditorShowAnimationDid(bool open);
    void animationDidEnd(bool switchedOn);
    // The webcam size list.
    void comboBoxWillPopUp();
    void comboBoxWillDismiss();
    void comboBoxSelectionDidChange(int index);

    // --- The tap and the monitors (RegionRecordPanelEvents.cpp) -------------
    bool startCGEventMonitor();
    void stopCGEventMonitor();
    void addEditorView(const GraffitMouseEvent& event);
    void addMouseHotSpot(const GraffitMouseEvent& event);
    void startMonitorMouseTrack();
    void endMonitorMouseTrack();
    bool isEventTapInstalled() const { return eventTap; }
    // How the installed tap takes the presses.
    enum class TapWay { Off, Grab, InputRegion, Unavailable };
    TapWay tapWay() const { return m_tapWay; }
    // The last try found that no press over the region can reach us; the
    // editor box says so until a tool is chosen and the try succeeds.
    bool isDrawingUnavailable() const { return m_drawingUnavailable; }
    bool isMonitoring() const { return m_monitor.isRunning(); }
    // An event the tap took (the panel window's pointer, inside its input
    // region), and one the monitors saw; locations in screen points.
    void eventCallBack(const GraffitMouseEvent& event);
    void monitorEvent(const GraffitMouseEvent& event);

    // ZTGraffitManagerDelegate
    void graffitManager(ZTGraffitManager* manager, ZTTextWindow* clickOnEditingTextWindow) override;
    void graffitManagerDidEndTexting(ZTGraffitManager* manager) override;
    // RealtimeEditorBackViewDelegte
    void realtimeEditorActionForCancel(RealtimeEditorBackView* view) override;
    void realtimeEditorActionForEraser(RealtimeEditorBackView* view) override;

    // --- Process-wide state shared with the tap ------------------------------
    static RegionRecordPanel* panelInstance() { return _panelInstance; }
    static bool enableCGEventMonitor() { return _enableCGEventMonitor; }
    static bool editorTexting() { return _editorTexting; }
    static bool editorDragging() { return _editorDragging; }

    // --- What the panel is made of -------------------------------------------
    RegionRecordPanelWindow* panelWindow() const { return m_panelWindow; }
    RegionRecordToolbarWindow* toolsWindow() const { return mToolsWindow; }
    RegionRecordPanelHeader* header() const;
    RegionRecordSquare* recordSquare() const;
    RegionRecordCameraView* cameraView() const;
    QWidget* mouseHotSpotView() const;
    RealtimeEditorBackView* editorBackView() const { return mEditorBackView; }
    ZTGraffitManager* graffitManager() const { return mGraffitManager.get(); }
    bool isEditorAnimating() const { return _editorAnimationing; }
    bool isPausedBlinking() const { return mPauseAnimationTimer.isActive(); }
    // The toolbar's frame in screen points (bottom left, y up).
    QRectF toolbarFrame() const { return m_toolbarFrame; }
    const RegionRecordPanelGeometry::ToolbarLayout& toolbarLayout() const { return m_layout; }

private:
    void windowDidLoad();
    void placeToolbar();
    void setUpAudioControls();
    void setToolbarFrame(const QRectF& frame);
    // Where the toolbar goes for the webcam and the editor as they will be.
    QRectF toolbarTargetFrame() const;
    void animateToolbar(const QRectF& target, int milliseconds);
    void toolbarGeometryChanged();
    // Tells the toolbar's small windows what to keep off.
    void updateRecordedAreaClearance();
    void updateInputRegion();
    TapWay installTap();
    void updateDrawingNote();
    void notificationRecordingState(const QVariantMap& userInfo);
    // The header, the pause button and the boundary for the state: the
    // elapsed time with the state's text (the time stays put while the
    // state blinks).
    void showRecordingState(RecordingState state, double reportedSeconds);
    void notificationAudioLevel(const platform::Notification& notification);
    void notificationGraffitStyle(const QVariantMap& style);
    void startPausedBlink();
    void stopPausedBlink();
    void removeEventTap();
    void stopObserving();
    QPointF localPoint(const QPointF& screenPoint) const;
    QPointF pointerLocation() const;

    static QPointer<RegionRecordPanel> _panelInstance;
    static bool _enableCGEventMonitor;
    static bool _editorTexting;
    static bool _editorDragging;

    RegionRecordPanelDelegate* m_delegate = nullptr; // not owned
    QRectF mRecordRect;
    bool _isFullScreen = false;
    bool _isShowAudioLevel = false;
    bool _editorAnimationing = false;
    bool m_editorOpen = false; // as the last editor press made it
    bool m_cameraOpen = false; // as the last webcam press made it
    bool m_cleared = false;
    bool m_hasCamera = false; // a camera can be used: the webcam button is on
    bool eventTap = false; // the tap is on: left presses over the region draw
    TapWay m_tapWay = TapWay::Off;
    bool m_drawingUnavailable = false;
    double m_shownSeconds = 0; // the elapsed time the header shows

    QPointer<RegionRecordPanelWindow> m_panelWindow;
    QPointer<RegionRecordToolbarWindow> mToolsWindow;
    QPointer<RealtimeEditorBackView> mEditorBackView;
    std::unique_ptr<ZTGraffitManager> mGraffitManager;
    QTimer mPauseAnimationTimer;
    QPointer<QVariantAnimation> m_toolbarAnimation;
    RegionRecordPanelGeometry::ToolbarLayout m_layout;
    QRectF m_displayFrame;  // the recorded display, screen points
    QRectF m_toolbarFrame;  // screen points
    bool m_placingToolbar = false;
    platform::CoordinateSpace m_space;
    platform::GlobalPointerMonitor m_monitor;
    platform::LeftPressGrab m_leftPressGrab; // the tap: left presses over the region while a tool is on
    platform::ScopedObserver m_stateObserver;
    platform::ScopedObserver m_levelObserver;
    platform::ScopedObserver m_styleObserver;
    // Lets main-queue steps queued from other threads see the panel is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
