/*
 * Drives the toolbar, the recorded area's boundary, the camera view and the drawing editor while a
 * recording runs. The first call of window() builds both windows and connects notifications,
 * buttons and pointer events; from then on those drive the panel, and commands go out through the
 * delegate. Camera and editor changes first set their open flag, then animate the toolbar to a
 * frame worked out from the flags, and finish in a timer callback. clear() takes everything down
 * once and sets m_cleared, which delayed callbacks test before they touch anything.
 */
#include "region/RegionRecordPanel.h"

#include "platform/DispatchQueue.h"
#include "platform/WindowGeometry.h"
#include "recording/RecordManager.h"
#include "recording/audio/AudioKextManager.h"
#include "region/LevelIndicator.h"
#include "region/RegionRecordCameraView.h"
#include "region/RegionRecordPanelHeader.h"
#include "region/RegionRecordSquare.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/ToolScreen.h"
#include "shared/ToolString.h"
#include "shared/controls/RecordedAreaClearance.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/ZTButton.h"
#include "shared/controls/ZTToolTips.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVariantAnimation>

#include <cmath>

namespace G = RegionRecordPanelGeometry;

// The panel made last. A panel resets this only while it still points at itself, so taking down an
// older panel leaves a newer one in place. The pointer and the flags below are shared by the whole
// class.
QPointer<RegionRecordPanel> RegionRecordPanel::_panelInstance;
// Says that the event monitor is wanted. Hiding the toolbar or popping up the size list stops the
// monitor without clearing this themselves, and the opposite step starts it again only if this is
// set.
bool RegionRecordPanel::_enableCGEventMonitor = false;
bool RegionRecordPanel::_editorTexting = false;
bool RegionRecordPanel::_editorDragging = false;

