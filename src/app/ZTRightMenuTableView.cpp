/*
 * A right click settles the row selection before the menu opens, so the menu appears over the
 * selection it belongs to. The menu and the double-click action are set from outside, and either
 * may be absent.
 */
#include "app/ZTRightMenuTableView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

ZTRightMenuTableView::ZTRightMenuTableView(QWidget* parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ZTRightMenuTableView::selectForMenuAt(const QPoint& viewportPoint)
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    if (!selectionModel()->isRowSelected(index.row(), {})) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Moves the current row along for the keyboard; NoUpdate leaves the selection just made as
        // it is.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

void ZTRightMenuTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // indexAt works in viewport coordinates, which start below the header, so the global position
    // is mapped to the viewport.
    selectForMenuAt(viewport()->mapFromGlobal(event->globalPos()));
    if (m_menu)
        m_menu->popup(event->globalPos());
    event->accept();
}

void ZTRightMenuTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class goes first, so its own handling and signals are done before the action runs.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && m_doubleAction)
        m_doubleAction();
}
