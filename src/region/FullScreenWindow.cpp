/*
 * Shows a frameless overlay on one display, lets the user choose a rectangle by pointer or size
 * panel, and reports the choice or a cancel to the region delegate. The back view holds the
 * selection, and setSelection copies it to the panel. The lock flag in mKVC steers the pointer
 * methods: unlocked, moves snap to windows and drags draw a new rectangle; locked, drags adjust
 * the existing one. Once m_finished is set, pointer input is ignored until makeKeyAndOrderFront
 * opens the window for another round. Showing takes the key filter and keyboard grab, and hiding
 * gives both back.
 */
#include "region/FullScreenWindow.h"

#include "platform/Displays.h"
#include "platform/KeyboardGrab.h"
#include "platform/WindowGeometry.h"
#include "region/RegionGeometry.h"
#include "region/RegionSelectBackView.h"
#include "region/SelectRegionPanelView.h"
#include "region/ZTEventView.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

QString rectText(const QRectF& r)
{
    return QString::asprintf("(%.1f, %.1f, %.1f, %.1f)", r.x(), r.y(), r.width(), r.height());
}

} // namespace

// Bypassing the window manager lets the overlay cover panels and docks, but such a window is not
// given keyboard focus by the manager. That is why makeKeyAndOrderFront grabs the keyboard.
FullScreenWindow::FullScreenWindow(const QRectF& contentRect)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                  | Qt::X11BypassWindowManagerHint)
    , m_contentRect(contentRect)
{
    setObjectName(QStringLiteral("FullScreenWindow"));
    mKVC.setBoolValue(false, RegionSelectKVC::boolRegionLockedKey());
    // Translucency needs a compositor; without one the backdrop shows a
    // picture of the display instead (see makeKeyAndOrderFront).
    m_translucent = platform::KeyboardGrab::isCompositing();
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setGeometry(platform::WindowGeometry::qtRectFromSpecRect(contentRect));
    // The size the models work with is the display's, whatever the window
    // system made of the geometry.
    setFixedSize(static_cast<int>(contentRect.width()), static_cast<int>(contentRect.height()));

    mBackView = new RegionSelectBackView(this);
    mBackView->setGeometry(rect());
    mBackView->setDrawRegionBorder(true);
    mBackView->setDrawResizeButton(false);
    // Child order matters: a later sibling lies above an earlier one, so the event view covers the
    // back view. The panel is then raised above both, or its controls could not be clicked.
    m_eventView = new ZTEventView(this, this);
    m_eventView->setGeometry(rect());
    mRegionPanelView = SelectRegionPanelView::loadFromNib(this);
    // Loading may yield null; the overlay then works without a panel, so later uses test the
    // pointer too.
    if (mRegionPanelView) {
        mRegionPanelView->setDisplaySize(displaySize());
        mRegionPanelView->setDelegate(this);
        mRegionPanelView->raise();
    }
    setSelection(QRectF());
}

FullScreenWindow::~FullScreenWindow()
{
    // The delegate goes first, so that nothing during teardown can call it. The keyboard is
    // released here because the base destructor no longer reaches this class's hideEvent.
    m_regionDelegate = nullptr;
    releaseKeyboard();
}

QSizeF FullScreenWindow::displaySize() const
{
    return m_contentRect.size();
}

QRectF FullScreenWindow::selection() const
{
    return mBackView->regionRect();
}

bool FullScreenWindow::isRegionLocked() const
{
    return mKVC.getBoolValueForKey(RegionSelectKVC::boolRegionLockedKey());
}

// Despite the name this is a handle code stored by mouseDown, not a point.
int FullScreenWindow::mouseDownLocation() const
{
    return static_cast<int>(mKVC.getIntegerValueForKey(RegionSelectKVC::intMouseDownLocationKey()));
}

void FullScreenWindow::setLocked(bool locked)
{
    mKVC.setBoolValue(locked, RegionSelectKVC::boolRegionLockedKey());
}

void FullScreenWindow::setWindowInfos(const QList<platform::WindowDescription>& windowInfos)
{
    m_windowInfos = windowInfos;
}

