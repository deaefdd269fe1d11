/*
 * Keeps the ordered list behind the live annotation, where a place holds either a drawn entity or
 * an open text window. With the text tool a press goes to textFlow, which opens a window or
 * commits the one being typed in. With another tool it goes to the drawing view, which calls back
 * through the EditorRequest methods to create and list entities. m_focus points at the text window
 * in use, which the list holds as well. After clear(), mouse events, undo and erase do nothing.
 */
#include "annotation/ZTGraffitManager.h"

#include "annotation/AnnotationFonts.h"
#include "annotation/EntitySnapshot.h"
#include "annotation/ZTBasicCustomView.h"
#include "annotation/ZTTextView.h"
#include "annotation/ZTTextWindow.h"
#include "shared/Log.h"

#include <QCursor>
#include <QTimer>

namespace {

// The application activates itself this long after a text window opens.
constexpr int kActivationDelayMs = 200;

} // namespace

ZTGraffitManager::ZTGraffitManager()
    : m_color(QColor::fromRgbF(1, 0, 0, 1))
    , m_font(AnnotationFonts::systemFontOfSize(14))
{
    m_view = new ZTEditorView();
    m_view->setFrame(QRectF());
    m_view->setRequestDelegate(this);
    m_view->setDelegate(this);
}

ZTGraffitManager::~ZTGraffitManager()
{
    // The return handlers capture this manager, so the windows still listed are destroyed at once
    // instead of through deleteLater.
    for (const Entry& entry : m_entries)
        delete entry.textWindow.data();
    m_entries.clear();
    // The view may already be gone with its host widget; the guarded pointer then reads null and
    // the delete does nothing.
    delete m_view.data();
}

void ZTGraffitManager::setCoordinateSpace(const platform::CoordinateSpace& space)
{
    m_space = space;
    if (m_view)
        m_view->setCoordinateSpace(space);
}

platform::CoordinateSpace ZTGraffitManager::coordinateSpace() const
{
    if (!m_space)
        m_space = platform::Displays::currentCoordinateSpace();
    return *m_space;
}

QPointF ZTGraffitManager::pointerLocation() const
{
    // A source that was set replaces the platform cursor. Its result is not converted, so it must
    // already be in screen points.
    if (m_pointerLocation)
        return m_pointerLocation();
    return coordinateSpace().specPointFromLogicalPoint(QCursor::pos());
}

void ZTGraffitManager::addGraffitViewTo(QWidget* host, const QRectF& rect, Ordering ordering, QWidget* sibling)
{
    if (!m_view || !host)
        return;
    m_view->setParent(host);
    m_view->setFrame(rect);
    if (sibling && sibling->parentWidget() == host) {
        // QWidget can only be placed under a sibling, not over one. To come out above, the view
        // first goes below the sibling, and then the sibling is moved under the view.
        m_view->stackUnder(sibling);
        if (ordering == Ordering::Above)
            sibling->stackUnder(m_view);
    } else if (ordering == Ordering::Above) {
        m_view->raise();
    } else {
        m_view->lower();
    }
    // Changing a widget's parent hides it, so it has to be shown again.
    m_view->show();
}

void ZTGraffitManager::setEditEnable(bool enable)
{
    if (m_view)
        m_view->setEnable(enable);
    // The window keeps its place in the list: only the typing ends, and no entity is made from the
    // text.
    if (!enable && m_focus) {
        m_focus->unregisterFocusOn();
        m_focus = nullptr;
    }
}

void ZTGraffitManager::updateGraffitID(const QString& graffitID)
{
    m_graffitID = graffitID;
}

void ZTGraffitManager::setCurColor(const QColor& color)
{
    m_color = color;
    if (m_focus) {
        m_focus->setColor(color);
        if (m_view)
            m_view->update();
    }
}

// ---------------------------------------------------------------- mouse events

void ZTGraffitManager::mouseDown(const GraffitMouseEvent& event)
{
    if (m_cleared)
        return;
    if (m_graffitID != GraffitToolID::Text) {
        if (m_view)
            m_view->mouseDown(event);
        return;
    }
    // The event is not passed on, because textFlow reads the pointer's place itself, in screen
    // points.
    textFlow();
}

void ZTGraffitManager::mouseUp(const GraffitMouseEvent& event)
{
    if (m_cleared || m_graffitID == GraffitToolID::Text || !m_view)
        return;
    m_view->mouseUp(event);
}

void ZTGraffitManager::mouseMoved(const GraffitMouseEvent& event)
{
    if (!m_cleared && m_view)
        m_view->mouseMoved(event);
}

void ZTGraffitManager::mouseDragged(const GraffitMouseEvent& event)
{
    if (!m_cleared && m_view)
        m_view->mouseDragged(event);
}

// ---------------------------------------------------------------- text

