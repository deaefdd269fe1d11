/*
 * Moves and resizes the camera overlay inside the recorded region. Mouse events become global
 * positions for mouseDown, mouseDragged and mouseUp; each drag step runs the current frame through
 * draggedFrame, and a new camera size goes through resizedFrame. Both results are applied with
 * setFrame, which hands the conversion to FrameGeometry. The region has to be set before a drag or
 * resize, because both clamp against it.
 */
#include "region/RegionRecordCameraView.h"

#include "annotation/FrameGeometry.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

RegionRecordCameraView::RegionRecordCameraView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RegionRecordCameraView"));
    setMouseTracking(true);
}

void RegionRecordCameraView::setBackgroundColor(const QColor& color)
{
    _backColor = color;
    update();
}

void RegionRecordCameraView::setFrame(const QRectF& frame)
{
    FrameGeometry::setFrame(*this, frame);
}

QRectF RegionRecordCameraView::frame() const
{
    return FrameGeometry::frame(*this);
}

// A frame at x 500, 320 wide, dragged right by 300 in a region 800 wide at x 0 would reach x 800;
// it is held at 800 - 320 = 480.
QRectF RegionRecordCameraView::draggedFrame(const QRectF& frame, const QPointF& delta, const QRectF& region)
{
    double x = frame.x() + delta.x(), y = frame.y() + delta.y();
    double w = frame.width(), h = frame.height();
    const double rx = region.x(), ry = region.y(), rw = region.width(), rh = region.height();
    if (w < kMinWidth)
        w = kMinWidth;
    else if (w > rw - 2)
        w = rw - 2;
    if (h < kMinHeight)
        h = kMinHeight;
    else if (h > rh)
        h = rh;
    if (x < rx)
        x = rx;
    else if (x > rx + rw - w)
        x = rx + rw - w;
    if (y < ry)
        y = ry;
    else if (y > ry + rh - h)
        y = ry + rh - h;
    return {x, y, w, h};
}

// At x 600 in a region 800 wide at x 0, a width of 640 would end at 1240, so x moves back by 440
// to 160.
QRectF RegionRecordCameraView::resizedFrame(const QRectF& frame, const QSizeF& size, const QRectF& region)
{
    double w = size.width(), h = size.height();
    double x = frame.x(), y = frame.y();
    const double rx = region.x(), ry = region.y(), rw = region.width(), rh = region.height();
    if (w * h > rw * rh)
        return region;
    if (x + w > rx + rw)
        x = x - (x + w - (rx + rw));
    if (h > rh)
        h = rh;
    if (w > rw)
        w = rw;
    if (y + h > ry + rh)
        y = y - (y + h - (ry + rh));
    return {x, y, w, h};
}

void RegionRecordCameraView::updateCameraViewSize(const QSizeF& size)
{
    setFrame(resizedFrame(frame(), size, m_regionRect));
}

// Deletion waits for the event loop, so this may be called while a child is still handling an
// event.
void RegionRecordCameraView::removePreview()
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
}

void RegionRecordCameraView::mouseDown(const QPointF& globalPosition)
{
    m_pressed = true;
    lastRect = frame();
    _beginPoint = globalPosition;
    // The first press after loading shows the crosshair.
    setCursor(_direction == 0 ? Qt::CrossCursor : Qt::ClosedHandCursor);
}

void RegionRecordCameraView::mouseDragged(const QPointF& globalPosition)
{
    if (!m_pressed)
        return;
    setCursor(Qt::ClosedHandCursor);
    // Qt's y grows downwards and the frame's upwards: a pointer going from y 500 to 480 gives +20.
    const QPointF delta(globalPosition.x() - _beginPoint.x(), _beginPoint.y() - globalPosition.y());
    setFrame(draggedFrame(frame(), delta, m_regionRect));
    // The frame has already moved by this step, so the next one is measured from here.
    _beginPoint = globalPosition;
}

void RegionRecordCameraView::mouseUp()
{
    m_pressed = false;
    // Once this is non-zero, later presses show the closed hand instead of the crosshair.
    _direction = 4;
    setCursor(Qt::OpenHandCursor);
}

void RegionRecordCameraView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    mouseDown(event->globalPosition());
}

void RegionRecordCameraView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event->globalPosition());
}

void RegionRecordCameraView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed)
        mouseUp();
}

void RegionRecordCameraView::enterEvent(QEnterEvent*)
{
    setCursor(Qt::OpenHandCursor);
}

void RegionRecordCameraView::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

void RegionRecordCameraView::childEvent(QChildEvent* event)
{
    // The preview shows; the view itself takes the presses that move it.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget::childEvent(event);
}

void RegionRecordCameraView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), _backColor);
}