void FullScreenWindow::setSelection(const QRectF& rect)
{
    mBackView->setSelectedRegionRect(rect);
    if (mRegionPanelView)
        mRegionPanelView->setSelectedRegionRect(rect);
}

// Restores an earlier region as if it had just been drawn. It is locked so that pointer moves do
// not snap it away; a rectangle such as 0 x 300 is ignored and the state stays as it was.
void FullScreenWindow::setLastSelectRegion(const QRectF& rect)
{
    if (rect.width() == 0 || rect.height() == 0)
        return;
    setLocked(true);
    mBackView->setDrawResizeButton(true);
    setSelection(rect);
}

void FullScreenWindow::makeKeyAndOrderFront()
{
    // The picture has to be taken before show(), and not while the window is visible, or the
    // overlay would be in it.
    if (!m_translucent && !isVisible()) {
        const QRect pixels = geometry();
        if (QScreen* screen = QGuiApplication::screenAt(pixels.center())) {
            // The grab holds the screen's device pixels.
            const QPixmap whole = screen->grabWindow(0);
            const qreal ratio = whole.devicePixelRatio();
            // First relative to the screen, then scaled to the grab's pixels: at ratio 2, an area
            // at (100, 50) of 800 x 600 is copied from (200, 100) as 1600 x 1200.
            const QRectF local = QRectF(pixels.translated(-screen->geometry().topLeft()));
            QPixmap part = whole.copy(QRectF(local.topLeft() * ratio, local.size() * ratio).toRect());
            part.setDevicePixelRatio(ratio);
            mBackView->setDesktopPicture(part);
        }
    }
    m_finished = false;
    if (!m_filtersKeys) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filtersKeys = true;
    }
    setWindowOpacity(1.0);
    show();
    raise();
    activateWindow();
    m_eventView->setFocus(Qt::ActiveWindowFocusReason);
    if (!m_keyboardGrabbed) {
        // Comes after show() because X11 refuses a keyboard grab for a window that is not
        // viewable. A failure is only logged: the pointer still works, and the flag stays false so
        // that the next call tries again.
        m_keyboardGrabbed = platform::KeyboardGrab::grab(winId());
        if (!m_keyboardGrabbed)
            CommLog::E(QStringLiteral("Region overlay: the keyboard could not be grabbed"));
    }
}

void FullScreenWindow::orderOut()
{
    mBackView->setSelectedRegionRect(QRectF());
    if (mRegionPanelView)
        mRegionPanelView->setSelectedRegionRect(QRectF());
    // mouseMoved does not snap to windows while this flag is set, so snapping is available from
    // the next overlay on.
    AppSettings::setIsFirstUseToRecord(false);
    hide();
}

void FullScreenWindow::hideEvent(QHideEvent* event)
{
    // Done here and not in orderOut, so that any way of hiding the window takes the filter off the
    // application.
    if (m_filtersKeys) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_filtersKeys = false;
    }
    releaseKeyboard();
    QWidget::hideEvent(event);
}

void FullScreenWindow::releaseKeyboard()
{
    if (!m_keyboardGrabbed)
        return;
    m_keyboardGrabbed = false;
    platform::KeyboardGrab::release();
}

// ---------------------------------------------------------------- pointer

void FullScreenWindow::mouseMoved(const QPointF& point)
{
    if (isRegionLocked() || m_finished)
        return;
    if (AppSettings::isFirstUseToRecord() || m_windowInfos.isEmpty())
        return;
    const std::optional<QRectF> snapped =
        RegionGeometry::snappedWindowRect(m_windowInfos, point, m_contentRect.topLeft());
    // Moving about inside the same window gives the same rectangle, which need not be sent to both
    // views again.
    if (snapped && *snapped != selection())
        setSelection(*snapped);
}

void FullScreenWindow::mouseDown(const QPointF& point)
{
    if (m_finished)
        return;
    mBegionPoint = point;
    if (!isRegionLocked()) {
        mKVC.setIntegerValue(RegionGeometry::Handle::None, RegionSelectKVC::intMouseDownLocationKey());
        return;
    }
    // The rectangle as it was at the press; it stays fixed during the drag while the selection
    // changes.
    mTmpRegionRect = selection();
    const int code = mBackView->pointInResizeRect(point);
    mKVC.setIntegerValue(code, RegionSelectKVC::intMouseDownLocationKey());
    // If no drag follows, mouseUp locks the selection again.
    if (code == RegionGeometry::Handle::Outside)
        setLocked(false); // a drag that follows draws a new rectangle
}

