#pragma once
// A bar of image items with at most one selected item: the base of the
// annotation palette. A press or release that reaches the bar itself, between
// items, goes to the first visible item whose frame holds the pointer.
//
// Main thread only.

#include <QList>
#include <QWidget>

class ScreenShotToolbarItem;
class ZTScreenShotToolbar;

// What the palette tells the view that hosts it (the editor back view).
// Every message has an empty default.
class ZTScreenShotToolbarDelegate {
public:
    virtual ~ZTScreenShotToolbarDelegate() = default;
    // Place the style bar's view for the selected tool.
    virtual void screenShotToolbar(ZTScreenShotToolbar* toolbar, QWidget* WillChangeSizeControlerToolbar) {}
    // Undo the last shape.
    virtual void screenShotToolbarActionForCanel(ZTScreenShotToolbar* toolbar) {}
    // Erase all shapes.
    virtual void screenShotToolbarActionForEraser(ZTScreenShotToolbar* toolbar) {}
};

class ZTScreenShotToolbar : public QWidget {
    Q_OBJECT

public:
    explicit ZTScreenShotToolbar(QWidget* parent = nullptr);

    const QList<ScreenShotToolbarItem*>& items() const { return m_items; }
    ScreenShotToolbarItem* lastSelectedItem() const { return m_lastSelectedItem; }

    // Unselects the selected item; when that was the item chosen, no item
    // stays selected and false is answered. Otherwise the item becomes the
    // selected one (down look) and true is answered.
    bool changeSelectedItem(ScreenShotToolbarItem* item);
    void clearSelection() { m_lastSelectedItem = nullptr; }

protected:
    void setItems(const QList<ScreenShotToolbarItem*>& items) { m_items = items; }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ScreenShotToolbarItem* itemAt(const QPointF& position) const;

    QList<ScreenShotToolbarItem*> m_items;
    ScreenShotToolbarItem* m_lastSelectedItem = nullptr;
};
