/*
 * Keeps the single selection of a bar of items and passes on mouse events that reach the bar
 * itself, using the list a subclass supplies through setItems.
 */
#include "annotation/ZTScreenShotToolbar.h"

#include "annotation/ScreenShotToolbarItem.h"

#include <QMouseEvent>

ZTScreenShotToolbar::ZTScreenShotToolbar(QWidget* parent)
    : QWidget(parent)
{
}

bool ZTScreenShotToolbar::changeSelectedItem(ScreenShotToolbarItem* item)
{
    if (m_lastSelectedItem) {
        ScreenShotToolbarItem* previous = m_lastSelectedItem;
        previous->setIsSelected(false);
        previous->normal();
        // Cleared before the comparison, so choosing the selected item again leaves none selected.
        m_lastSelectedItem = nullptr;
        if (previous == item)
            return false;
    }
    item->pressed();
    item->setIsSelected(true);
    m_lastSelectedItem = item;
    return true;
}

ScreenShotToolbarItem* ZTScreenShotToolbar::itemAt(const QPointF& position) const
{
    for (ScreenShotToolbarItem* item : m_items) {
        // isHidden looks at the item's own state, so this also works before the bar is shown.
        if (!item->isHidden() && item->geometry().contains(position.toPoint()))
            return item;
    }
    return nullptr;
}

void ZTScreenShotToolbar::mousePressEvent(QMouseEvent* event)
{
    // Subtracting the item's position turns bar coordinates into the item's own.
    if (ScreenShotToolbarItem* item = itemAt(event->position()))
        item->mouseDownAt(event->position() - item->pos());
}

void ZTScreenShotToolbar::mouseReleaseEvent(QMouseEvent* event)
{
    if (ScreenShotToolbarItem* item = itemAt(event->position()))
        item->mouseUpAt(event->position() - item->pos());
}