namespace {

// A light grey, 208 of 255 in each channel.
const QColor kHeaderColor = QColor::fromRgbF(0.8156862745098039f, 0.8156862745098039f, 0.8156862745098039f, 1.0f);

QString lang(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

ControlImage image(const char* name)
{
    return ControlImage::named(QString::fromLatin1(name));
}

// The reverse of the division in actionForVolumeChange. It rounds because a float volume times the
// scale can fall just under a whole number, and a plain cast would then lose a step.
int sliderValue(float volume)
{
    return static_cast<int>(std::lround(volume * G::kSliderScale));
}

} // namespace

RegionRecordPanel::RegionRecordPanel(const QRectF& recordRegionRect, bool isFullScreen, bool needShowAudioLevel)
    : mRecordRect(recordRegionRect)
    , _isFullScreen(isFullScreen)
    , _isShowAudioLevel(needShowAudioLevel)
{
    // Building a panel takes over the shared state at once, even before its windows exist;
    // window() makes those later.
    _panelInstance = this;
    _enableCGEventMonitor = false;
    _editorTexting = false;
    mPauseAnimationTimer.setInterval(G::kPausedBlinkMs);
    QObject::connect(&mPauseAnimationTimer, &QTimer::timeout, this, [this] {
        RegionRecordPanelHeader* title = header();
        // Swaps between exactly 1 and 0, so the comparison with 1.0f holds. The timer runs only
        // while paused, and stopPausedBlink brings the title back to full strength.
        if (title)
            title->setTitleAlpha(title->titleAlpha() == 1.0f ? 0.0f : 1.0f);
    });
}

RegionRecordPanel::~RegionRecordPanel()
{
    // The owner may be going away too: nothing more is asked of it.
    m_delegate = nullptr;
    // Runs after the delegate is dropped, so an open camera is hidden here without a close command
    // being sent.
    clear();
    // Recording reports still waiting in the main queue hold a weak pointer to this; once it is
    // gone they return without using the panel.
    m_alive.reset();
    // A panel may be dropped from inside one of its own buttons' actions:
    // its windows go later, and nothing they still deliver reaches it.
    if (mToolsWindow) {
        // These handlers capture the panel directly and the windows outlive it, so they have to be
        // emptied. The button connections need no such step: the panel is their context object and
        // Qt drops them with it.
        mToolsWindow->setGeometryChangedHandler(nullptr);
        mToolsWindow->setSizeListHandlers(nullptr, nullptr);
        mToolsWindow->deleteLater();
    }
    if (m_panelWindow) {
        m_panelWindow->setPointerHandler(nullptr);
        m_panelWindow->setCameraViewChangedHandler(nullptr);
        m_panelWindow->deleteLater();
    }
    if (_panelInstance == this)
        _panelInstance = nullptr;
}

// Null until window() has loaded the panel, as are the three accessors below, so code that can run
// before loading has to test the result.
RegionRecordPanelHeader* RegionRecordPanel::header() const
{
    return mToolsWindow ? mToolsWindow->header() : nullptr;
}

RegionRecordSquare* RegionRecordPanel::recordSquare() const
{
    return m_panelWindow ? m_panelWindow->recordSquare() : nullptr;
}

RegionRecordCameraView* RegionRecordPanel::cameraView() const
{
    return m_panelWindow ? m_panelWindow->cameraView() : nullptr;
}

QWidget* RegionRecordPanel::mouseHotSpotView() const
{
    return m_panelWindow ? m_panelWindow->mouseHotSpotView() : nullptr;
}

// Loads on first use. A panel cleared before it was ever loaded stays without windows and returns
// null.
QWidget* RegionRecordPanel::window()
{
    if (!m_panelWindow && !m_cleared)
        windowDidLoad();
    return m_panelWindow;
}

// ---------------------------------------------------------------- loading

void RegionRecordPanel::windowDidLoad()
{
    // Read once for this panel: every conversion between Qt's coordinates and the panel's y-up
    // points uses this same space, so frames stay comparable with each other.
    m_space = platform::Displays::currentCoordinateSpace();
    m_displayFrame = ShowUI::regionRecordPanelFrame();
    m_panelWindow = new RegionRecordPanelWindow();
    m_panelWindow->resize(m_displayFrame.size().toSize());
    m_layout = G::toolbarLayoutForAudio(G::baseToolbarLayout(), _isShowAudioLevel, AppSettings::getSelectedAudioDevice());
    mToolsWindow = new RegionRecordToolbarWindow(m_layout);

    // 1. What the panel follows.
    const std::weak_ptr<int> alive = m_alive;
    // The handler only copies the report and queues the work on the main queue. The panel may be
    // deleted before the queued part runs, hence the weak pointer beside the raw one.
    m_stateObserver = platform::ScopedObserver(
        QString::fromLatin1(kUpdateRecordingStateNotification), [this, alive](const platform::Notification& n) {
            const QVariantMap info = n.userInfo;
            platform::MainQueue::async([this, alive, info] {
                if (alive.lock())
                    notificationRecordingState(info);
            });
        });
    // Levels and drawing styles are handled right inside the notification, without the queue step
    // of the state reports.
    m_levelObserver = platform::ScopedObserver(kUpdateAudioInputLevelNotification,
                                               [this](const platform::Notification& n) { notificationAudioLevel(n); });
    m_styleObserver = platform::ScopedObserver(kGraffitStyleChangedNotification, [this](const platform::Notification& n) {
        notificationGraffitStyle(n.object.toMap());
    });

    // 2. The webcam only with a camera; the editor only where its drawing can
    // take the presses (a compositing manager runs).
    // Without a camera the button is greyed, and its tool tip says why.
    ZTButton* camera = mToolsWindow->cameraButton();
    // Asked once, at loading; without a delegate the answer is no. changeLanguageText uses the
    // stored answer for the tool tip.
    m_hasCamera = m_delegate && m_delegate->RecordPanelCommandForHasUsableCameraDevices(this);
    camera->setEnabled(m_hasCamera);
    camera->setToolTip(m_hasCamera ? QString() : lang("Comm:NoCameraFound"));
    mToolsWindow->editorButton()->setEnabled(!m_panelWindow->isShapedToContent());
    mToolsWindow->setSizeListHandlers([this] { comboBoxWillPopUp(); }, [this] { comboBoxWillDismiss(); });
    // activated is sent for the user's choices only, and also when the entry already chosen is
    // picked again, so a size can be applied a second time.
    QObject::connect(mToolsWindow->cameraSizeList(), qOverload<int>(&QComboBox::activated), this,
                     [this](int index) { comboBoxSelectionDidChange(index); });

    // 3. The toolbar's actions; it moves by its background.
    QObject::connect(mToolsWindow->pauseButton(), &QPushButton::clicked, this, [this] { actionForPauseRecord(); });
    QObject::connect(mToolsWindow->stopButton(), &QPushButton::clicked, this, [this] { actionForStopRecord(); });
    QObject::connect(mToolsWindow->hideButton(), &QPushButton::clicked, this, [this] { actionForHidePanel(); });
    QObject::connect(mToolsWindow->editorButton(), &QPushButton::clicked, this,
                     [this] { actionForOpenRealtimeEditorTool(); });
    QObject::connect(camera, &QPushButton::clicked, this, [this] { actionForOpenOrCloseCameraWindow(); });
    // valueChanged is also sent when code sets a slider, which is why setUpAudioControls blocks
    // the signals while it fills in the current volumes.
    for (QSlider* slider : {mToolsWindow->systemSlider(), mToolsWindow->microphoneSlider()})
        QObject::connect(slider, &QSlider::valueChanged, this, [this, slider] { actionForVolumeChange(slider); });
    mToolsWindow->setGeometryChangedHandler([this] { toolbarGeometryChanged(); });
    m_panelWindow->setCameraViewChangedHandler([this] { updateInputRegion(); });

    // 4. The header in place of a title bar.
    RegionRecordPanelHeader* title = mToolsWindow->header();
    title->setBackgroundColor(kHeaderColor);
    title->setTitle(QString(""), 1.0f);
    title->setImage(image("statusicon"));

    // 5. and 6. Where the toolbar and the boundary go; the sound controls.
    placeToolbar();
    setUpAudioControls();

    // 7. Texts and images. The recording runs already and its first report
    // may have gone before the panel listened: the time shows from the start.
    changeLanguageText();
    mToolsWindow->pauseButton()->setImage(image("pauseRecording"));
    mToolsWindow->stopButton()->setImage(image("stopRecording2"));
    camera->setImage(image("webcamAdd"));
    mToolsWindow->hideButton()->setImage(image("close"));
    mToolsWindow->editorButton()->setImage(image("edit-normal"));
    const bool paused = m_delegate && m_delegate->RecordPanelCurrentRecordStateIsPause();
    // Starts at zero seconds; the next report brings the real time.
    showRecordingState(paused ? RecordingState::Paused : RecordingState::Recording, 0);

    // 8. to 10.
    recordSquare()->setVisible(AppSettings::isShowBoundaryWhenRecording());
    // Visibility and opacity are changed together here and in showRecordPanel, because
    // panelIsShowed looks at the opacity alone.
    if (AppSettings::isShowRecordPanelWhenRecording()) {
        mToolsWindow->setWindowOpacity(1.0);
        mToolsWindow->show();
        mToolsWindow->raise();
    } else {
        mToolsWindow->setWindowOpacity(0.0);
        mToolsWindow->hide();
    }
    cameraView()->setBackgroundColor(Qt::black);

    // 11. The pointer.
    m_panelWindow->setPointerHandler(
        [this](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, const QPointF& global) {
            // Translates Qt's events for eventCallBack. A move with the left button held is a drag
            // even if other buttons are down too; a move with only other buttons held matches no
            // case and is dropped.
            GraffitMouseEvent event;
            if (type == QEvent::MouseButtonPress && button == Qt::LeftButton)
                event.type = GraffitMouseEvent::LeftMouseDown;
            else if (type == QEvent::MouseButtonPress && button == Qt::RightButton)
                event.type = GraffitMouseEvent::RightMouseDown;
            else if (type == QEvent::MouseButtonRelease && button == Qt::LeftButton)
                event.type = GraffitMouseEvent::LeftMouseUp;
            else if (type == QEvent::MouseButtonRelease && button == Qt::RightButton)
                event.type = GraffitMouseEvent::RightMouseUp;
            else if (type == QEvent::MouseMove && (buttons & Qt::LeftButton))
                event.type = GraffitMouseEvent::LeftMouseDragged;
            else if (type == QEvent::MouseMove && buttons == Qt::NoButton)
                event.type = GraffitMouseEvent::MouseMoved;
            else
                return;
            event.location = platform::WindowGeometry::specPointFromQtPoint(global, m_space);
            eventCallBack(event);
        });
    startMonitorMouseTrack();
    startCGEventMonitor();
    updateInputRegion();
}

void RegionRecordPanel::placeToolbar()
{
    // The display the toolbar belongs to: the current one; without it the
    // main display's size at the origin.
    const std::optional<ScreenInfo> current = AppSettings::getCurrentScreenInfo();
    // toolbarOrigin works within a display of this size that starts at zero, so the display's own
    // position is added afterwards: an origin of x 100 on a display that begins at x 1920 becomes
    // 2020.
    QRectF display = current ? current->GetScreenFrame() : QRectF();
    if (!current) {
        const std::optional<ScreenInfo> main = ToolScreen::getMainScreenInfo();
        display = QRectF(QPointF(0, 0), main ? main->GetScreenFrame().size() : m_displayFrame.size());
    }
    // Placed at the width the sound controls give it (its right edge where
    // the base layout's would be), so that it is kept on the display at that
    // width: both sliders make it wider to the left.
    const QPointF origin = G::toolbarOrigin(m_layout.size, mRecordRect, _isFullScreen, display.size());
    recordSquare()->setRecordRect(G::boundaryRect(mRecordRect, _isFullScreen));
    setToolbarFrame(QRectF(origin.x() + display.x(), origin.y() + display.y(), m_layout.size.width(),
                           m_layout.size.height()));
}

void RegionRecordPanel::setUpAudioControls()
{
    LevelIndicator* meter = mToolsWindow->levelIndicator();
    QSlider* system = mToolsWindow->systemSlider();
    QSlider* microphone = mToolsWindow->microphoneSlider();
    // Without the blockers, showing the present volume would run actionForVolumeChange and write
    // the rounded value back to the device.
    const QSignalBlocker blockSystem(system);
    const QSignalBlocker blockMicrophone(microphone);
    if (!_isShowAudioLevel) {
        meter->setEnabled(false);
        return;
    }
    // As used here, 1 is system sound, 2 the microphone and 3 both, so 3 fills in both sliders.
    const qint64 source = AppSettings::getSelectedAudioDevice();
    if (source == 1 || source == 3) {
        const QString name = AudioKextManager::getSystemSoundDeviceName();
        // Without the virtual device there is nothing to turn.
        system->setEnabled(!name.isEmpty());
        system->setValue(name.isEmpty() ? 0 : sliderValue(AudioKextManager::getOutputDeviceVolumeWithName(name)));
    }
    if (source == 2 || source == 3)
        microphone->setValue(
            sliderValue(AudioKextManager::getInputDeviceVolumeWithName(AudioKextManager::getDefaultAudioInputName())));
}

void RegionRecordPanel::setToolbarFrame(const QRectF& frame)
{
    // Stored even when there is no window, and with its fractions, so an animation can go on from
    // the exact value.
    m_toolbarFrame = frame;
    if (!mToolsWindow)
        return;
    // setGeometry can call toolbarGeometryChanged before it returns. The flag makes that call
    // return early; otherwise the window's whole-number geometry would be read back over the exact
    // frame as if the user had moved the toolbar.
    m_placingToolbar = true;
    mToolsWindow->setGeometry(platform::WindowGeometry::qtRectFromSpecRect(frame, m_space));
    m_placingToolbar = false;
    updateInputRegion();
    updateRecordedAreaClearance();
}

void RegionRecordPanel::toolbarGeometryChanged()
{
    // Past this test the move came from outside setToolbarFrame, so the window's geometry is the
    // truth and the stored frame follows it.
    if (m_placingToolbar || !mToolsWindow)
        return;
    // Moved by the user.
    m_toolbarFrame = platform::WindowGeometry::specRectFromQtRect(QRectF(mToolsWindow->geometry()), m_space);
    updateInputRegion();
    updateRecordedAreaClearance();
}

// Called after each change of the toolbar's frame. The area is shared between panels, so only the
// current panel that is not yet cleared may set it.
void RegionRecordPanel::updateRecordedAreaClearance()
{
    // The toolbar's tips and lists keep off the recorded area while the
    // toolbar does; over a whole display, or where the toolbar itself is over
    // the area, they go where they always go.
    if (m_cleared || _panelInstance != this)
        return;
    const QRectF recorded = _isFullScreen ? QRectF() : recordRectOnScreen();
    if (!recorded.isEmpty() && G::toolbarClearOf(m_toolbarFrame, recorded))
        RecordedAreaClearance::setArea(recorded);
    else
        RecordedAreaClearance::clear();
}

// Reads m_cameraOpen and m_editorOpen, so callers set the flag first. Without the camera or the
// editor, its extra room is left out and the toolbar shrinks back.
QRectF RegionRecordPanel::toolbarTargetFrame() const
{
    G::ToolbarExtras extras;
    if (m_cameraOpen && mToolsWindow)
        extras.cameraListWidth = mToolsWindow->cameraSizeList()->width();
    extras.editorOpen = m_editorOpen;
    extras.editorBoxMinWidth = RealtimeEditorBackView::minimumBoxWidth();
    // The editor's room opens away from the recorded area, where there is room.
    const QRectF recorded = _isFullScreen ? QRectF() : recordRectOnScreen();
    return G::toolbarFrameFor(m_toolbarFrame, m_layout.size, extras, recorded, m_displayFrame);
}

void RegionRecordPanel::animateToolbar(const QRectF& target, int milliseconds)
{
    // Two running animations would both call setToolbarFrame and pull the toolbar back and forth.
    // The new one starts at m_toolbarFrame, which is where the stopped one left it, so there is no
    // jump.
    if (m_toolbarAnimation)
        m_toolbarAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_toolbarFrame);
    animation->setEndValue(target);
    animation->setDuration(milliseconds);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { setToolbarFrame(value.toRectF()); });
    m_toolbarAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------- public operations

