#pragma once
// A pop-up button over a menu: it lists the menu's items by title, in
// order, and a choice triggers the chosen item's action, then reports the
// choice. Given a title, it selects the item with that title, adding an
// item of that title when there is none (so a stored title the menu does
// not hold still shows, and the empty title shows nothing chosen).
//
// Main thread only.

#include <QComboBox>
#include <QList>
#include <QMenu>
#include <QPointer>

class QAction;
class QMenu;

class PopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit PopUpButton(QWidget* parent = nullptr);

    // Lists the menu's items; the item whose state is on is selected, else
    // the first. The menu stays its owner's.
    void setMenu(QMenu* menu);
    // The same, and the button owns the menu from now on.
    void adoptMenu(QMenu* menu);
    QMenu* menu() const { return m_menu; }

    void setTitle(const QString& title);
    QString titleOfSelectedItem() const { return currentText(); }
    int indexOfSelectedItem() const { return currentIndex(); }
    QStringList itemTitles() const;

signals:
    // The user chose an item (after its action ran).
    void itemChosen();

private:
    void chosen(int index);

    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_ownedMenu;
    QList<QPointer<QAction>> m_actions; // per item; null for an item added by a title
};
