/*
 * Turns Qt mouse and key events into calls on the overlay window, converting each position first.
 * It keeps no state of a drag: the buttons held during a move decide whether it counts as a drag.
 */
#include "region/ZTEventView.h"

#include "platform/Displays.h"
#include "region/FullScreenWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>

ZTEventView::ZTEventView(FullScreenWindow* window, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("ZTEventView"));
    // Without tracking, Qt reports moves only while a button is down, and mouseMoved would not be
    // called.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
}

QPointF ZTEventView::localPoint(const QMouseEvent* event) const
{
    // The position is taken to the top-level window first, because the flip of y needs that
    // window's height.
    const QPointF inWindow = mapTo(window(), event->position().toPoint());
    return platform::CoordinateSpace::ofSurface(window()->size()).specPointFromPixelPoint(inWindow);
}

void ZTEventView::keyPressEvent(QKeyEvent* event)
{
    // The overlay has seen the key; it must not reach it a second time as
    // the parent of this view.
    m_window->keyDown(event->key());
    event->accept();
}

void ZTEventView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_window->mouseDown(localPoint(event));
    else if (event->button() == Qt::RightButton)
        m_window->rightMouseDown(localPoint(event));
}

void ZTEventView::mouseMoveEvent(QMouseEvent* event)
{
    // A move with only other buttons held is dropped.
    if (event->buttons() & Qt::LeftButton)
        m_window->mouseDragged(localPoint(event));
    else if (event->buttons() == Qt::NoButton)
        m_window->mouseMoved(localPoint(event));
}

void ZTEventView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_window->mouseUp(localPoint(event));
}