void RegionRecordPanel::showRecordPanel(bool show)
{
    if (!mToolsWindow)
        return;
    if (show) {
        mToolsWindow->show();
        mToolsWindow->raise();
        mToolsWindow->setWindowOpacity(1.0);
        // The monitor comes back only if the editor or a drawing tool had asked for it before the
        // toolbar was hidden.
        if (_enableCGEventMonitor)
            startCGEventMonitor();
        return;
    }
    mToolsWindow->hide();
    mToolsWindow->setWindowOpacity(0.0);
    ZTToolTips::hiddenToolTips();
    if (_enableCGEventMonitor)
        stopCGEventMonitor();
}

// Goes by opacity, not by isVisible, so code that shows or hides the toolbar has to set both.
bool RegionRecordPanel::panelIsShowed() const
{
    return mToolsWindow && mToolsWindow->windowOpacity() == 1.0;
}

// Renews the tool tips only. The state word in the header is looked up again when
// showRecordingState next runs.
void RegionRecordPanel::changeLanguageText()
{
    if (!mToolsWindow)
        return;
    const bool paused = m_delegate && m_delegate->RecordPanelCurrentRecordStateIsPause();
    mToolsWindow->pauseButton()->setToolTip(lang(paused ? "Button:Resume" : "Button:Pause"));
    mToolsWindow->stopButton()->setToolTip(lang("Button:Stop"));
    mToolsWindow->hideButton()->setToolTip(lang("Button:Close"));
    mToolsWindow->cameraButton()->setToolTip(m_hasCamera ? QString() : lang("Comm:NoCameraFound"));
}