void ZTGraffitManager::textFlow()
{
    const QPointF pointer = pointerLocation();
    // The order of the tests matters: a press on the window in use is left to the delegate, a
    // press elsewhere during editing commits it, and only otherwise does a new window open. Moving
    // on to a second text therefore takes two presses, one to commit and one to open.
    if (m_focus && m_focus->isClickOn(pointer)) {
        if (m_delegate)
            m_delegate->graffitManager(this, m_focus);
        return;
    }
    if (m_focus && m_focus->isEditing()) {
        commitOrDropFocus();
        return;
    }
    openTextWindow(pointer);
}

void ZTGraffitManager::commitOrDropFocus()
{
    // The callers have checked m_focus. This plain pointer stays usable to the end because
    // removeEntryAt destroys the window through deleteLater.
    ZTTextWindow* window = m_focus;
    const QString text = window->text();
    if (!text.isEmpty()) {
        auto entity = std::make_shared<ZTTextView>(window->frame());
        entity->setGraffitViewID(GraffitToolID::Text);
        entity->setColor(window->textColor());
        entity->setFont(window->textFont());
        entity->setText(text);
        // The entity goes to the end of the list, so it is drawn last and undone first, wherever
        // the window stood.
        m_entries.push_back(Entry{entity, nullptr});
        if (m_view)
            m_view->update();
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].textWindow == window) {
            removeEntryAt(i);
            break;
        }
    }
    m_focus = nullptr;
}

QRectF ZTGraffitManager::textWindowFrame(const QSizeF& size, const QPointF& pointer, const QRectF& region)
{
    // With a region of (0, 0, 400, 300), a size of 100 by 40 and the pointer at (350, 10), x moves
    // from 350 to 300 and y from -10 to 0.
    const double w = size.width(), h = size.height();
    double x = pointer.x();
    double y = pointer.y() - h * 0.5;
    if (pointer.x() + w > region.x() + region.width())
        x = region.x() + region.width() - w;
    if (y < region.y())
        y = region.y();
    // The top is corrected after the bottom, so a window taller than the region lines up with the
    // top edge and overhangs below.
    if (y + h > region.y() + region.height())
        y = region.y() + region.height() - h;
    return {x, y, w, h};
}

void ZTGraffitManager::openTextWindow(const QPointF& pointer)
{
    std::unique_ptr<ZTTextWindow> made = ZTTextWindow::loadFromNib();
    if (!made) {
        Log(QStringLiteral("cannot make the text window"));
        return;
    }
    // From here on the list refers to the window through a guarded pointer, and removeEntryAt or
    // the destructor destroys it.
    ZTTextWindow* window = made.release();
    window->setCoordinateSpace(coordinateSpace());
    window->setColor(m_color);
    window->setFont(m_font);
    m_entries.push_back(Entry{nullptr, window});
    m_focus = window;
    window->setReturnHandler([this, window] {
        // A Return from a window that has lost the focus or is no longer being edited must not
        // commit whichever window is in use now.
        if (m_focus != window || !window->isEditing())
            return;
        commitOrDropFocus();
        if (m_delegate)
            m_delegate->graffitManagerDidEndTexting(this);
    });

    const QRectF frame = textWindowFrame(window->frame().size(), pointer, m_regionRect);
    window->setFrame(frame, true);
    window->makeKeyAndOrderFront();
    // The room to the right of and below the window's top-left corner.
    window->setMaxSize(QSizeF(m_regionRect.x() + m_regionRect.width() - frame.x(),
                              frame.y() + frame.height() - m_regionRect.y()));
    if (m_delegate)
        m_delegate->graffitManager(this, window);
    // The window is the timer's context object, so destroying it within the delay cancels the
    // activation.
    QTimer::singleShot(kActivationDelayMs, window, [window] { window->activateIgnoringOtherApps(); });
}

bool ZTGraffitManager::isTexting() const
{
    return m_focus && m_focus->isEditing();
}

void ZTGraffitManager::endTexting()
{
    if (!m_cleared && isTexting())
        commitOrDropFocus();
}

bool ZTGraffitManager::isMouseInTextingView(const QPointF& point) const
{
    if (!m_focus)
        return false;
    const QRectF frame = m_focus->frame();
    // Only the width grows: a frame from x 100 to 200 is tested as 80 to 220, at its own height.
    return graffitRectContainsPoint(QRectF(frame.x() - 20, frame.y(), frame.width() + 40, frame.height()), point);
}

// ---------------------------------------------------------------- list

std::shared_ptr<ZTBasicCustomView> ZTGraffitManager::entityAt(qsizetype index) const
{
    if (index < 0 || index >= entityCount())
        return nullptr;
    return m_entries[static_cast<std::size_t>(index)].entity;
}

