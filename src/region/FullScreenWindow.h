#pragma once
// The region selection overlay: a borderless window over one whole display,
// above every other window and panel, holding the keyboard while it is shown.
// The user hovers to snap to the window under the pointer, draws a rectangle,
// moves it or resizes it by eight handles, adjusts it in the size panel, and
// confirms (the panel's OK) or cancels (Escape or a right click with nothing
// locked, or the panel's Cancel). The result goes to the delegate.
//
// Every rectangle and point is in overlay-local points: origin at the
// bottom-left corner of the display, x to the right, y upwards.
//
// Without a compositing manager the overlay cannot be translucent; it then
// shows a picture of the display taken just before it appears.
//
// Main thread only. A creator makes one overlay per selection; the delegate
// is not owned and must outlive the overlay or be cleared.

#include "platform/WindowList.h"
#include "region/FullScreenWindowDelegate.h"
#include "region/RegionPanelDelegate.h"
#include "region/RegionSelectKVC.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>

class RegionSelectBackView;
class SelectRegionPanelView;
class ZTEventView;

class FullScreenWindow : public QWidget, public RegionPanelDelegate {
public:
    // `contentRect`: the frame of the display to cover, in global points
    // (origin at the bottom-left corner of the primary display, y upwards).
    explicit FullScreenWindow(const QRectF& contentRect);
    ~FullScreenWindow() override;

    QRectF contentRect() const { return m_contentRect; }

    // The windows on screen, front first (platform::WindowList), taken
    // before the overlay existed. Without them the overlay never snaps.
    void setWindowInfos(const QList<platform::WindowDescription>& windowInfos);
    const QList<platform::WindowDescription>& windowInfos() const { return m_windowInfos; }
    void setRegionDelegate(FullScreenWindowDelegate* delegate) { m_regionDelegate = delegate; }
    FullScreenWindowDelegate* regionDelegate() const { return m_regionDelegate; }
    // The first selection, shown locked with handles exactly as given; a
    // rectangle without width or height leaves the overlay empty.
    void setLastSelectRegion(const QRectF& rect);

    // Shows the overlay in front of everything, focused, with the keyboard.
    void makeKeyAndOrderFront();
    // Clears the selection and the panel, ends the first-use period and hides.
    void orderOut();

    // The pointer and key handlers (the event view calls them; positions
    // are overlay-local points).
    void mouseDown(const QPointF& point);
    void mouseDragged(const QPointF& point);
    void mouseUp(const QPointF& point);
    void mouseMoved(const QPointF& point);
    void rightMouseDown(const QPointF& point);
    // True when the key was handled. Escape cancels at once, whatever is
    // selected (the tips promise it).
    bool keyDown(int key);

    QRectF selection() const;
    bool isRegionLocked() const;
    int mouseDownLocation() const;
    // Whether the keyboard grab holds (false without an X server, or when
    // another client kept the keyboard).
    bool holdsKeyboard() const { return m_keyboardGrabbed; }

    RegionSelectBackView* backView() const { return mBackView; }
    SelectRegionPanelView* regionPanelView() const { return mRegionPanelView; }

    // RegionPanelDelegate
    void regionPanelDidSelectRegionRect(SelectRegionPanelView* panel, const QRectF& rect) override;
    void didCancelSelectRegion(SelectRegionPanelView* panel) override;
    void regionPanelDidStepperForNewRect(SelectRegionPanelView* panel, const QRectF& rect) override;
    void regionPanelDidSelectStandardRegion(SelectRegionPanelView* panel, const QRectF& rect) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // While shown, Escape reaches the overlay whichever of the program's
    // widgets has the focus: the overlay holds the keyboard.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSelection(const QRectF& rect);
    void setLocked(bool locked);
    QSizeF displaySize() const;
    void releaseKeyboard();
    void cancel();

    QRectF m_contentRect;
    // OK or a cancel was sent: the pointer is ignored until the overlay is
    // shown again, so that a click while it goes makes no new selection.
    bool m_finished = false;
    bool m_filtersKeys = false;
    QPointF mBegionPoint;
    RegionSelectBackView* mBackView = nullptr;
    ZTEventView* m_eventView = nullptr;
    RegionSelectKVC mKVC;
    QRectF mTmpRegionRect;
    SelectRegionPanelView* mRegionPanelView = nullptr;
    QList<platform::WindowDescription> m_windowInfos;
    FullScreenWindowDelegate* m_regionDelegate = nullptr; // not owned
    bool m_translucent = false;
    bool m_keyboardGrabbed = false;
};