// False as well when there is no manager, so false does not prove that a tool is chosen.
bool RegionRecordPanel::isNullDrawControl() const
{
    return mGraffitManager && mGraffitManager->isNullControl();
}

// Takes a screen point with y upwards. The visibility test matters because m_toolbarFrame keeps
// its last value while the toolbar is hidden, and a hidden toolbar covers nothing.
bool RegionRecordPanel::mouseInUnEnableClickArea(const QPointF& point) const
{
    return mToolsWindow && mToolsWindow->isVisible() && m_toolbarFrame.contains(point);
}

// The record rectangle is local to the panel window. With y upwards, topLeft() is simply the
// frame's origin, its bottom-left corner: x 100 on a display frame that starts at x 1920 becomes
// 2020.
QRectF RegionRecordPanel::recordRectOnScreen() const
{
    return mRecordRect.translated(m_displayFrame.topLeft());
}

// The way back from recordRectOnScreen: screen x 2020 becomes 100 again on that display.
QPointF RegionRecordPanel::localPoint(const QPointF& screenPoint) const
{
    return screenPoint - m_displayFrame.topLeft();
}

// Assigning empty observers gives up the old ones, so notifications end here rather than with the
// panel.
void RegionRecordPanel::stopObserving()
{
    m_stateObserver = platform::ScopedObserver();
    m_levelObserver = platform::ScopedObserver();
    m_styleObserver = platform::ScopedObserver();
}