ZTTextWindow* ZTGraffitManager::textWindowAt(qsizetype index) const
{
    if (index < 0 || index >= entityCount())
        return nullptr;
    return m_entries[static_cast<std::size_t>(index)].textWindow;
}

void ZTGraffitManager::removeEntryAt(std::size_t index)
{
    // The index must be below the list's size. The entry leaves the list before its window is
    // hidden, so code that runs during the hiding no longer finds it there.
    Entry entry = std::move(m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    // A text window that leaves the list leaves the screen too.
    if (entry.textWindow) {
        entry.textWindow->orderOut();
        // Deletion waits for the event loop because the removal can run inside the window's own
        // return handler.
        entry.textWindow->deleteLater();
    }
}

void ZTGraffitManager::redrawLater()
{
    // With the view as context object, the delayed update is dropped if the view is destroyed
    // first.
    if (m_view)
        QTimer::singleShot(0, m_view, [view = m_view] { view->update(); });
}

void ZTGraffitManager::cancel()
{
    if (m_cleared)
        return;
    if (!m_entries.empty())
        removeEntryAt(m_entries.size() - 1);
    m_focus = nullptr;
    redrawLater();
}

void ZTGraffitManager::eraser()
{
    if (m_cleared)
        return;
    // Removing from the end spares each erase from shifting the remaining entries.
    while (!m_entries.empty())
        removeEntryAt(m_entries.size() - 1);
    m_focus = nullptr;
    redrawLater();
}

void ZTGraffitManager::clear()
{
    if (m_focus)
        m_focus->unregisterFocusOn();
    m_focus = nullptr;
    // The view is detached but not deleted, so the host can be destroyed without taking it along;
    // the manager's destructor still deletes it.
    if (m_view) {
        m_view->hide();
        m_view->setParent(nullptr);
    }
    while (!m_entries.empty())
        removeEntryAt(m_entries.size() - 1);
    // Nothing sets this back to false, so a manager that was cleared stays that way.
    m_cleared = true;
}

// ---------------------------------------------------------------- view requests

int ZTGraffitManager::EditorRequest_GetCurrentStatus(const QPointF& point, std::shared_ptr<ZTBasicCustomView>* entity)
{
    std::shared_ptr<ZTBasicCustomView> made = ZTBasicCustomView::createNewEntityWithGratiffitID(m_graffitID);
    // When no entity is made for the identifier, the list stays unchanged and the view gets null,
    // so no stroke starts.
    if (made) {
        made->setLineWidth(m_lineWidth);
        made->setColor(m_color);
        // This is the lasting reference: the view's slot is weak, and the entity would vanish
        // after the press without it.
        m_entries.push_back(Entry{made, nullptr});
    }
    if (entity)
        *entity = made;
    return 1;
}

int ZTGraffitManager::EditorRequest_UpdateCurrentEntityMoveStatus(const QPointF& point,
                                                                  std::shared_ptr<ZTBasicCustomView>* entity)
{
    if (isNullControl() || !m_view)
        return 0;
    // The loop starts at the oldest entry and stops at the first hit, so where entries overlap the
    // older one decides.
    for (const Entry& entry : m_entries) {
        if (entry.textWindow) {
            // Text windows are framed in screen points.
            if (entry.textWindow->isClickOn(point + m_view->screenOriginOfView()))
                return 0;
            continue;
        }
        if (entry.entity && entry.entity->isClickOn(point)) {
            if (entity)
                *entity = entry.entity;
            // A hit anywhere else on the entity leaves the cursor as it was; the cross returns
            // once nothing is hit.
            if (entry.entity->getResizeDirection(point) == GraffitDirection::MiddleRight)
                m_view->setCursor(Qt::ClosedHandCursor);
            return 0;
        }
    }
    m_view->setCursor(Qt::CrossCursor);
    return 0;
}

int ZTGraffitManager::EditorRequest_UpdateCurrentEntityDragStatus(const QPointF& point)
{
    if (isNullControl()) {
        m_focus = nullptr;
        return 0;
    }
    return 2;
}

void ZTGraffitManager::EditorRequest_DidUpdateCurrentEntity()
{
    if (m_view)
        m_view->setCursor(m_focus ? Qt::OpenHandCursor : Qt::CrossCursor);
}

QVariantList ZTGraffitManager::EditorRequest_getAllGraffitRect()
{
    QVariantList snapshots;
    snapshots.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const Entry& entry : m_entries) {
        // Text windows are skipped because they are shown on screen as windows of their own.
        if (entry.entity)
            snapshots.append(EntitySnapshot::snapshotOf(*entry.entity));
    }
    return snapshots;
}

void ZTGraffitManager::EditorDelegate_WillRemoveEntity(ZTBasicCustomView* entity)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].entity.get() == entity) {
            removeEntryAt(i);
            // The erase has shifted the later entries, so the loop must not go on with its index.
            return;
        }
    }
}
