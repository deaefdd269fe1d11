// The recording panel's watch over the pointer: the "event tap" (a grab of
// the left presses over the recorded region while a drawing tool is on) and
// the listen-only monitors across the desktop.
//
// The tap's state machine follows the panel's flags: it is installed only
// while the editor flag is set, the toolbar shows and no text is typed; each
// start checks that afresh. The left presses it takes there, with their
// drags and releases, never reach the windows below; they are handed on to
// the annotation manager and to the click rings in later main-queue steps.
// Everything else (right presses, the wheel, moves) reaches the recorded
// program as if the panel were not there.
//
// Each install grabs the left button anew. Where another program holds a
// grab of it with some modifiers (a desktop's mouse bindings), the panel
// window takes the pointer over the region instead: plain presses reach it,
// and so do the right presses and the wheel there, which is the price. Where
// another program takes the plain presses, nothing can be drawn: the editor
// box says so, and choosing a tool tries again.

#include "region/RegionRecordPanel.h"

#include "annotation/ZTBasicCustomView.h"
#include "platform/DispatchQueue.h"
#include "platform/WindowGeometry.h"
#include "platform/X11Connection.h"
#include "region/MouseAnimation.h"
#include "region/RegionRecordCameraView.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"

#include <QCursor>

namespace {

QString lang(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// The monitors' events: left and right presses, moves and left drags.
constexpr quint32 kMonitorMask = (1U << 1) | (1U << 3) | (1U << 5) | (1U << 6);

// Inside a rectangle as the platform counts it: the left and bottom edges in,
// the right and top edges out.
bool pointInRect(const QPointF& p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

QPointF RegionRecordPanel::pointerLocation() const
{
    return platform::WindowGeometry::specPointFromQtPoint(QCursor::pos(), m_space);
}

bool RegionRecordPanel::startCGEventMonitor()
{
    if (!mToolsWindow || m_cleared || mToolsWindow->windowOpacity() == 0.0 || !_enableCGEventMonitor
        || _editorTexting)
        return false;
    if (eventTap)
        return true;
    eventTap = true;
    m_tapWay = installTap();
    updateInputRegion();
    updateDrawingNote();
    return true;
}

void RegionRecordPanel::stopCGEventMonitor()
{
    if (_enableCGEventMonitor)
        removeEventTap();
}

void RegionRecordPanel::removeEventTap()
{
    if (!eventTap)
        return;
    eventTap = false;
    m_leftPressGrab.stop();
    m_tapWay = TapWay::Off;
    updateInputRegion();
}

RegionRecordPanel::TapWay RegionRecordPanel::installTap()
{
    const QPointer<RegionRecordPanel> self(this);
    platform::LeftPressGrab::Refusal refusal = platform::LeftPressGrab::Refusal::None;
    const bool started = m_leftPressGrab.start(
        [self](const platform::LeftPressGrab::Event& raw) {
            if (!self)
                return;
            GraffitMouseEvent event;
            event.type = static_cast<GraffitMouseEvent::Type>(raw.type);
            event.location = self->m_space.specPointFromPixelPoint(QPointF(raw.rootPixel));
            self->eventCallBack(event);
        },
        &refusal);
    const bool onX = platform::X11Connection::qtConnection() != nullptr;
    m_drawingUnavailable = false;
    if (started)
        return TapWay::Grab;
    if (refusal == platform::LeftPressGrab::Refusal::Held && onX) {
        CommLog::W(QStringLiteral("Recording panel: another program takes the left presses, nothing can be drawn"));
        m_drawingUnavailable = true;
        return TapWay::Unavailable;
    }
    // Plain presses still reach the window under the pointer: ours, where
    // its input region covers the region.
    if (onX)
        CommLog::W(QStringLiteral("Recording panel: the left button is grabbed by another program, drawing takes the "
                                  "presses over the region with the panel window"));
    return TapWay::InputRegion;
}

void RegionRecordPanel::updateDrawingNote()
{
    if (mEditorBackView)
        mEditorBackView->setNote(m_drawingUnavailable ? lang("Record:DrawingUnavailable") : QString());
}

// A rectangle of points on the desktop in root pixels: the whole pixels it touches.
static QRect rootPixelsOf(const QRectF& points, const platform::CoordinateSpace& space)
{
    return space.pixelRectFromSpecRect(points).toAlignedRect();
}

void RegionRecordPanel::updateInputRegion()
{
    if (!m_panelWindow)
        return;
    const bool drawing = eventTap && !m_cleared;
    if (m_tapWay == TapWay::Grab) {
        QRegion pixels;
        if (drawing) {
            pixels = QRegion(rootPixelsOf(recordRectOnScreen(), m_space));
            // The toolbar's controls get their presses, wherever the user put it.
            if (mToolsWindow && mToolsWindow->isVisible())
                pixels -= rootPixelsOf(m_toolbarFrame, m_space);
        }
        m_leftPressGrab.setRegion(pixels);
    }
    // The panel window itself takes presses on the shown webcam overlay (to
    // move it; while the tap is on, its left presses draw), and over the
    // region where the tap cannot grab the button.
    QRegion region;
    if (drawing && m_tapWay == TapWay::InputRegion) {
        const QSize size = m_panelWindow->size().isEmpty() ? m_displayFrame.size().toSize() : m_panelWindow->size();
        const platform::CoordinateSpace surface = platform::CoordinateSpace::ofSurface(size);
        region = QRegion(surface.pixelRectFromSpecRect(mRecordRect).toAlignedRect());
        if (mToolsWindow && mToolsWindow->isVisible()) {
            const QRectF toolbar = m_toolbarFrame.translated(-m_displayFrame.topLeft());
            region -= surface.pixelRectFromSpecRect(toolbar).toAlignedRect();
        }
    }
    RegionRecordCameraView* camera = cameraView();
    if (camera && camera->isVisible() && !m_cleared)
        region += camera->geometry();
    m_panelWindow->setCapturesCameraView(eventTap);
    const bool applied = m_panelWindow->setInputRegion(region);
    if (!applied && drawing && m_tapWay == TapWay::InputRegion && platform::X11Connection::qtConnection()) {
        CommLog::W(QStringLiteral("Recording panel: the panel window cannot take the presses over the region"));
        m_tapWay = TapWay::Unavailable;
        m_drawingUnavailable = true;
        updateDrawingNote();
    }
}

void RegionRecordPanel::eventCallBack(const GraffitMouseEvent& event)
{
    // Editor open but no tool chosen yet: nothing to draw.
    if (_panelInstance && _panelInstance->isNullDrawControl())
        return;
    if (event.type == GraffitMouseEvent::LeftMouseUp && _editorDragging
        && pointInRect(event.location, recordRectOnScreen()))
        _editorDragging = false;
    const QPointer<RegionRecordPanel> self(this);
    platform::MainQueue::async([self, event] {
        RegionRecordPanel* panel = _panelInstance;
        if (!self || panel != self)
            return;
        panel->addEditorView(event);
        platform::MainQueue::async([self, event] {
            if (self && _panelInstance == self)
                self->addMouseHotSpot(event);
        });
    });
}

void RegionRecordPanel::addEditorView(const GraffitMouseEvent& event)
{
    if (!mGraffitManager || !pointInRect(event.location, recordRectOnScreen()))
        return;
    mGraffitManager->setRegionRect(recordRectOnScreen());
    switch (event.type) {
    case GraffitMouseEvent::LeftMouseDown:
        mGraffitManager->mouseDown(event);
        break;
    case GraffitMouseEvent::LeftMouseUp:
        mGraffitManager->mouseUp(event);
        break;
    case GraffitMouseEvent::MouseMoved:
        mGraffitManager->mouseMoved(event);
        break;
    case GraffitMouseEvent::LeftMouseDragged:
        _editorDragging = true;
        mGraffitManager->mouseDragged(event);
        break;
    default:
        break;
    }
}

void RegionRecordPanel::addMouseHotSpot(const GraffitMouseEvent& event)
{
    if (!AppSettings::isCaptureMouseCaptuer() || !AppSettings::isShowMouseClickAnimation())
        return;
    if (event.type != GraffitMouseEvent::LeftMouseDown && event.type != GraffitMouseEvent::RightMouseDown)
        return;
    QWidget* host = mouseHotSpotView();
    if (!host || m_cleared)
        return;
    const QPointF local = localPoint(event.location);
    if (!pointInRect(local, mRecordRect))
        return;
    auto ring = std::make_unique<MouseAnimation>();
    ring->setEventType(static_cast<quint64>(event.type));
    ring->setLocation(QPointF(local.x() - 1, local.y() + 1));
    MouseAnimationManager::addMouseAnimation(std::move(ring), host);
}

void RegionRecordPanel::startMonitorMouseTrack()
{
    endMonitorMouseTrack();
    const QPointer<RegionRecordPanel> self(this);
    const bool started = m_monitor.start(kMonitorMask, [self](const platform::GlobalPointerMonitor::Event& raw) {
        if (!self)
            return;
        GraffitMouseEvent event;
        event.type = static_cast<GraffitMouseEvent::Type>(raw.type);
        event.location = self->m_space.specPointFromPixelPoint(QPointF(raw.rootPixel));
        self->monitorEvent(event);
    });
    if (!started && platform::X11Connection::qtConnection())
        CommLog::W(QStringLiteral("Recording panel: the desktop's pointer cannot be watched (X Input 2.2 is missing)"));
}

void RegionRecordPanel::endMonitorMouseTrack()
{
    m_monitor.stop();
}

void RegionRecordPanel::monitorEvent(const GraffitMouseEvent& event)
{
    if (m_cleared)
        return;
    if (_enableCGEventMonitor && mToolsWindow && mToolsWindow->windowOpacity() != 0.0) {
        const QPointF p = event.location;
        if (mGraffitManager && mGraffitManager->isTexting()) {
            if (event.type == GraffitMouseEvent::LeftMouseDragged || event.type == GraffitMouseEvent::MouseMoved
                || mGraffitManager->isMouseInTextingView(p)) {
                _editorTexting = true;
            } else {
                // A press elsewhere commits or drops the typed text, also
                // the press that chose another tool before it got here (as
                // a shape's press it would leave the typing open, and the
                // text tool's next click would only end it).
                if (mGraffitManager->graffitID() == GraffitToolID::Text)
                    mGraffitManager->mouseDown(event);
                else
                    mGraffitManager->endTexting();
                _editorTexting = false;
            }
        } else {
            _editorTexting = false;
        }
        // Back after typing (each start checks the flags afresh).
        if (_enableCGEventMonitor)
            startCGEventMonitor();
        return;
    }
    addMouseHotSpot(event);
}

void RegionRecordPanel::graffitManager(ZTGraffitManager*, ZTTextWindow*)
{
    _editorTexting = true;
    stopCGEventMonitor();
}

void RegionRecordPanel::graffitManagerDidEndTexting(ZTGraffitManager*)
{
    _editorTexting = false;
    startCGEventMonitor();
}
