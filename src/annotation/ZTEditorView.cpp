/*
 * Turns forwarded mouse events into strokes and paints the result. A press obtains an entity from
 * the request delegate and puts it in a slot shared by the views; drags look it up there and feed
 * it points, and the release finishes it and empties the slot. Event positions are converted into
 * view points, with y upwards, before the delegate sees them. Painting asks the delegate for fresh
 * snapshots.
 */
#include "annotation/ZTEditorView.h"

#include "annotation/AnnotationPainter.h"
#include "annotation/FrameGeometry.h"
#include "annotation/ZTBasicCustomView.h"
#include "annotation/ZTTextView.h"

#include <QPainter>

namespace {

// Weak, so that an entity the manager drops (undo, erase-all, the editor's
// end) is never reached through it afterwards.
std::weak_ptr<ZTBasicCustomView>& currentEntitySlot()
{
    static std::weak_ptr<ZTBasicCustomView> slot;
    return slot;
}

} // namespace

ZTEditorView::ZTEditorView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZTEditorView"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    currentEntitySlot().reset();
}

std::shared_ptr<ZTBasicCustomView> ZTEditorView::currentEntity()
{
    return currentEntitySlot().lock();
}

void ZTEditorView::setFrame(const QRectF& frame)
{
    m_frame = frame;
    FrameGeometry::setFrame(*this, frame);
}

QPointF ZTEditorView::windowOriginOnScreen() const
{
    if (!m_space)
        m_space = platform::Displays::currentCoordinateSpace();
    const QRectF frame = m_space->specRectFromLogicalRect(QRectF(window()->geometry()));
    return {frame.x(), frame.y()};
}

QPointF ZTEditorView::originInWindow() const
{
    const QWidget* top = window();
    if (top == this)
        return {};
    // Qt counts y downwards, so the view's bottom edge is mapped and then flipped: a bottom edge
    // at y 250 in a window 300 high gives 50.
    const QPoint bottomLeft = mapTo(top, QPoint(0, height()));
    return QPointF(bottomLeft.x(), top->height() - bottomLeft.y());
}

QPointF ZTEditorView::screenOriginOfView() const
{
    return windowOriginOnScreen() + originInWindow();
}

QPointF ZTEditorView::viewPoint(const GraffitMouseEvent& event) const
{
    // A location that comes with this window is relative to it; otherwise it is in screen points,
    // and the window's own origin must come off as well.
    if (event.window && event.window == window())
        return event.location - originInWindow();
    return event.location - screenOriginOfView();
}

void ZTEditorView::mouseDown(const GraffitMouseEvent& event)
{
    if (!m_enable)
        return;
    // The slot is emptied before the double-click test, so a second click cannot go on with the
    // earlier stroke.
    currentEntitySlot().reset();
    m_pressPoint.reset();
    if (event.clickCount >= 2)
        return;
    std::shared_ptr<ZTBasicCustomView> entity;
    if (m_requestDelegate)
        m_requestDelegate->EditorRequest_GetCurrentStatus(viewPoint(event), &entity);
    if (entity) {
        currentEntitySlot() = entity;
        m_pressPoint = viewPoint(event);
        return;
    }
    update();
}

void ZTEditorView::mouseDragged(const GraffitMouseEvent& event)
{
    if (!m_enable)
        return;
    const QPointF point = viewPoint(event);
    const int status = m_requestDelegate ? m_requestDelegate->EditorRequest_UpdateCurrentEntityDragStatus(point) : 0;
    if (status == 0) {
        currentEntitySlot().reset();
        update();
        return;
    }
    if (const auto entity = currentEntity()) {
        // The shape starts where the button went down, however far the
        // pointer got before its first move was reported.
        if (entity->dragPoints().isEmpty() && m_pressPoint && *m_pressPoint != point)
            entity->mouseDragged(event.withLocation(*m_pressPoint, window()));
        // A press at (10, 10) first dragged to (40, 10) gives the entity both points, in that
        // order; later drags send just their own.
        entity->mouseDragged(event.withLocation(point, window()));
    }
    update();
}

void ZTEditorView::mouseUp(const GraffitMouseEvent& event)
{
    if (!m_enable)
        return;
    m_pressPoint.reset();
    if (event.clickCount >= 2) {
        currentEntitySlot().reset();
        update();
        return;
    }
    // The local shared pointer keeps the entity alive while the slot is emptied and the delegate
    // takes it off its list.
    if (const auto entity = currentEntity()) {
        entity->setIsDrawDone();
        currentEntitySlot().reset();
        // A text entity can do without drag points, so it is exempt from the removal below.
        const bool isText = dynamic_cast<ZTTextView*>(entity.get()) != nullptr;
        if (!isText && entity->dragPoints().isEmpty() && m_delegate)
            m_delegate->EditorDelegate_WillRemoveEntity(entity.get());
        else
            update();
    }
    if (m_requestDelegate)
        m_requestDelegate->EditorRequest_DidUpdateCurrentEntity();
}

void ZTEditorView::mouseMoved(const GraffitMouseEvent& event)
{
    if (!m_enable || !m_requestDelegate)
        return;
    std::shared_ptr<ZTBasicCustomView> unused;
    m_requestDelegate->EditorRequest_UpdateCurrentEntityMoveStatus(viewPoint(event), &unused);
}

void ZTEditorView::drawAnnotations(QPainter& painter)
{
    if (!m_requestDelegate)
        return;
    const QVariantList snapshots = m_requestDelegate->EditorRequest_getAllGraffitRect();
    if (snapshots.isEmpty())
        return;
    AnnotationPainter::drawSnapshots(painter, snapshots, height(), screenOriginOfView());
}

void ZTEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawAnnotations(painter);
}