void RegionRecordPanel::clear()
{
    if (m_cleared)
        return;
    // Set before anything else, so that a second call, perhaps from the delegate during the camera
    // step below, returns at once.
    m_cleared = true;
    stopObserving();
    stopPausedBlink();
    mPauseAnimationTimer.stop();
    if (m_toolbarAnimation)
        m_toolbarAnimation->stop();
    ZTToolTips::hiddenToolTips();
    // Has to come before _panelInstance is reset further down; after that this test would fail and
    // the area would stay set.
    if (_panelInstance == this)
        RecordedAreaClearance::clear();
    if (mToolsWindow && mToolsWindow->isVisible())
        mToolsWindow->hide();
    if (RegionRecordSquare* square = recordSquare())
        square->stopAnimation();
    // The delegate is told to close the camera before the view is hidden and its preview dropped.
    // A camera that is not showing needs no command.
    if (RegionRecordCameraView* camera = cameraView(); camera && camera->isVisible()) {
        if (m_delegate)
            m_delegate->RecordPanelCmmandForCloseCamera(this);
        camera->hide();
        camera->removePreview();
    }
    endMonitorMouseTrack();
    removeEventTap();
    _enableCGEventMonitor = false;
    m_drawingUnavailable = false;
    _editorTexting = false;
    _editorDragging = false;
    if (_panelInstance == this)
        _panelInstance = nullptr;
    if (mEditorBackView) {
        if (mToolsWindow)
            mToolsWindow->setEditorBackView(nullptr);
        // Cut off from the toolbar and from this panel first, because deleteLater leaves the view
        // alive until the event loop gets to it.
        mEditorBackView->setDelegate(nullptr);
        mEditorBackView->hide();
        mEditorBackView->deleteLater();
        mEditorBackView = nullptr;
    }
    if (mGraffitManager) {
        mGraffitManager->clear();
        mGraffitManager.reset();
    }
    if (m_panelWindow) {
        m_panelWindow->setInputRegion(QRegion());
        if (m_panelWindow->isVisible())
            m_panelWindow->hide();
    }
}

