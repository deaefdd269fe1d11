#pragma once
// The list's table: a right click on a row that is not selected selects that
// row alone, on a selected row keeps the selection, on empty space clears
// it; then the table's menu opens. A double click on a row plays.
//
// Main thread only.

#include <QTableView>
#include <functional>

class QMenu;

class ZTRightMenuTableView : public QTableView {
public:
    explicit ZTRightMenuTableView(QWidget* parent = nullptr);

    void setRecordMenu(QMenu* menu) { m_menu = menu; }
    void setDoubleAction(std::function<void()> action) { m_doubleAction = std::move(action); }
    // The selection rule of a right click at a point of the viewport.
    void selectForMenuAt(const QPoint& viewportPoint);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QMenu* m_menu = nullptr;
    std::function<void()> m_doubleAction;
};