void FullScreenWindow::mouseDragged(const QPointF& point)
{
    if (m_finished)
        return;
    if (!isRegionLocked()) {
        mBackView->setDrawResizeButton(false);
        // The press point stays the anchor for the whole drawing drag, unlike in the locked case
        // below.
        setSelection(RegionGeometry::drawnRect(mBegionPoint, point));
        return;
    }
    const QRectF next = RegionGeometry::draggedRect(selection(), mTmpRegionRect, mouseDownLocation(), point,
                                                    mBegionPoint, displaySize());
    // Moves the start along, so each event hands over only the step since the last one: a press at
    // x 100 followed by moves to 110 and 125 gives steps of 10 and 15, not 10 and 25.
    mBegionPoint = point;
    setSelection(next);
}

void FullScreenWindow::mouseUp(const QPointF& point)
{
    if (m_finished)
        return;
    const QRectF normalized = RegionGeometry::normalizedRect(selection(), point, displaySize());
    setSelection(normalized);
    // A plain click ends here too, which is how a window snapped by mouseMoved is accepted.
    if (!isRegionLocked()) {
        setLocked(true);
        mBackView->setDrawResizeButton(true);
        mBackView->update();
    }
}

void FullScreenWindow::rightMouseDown(const QPointF&)
{
    if (m_finished)
        return;
    // Two stages: the first right click drops a locked region and returns to choosing, the next
    // one cancels.
    if (isRegionLocked()) {
        setSelection(QRectF());
        mBackView->setDrawResizeButton(false);
        setLocked(false);
        return;
    }
    cancel();
}

void FullScreenWindow::cancel()
{
    // Set before the delegate is called, and nothing is touched afterwards, since the delegate may
    // close the window.
    m_finished = true;
    if (m_regionDelegate)
        m_regionDelegate->didCancelSelectRegion(this);
}

// ---------------------------------------------------------------- keys

bool FullScreenWindow::keyDown(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    if (mRegionPanelView)
        mRegionPanelView->setSelectedRegionRect(QRectF());
    cancel();
    return true;
}

bool FullScreenWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application, so Escape is caught whichever widget has the focus.
    // Returning true keeps the same press from reaching keyPressEvent and cancelling twice.
    if (event->type() == QEvent::KeyPress && isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
            keyDown(Qt::Key_Escape);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Keys that the size panel's controls pass on (Escape in a field).
void FullScreenWindow::keyPressEvent(QKeyEvent* event)
{
    if (!keyDown(event->key()))
        QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- the size panel

void FullScreenWindow::regionPanelDidSelectRegionRect(SelectRegionPanelView*, const QRectF&)
{
    // What reaches the recorder lies on the display and has even sizes.
    const QRectF chosen = RegionGeometry::recordableRect(selection(), displaySize());
    // The test is on the fitted selection, not on the rectangle the panel passed. m_finished is
    // still false here, so the pointer goes on working after the notice.
    if (chosen.isEmpty()) {
        CommLog::E(QStringLiteral("Region overlay: %1 leaves nothing to record").arg(rectText(selection())));
        // The overlay stays, so that the user can choose again or cancel.
        mBackView->setNotice(Lang::LangWithKeys(QStringLiteral("Record:NothingToRecord")));
        return;
    }
    if (m_regionDelegate) {
        m_finished = true;
        m_regionDelegate->selectRegionWindow(this, chosen);
    }
}

void FullScreenWindow::didCancelSelectRegion(SelectRegionPanelView*)
{
    cancel();
}

void FullScreenWindow::regionPanelDidStepperForNewRect(SelectRegionPanelView*, const QRectF& rect)
{
    // Not fitted to the display here; recordableRect does that when the choice is confirmed.
    setSelection(rect);
}

void FullScreenWindow::regionPanelDidSelectStandardRegion(SelectRegionPanelView*, const QRectF& rect)
{
    setSelection(rect);
}