// ---------------------------------------------------------------- the state

void RegionRecordPanel::notificationRecordingState(const QVariantMap& info)
{
    // The weak pointer covers only a deleted panel. A report queued before clear() can still
    // arrive at a panel that lives on, and the last test stops it.
    if (info.isEmpty() || !mToolsWindow || m_cleared)
        return;
    showRecordingState(recordingStateOf(info), info.value(QString::fromLatin1(kRecordDurationKey)).toDouble());
}

void RegionRecordPanel::showRecordingState(RecordingState state, double reportedSeconds)
{
    // Negative times are shown as zero. The value is kept so that actionForPauseRecord can redraw
    // the header with the same time.
    m_shownSeconds = std::max(0.0, reportedSeconds);
    const QString duration = ToolString::stringFromDuration(m_shownSeconds);
    ZTButton* pause = mToolsWindow->pauseButton();
    if (state == RecordingState::Paused) {
        // The title begins with the time, and the last argument is the number of characters the
        // time takes up.
        header()->setTitle(QStringLiteral("%1 %2").arg(duration, lang("Comm:Paused")), 1.0f, duration.size());
        pause->setToolTip(lang("Button:Resume"));
        pause->setImage(image("startRecording"));
        startPausedBlink();
        recordSquare()->setPausedAnimation(true);
    } else if (state == RecordingState::Recording) {
        header()->setTitle(QStringLiteral("%1 %2").arg(duration, lang("Comm:Recording")), 1.0f, duration.size());
        pause->setToolTip(lang("Button:Pause"));
        pause->setImage(image("pauseRecording"));
        stopPausedBlink();
        recordSquare()->setPausedAnimation(false);
    }
}

void RegionRecordPanel::startPausedBlink()
{
    // Stopping first restores the title and begins a full interval, so each repeated paused report
    // starts the blink afresh from a visible title.
    stopPausedBlink();
    mPauseAnimationTimer.start();
}

void RegionRecordPanel::stopPausedBlink()
{
    // The timer may be stopped in the half of the blink where the title is invisible, so the alpha
    // is put back here.
    if (RegionRecordPanelHeader* title = header())
        title->setTitleAlpha(1.0f);
    mPauseAnimationTimer.stop();
}

void RegionRecordPanel::notificationAudioLevel(const platform::Notification& notification)
{
    if (!_isShowAudioLevel || !mToolsWindow)
        return;
    LevelIndicator* meter = mToolsWindow->levelIndicator();
    // A notification without data means no level, and the meter drops to zero instead of keeping
    // its last reading.
    if (notification.userInfo.isEmpty()) {
        meter->setDoubleValue(0);
        return;
    }
    const double level = notification.userInfo.value(kAudioInputLevelKey).toFloat();
    meter->setDoubleValue(G::levelMeterValue(level, meter->maxValue()));
}

// ---------------------------------------------------------------- actions

void RegionRecordPanel::actionForVolumeChange(QSlider* sender)
{
    if (!mToolsWindow)
        return;
    const float v = static_cast<float>(sender->value() / G::kSliderScale);
    // Matters only when both sources are recorded. With a single source, the source decides the
    // device whichever slider sent the change.
    const bool isSystem = sender == mToolsWindow->systemSlider();
    switch (AppSettings::getSelectedAudioDevice()) {
    case 3:
        if (isSystem)
            AudioKextManager::setOutputDeviceVolume(v, AudioKextManager::getDefaultAudioOutputName());
        else
            AudioKextManager::setInputDeviceVolume(v, AudioKextManager::getDefaultAudioInputName());
        break;
    case 2:
        AudioKextManager::setInputDeviceVolume(v, AudioKextManager::getDefaultAudioInputName());
        break;
    case 1:
        AudioKextManager::setOutputDeviceVolume(v, AudioKextManager::getSystemSoundDeviceName());
        break;
    default:
        break;
    }
}

void RegionRecordPanel::actionForPauseRecord()
{
    const bool paused = m_delegate && m_delegate->RecordPanelCurrentRecordStateIsPause();
    if (!m_delegate)
        return;
    if (paused)
        m_delegate->RecordPanelCommandForResumeRecord(this);
    else
        m_delegate->RecordPanelCommandForPauseRecord(this);
    // The header says what the press did at once: the recording's report of
    // it comes through the main queue, behind whatever waits there, and its
    // next report only with the elapsed time's next tick.
    if (!m_delegate || !mToolsWindow || m_cleared)
        return;
    // Asked again rather than assumed: if the command did not change the state, nothing is
    // redrawn. The delegate and windows are tested once more above because the command may have
    // led to clear().
    const bool nowPaused = m_delegate->RecordPanelCurrentRecordStateIsPause();
    if (nowPaused != paused)
        showRecordingState(nowPaused ? RecordingState::Paused : RecordingState::Recording, m_shownSeconds);
}

void RegionRecordPanel::actionForStopRecord()
{
    // The windows are hidden and the observers gone before the recording is told to stop. clear()
    // keeps m_delegate, so the command can still be sent.
    clear();
    // The main window may drop the panel right here: nothing after this.
    if (m_delegate)
        m_delegate->RecordPanelCommandForStopRecord(this);
}

void RegionRecordPanel::actionForHidePanel()
{
    showRecordPanel(false);
    // Posted after hiding, so a listener that asks panelIsShowed already gets false.
    platform::NotificationCenter::defaultCenter().postNotification(kDidHideRecordPanelNotification);
}

void RegionRecordPanel::actionForOpenRealtimeEditorTool()
{
    // A press during a change is ignored; realtimeEditorShowAnimationDid lifts the block.
    if (_editorAnimationing || !mToolsWindow || m_cleared)
        return;
    _editorAnimationing = true;
    // The view's existence decides the direction. Closing removes the monitor, the drawing and the
    // view before the toolbar shrinks; opening makes the view only after the delay, when the
    // toolbar has begun to grow.
    const bool opening = !mEditorBackView;
    if (!opening) {
        removeEventTap();
        _enableCGEventMonitor = false;
        m_drawingUnavailable = false;
        if (mGraffitManager) {
            mGraffitManager->clear();
            mGraffitManager.reset();
        }
        mToolsWindow->setEditorBackView(nullptr);
        mEditorBackView->setDelegate(nullptr);
        mEditorBackView->hide();
        mEditorBackView->deleteLater();
        mEditorBackView = nullptr;
    }
    // Set before the next line, since toolbarTargetFrame reads it.
    m_editorOpen = opening;
    animateToolbar(toolbarTargetFrame(), G::kEditorAnimationMs);
    QTimer::singleShot(G::kAnimationStepDelayMs, this, [this, opening] { realtimeEditorShowAnimationDid(opening); });
}

void RegionRecordPanel::realtimeEditorShowAnimationDid(bool open)
{
    if (m_cleared) {
        // Released on this way out too, so that no exit leaves the block in place.
        _editorAnimationing = false;
        return;
    }
    if (open) {
        auto* backView = new RealtimeEditorBackView();
        backView->setDelegate(this);
        mToolsWindow->setEditorBackView(backView);
        mEditorBackView = backView;
        backView->showWithControl(mToolsWindow->editorButton());
        if (!mGraffitManager) {
            mGraffitManager = std::make_unique<ZTGraffitManager>();
            mGraffitManager->setDelegate(this);
            mGraffitManager->setCoordinateSpace(m_space);
            // The drawing goes into the panel window under the hot spot view, limited to the
            // record rectangle.
            mGraffitManager->addGraffitViewTo(m_panelWindow, mRecordRect, ZTGraffitManager::Ordering::Below,
                                              mouseHotSpotView());
        }
        mGraffitManager->setEditEnable(true);
        // Set before starting, so that later pauses for the size list or a hidden toolbar know to
        // start the monitor again.
        _enableCGEventMonitor = true;
        startCGEventMonitor();
    } else if (mGraffitManager) {
        mGraffitManager->setEditEnable(false);
    }
    _editorAnimationing = false;
}

void RegionRecordPanel::notificationGraffitStyle(const QVariantMap& style)
{
    if (!mGraffitManager || m_cleared)
        return;
    const QString tool = style.value(kGraffitIDKey).toString();
    // The text "null" stands for no tool: the id becomes empty, the event tap goes and the monitor
    // is no longer wanted, while the manager itself stays.
    if (tool == QLatin1String("null")) {
        mGraffitManager->updateGraffitID(QString());
        _editorTexting = false;
        removeEventTap();
        _enableCGEventMonitor = false;
        m_drawingUnavailable = false;
        updateDrawingNote();
        if (mEditorBackView)
            mEditorBackView->setSubControlRect(QRectF());
    } else {
        mGraffitManager->updateGraffitID(tool);
        // Fractions are cut off: a width of 2.7 becomes 2.
        mGraffitManager->setLineWidth(static_cast<int>(style.value(kGraffitLineWidthKey).toFloat()));
        mGraffitManager->setCurColor(style.value(kGraffitDrawColorKey).value<QColor>());
        mGraffitManager->setCurFont(style.value(kGraffitFontKey).value<QFont>());
        if (mEditorBackView)
            mEditorBackView->setSubControlRect(style.value(kGraffitToolFrameKey).toRectF());
        // Put off until the current event is done. The editor may be closed in between, so the
        // manager is tested again.
        QTimer::singleShot(0, this, [this] {
            if (!mGraffitManager || m_cleared)
                return;
            // A tool chosen where nothing could be drawn: another try.
            if (m_drawingUnavailable)
                removeEventTap();
            _enableCGEventMonitor = true;
            startCGEventMonitor();
        });
    }
    if (mEditorBackView)
        mEditorBackView->update();
}

void RegionRecordPanel::actionForOpenOrCloseCameraWindow()
{
    if (!mToolsWindow || m_cleared)
        return;
    RegionRecordCameraView* camera = cameraView();
    // isHidden tells whether the view itself was hidden, whatever its window does; isVisible would
    // also be false while the window is not shown. Switching off hides the view at once, switching
    // on shows it only in animationDidEnd.
    const bool switchingOn = camera->isHidden();
    if (!switchingOn) {
        mToolsWindow->cameraSizeList()->hide();
        camera->hide();
        camera->removePreview();
        mToolsWindow->cameraButton()->setImage(image("webcamAdd"));
        updateInputRegion();
    }
    // Set before the target frame is worked out, which adds the size list's width only when this
    // is true.
    m_cameraOpen = switchingOn;
    animateToolbar(toolbarTargetFrame(), G::kCameraAnimationMs);
    QTimer::singleShot(G::kAnimationStepDelayMs, this, [this, switchingOn] { animationDidEnd(switchingOn); });
}

// Run by a timer of fixed length, not by the end of the animation. When switching off, the camera
// is closed only now, after the view has already gone.
void RegionRecordPanel::animationDidEnd(bool switchedOn)
{
    if (m_cleared)
        return;
    if (!switchedOn) {
        if (m_delegate)
            m_delegate->RecordPanelCmmandForCloseCamera(this);
        return;
    }
    RegionRecordCameraView* camera = cameraView();
    // The delegate gets the view while it is still hidden and not yet placed; the region and frame
    // follow, and only then is it shown.
    if (m_delegate)
        m_delegate->RecordPanel(this, camera);
    // Later drags and size choices clamp to this region. It is the panel-local rectangle, which
    // matches the view's parent.
    camera->setRegionRect(mRecordRect);
    camera->setFrame(G::cameraViewFrame(mRecordRect));
    camera->show();
    mToolsWindow->cameraButton()->setImage(image("webcamRemove"));
    mToolsWindow->cameraSizeList()->show();
    updateInputRegion();
}

// The monitor rests while the size list is open. _enableCGEventMonitor is left alone here, so
// comboBoxWillDismiss can tell whether to start it again.
void RegionRecordPanel::comboBoxWillPopUp()
{
    if (_enableCGEventMonitor)
        stopCGEventMonitor();
}

void RegionRecordPanel::comboBoxWillDismiss()
{
    if (_enableCGEventMonitor)
        startCGEventMonitor();
}

void RegionRecordPanel::comboBoxSelectionDidChange(int index)
{
    // Empty when the index has no size in the list; the choice is then ignored.
    const std::optional<QSizeF> size = G::cameraSizeAt(AppSettings::recordPanelCameraSizeList(), index);
    if (!size)
        return;
    // Waits until the list's own event is done. The size is copied into the function because the
    // local one is gone by then, and the camera view is looked up afresh.
    QTimer::singleShot(0, this, [this, size = *size] {
        if (RegionRecordCameraView* camera = cameraView(); camera && !m_cleared) {
            camera->updateCameraViewSize(size);
            updateInputRegion();
        }
    });
}

// Passed straight to the drawing manager; without one, as after the editor has closed, the press
// does nothing. The eraser below works the same way.
void RegionRecordPanel::realtimeEditorActionForCancel(RealtimeEditorBackView*)
{
    if (mGraffitManager)
        mGraffitManager->cancel();
}

void RegionRecordPanel::realtimeEditorActionForEraser(RealtimeEditorBackView*)
{
    if (mGraffitManager)
        mGraffitManager->eraser();
}
