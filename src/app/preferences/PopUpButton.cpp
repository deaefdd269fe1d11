/*
 * Keeps the combo box's rows and m_actions in step, one entry per row. A user's choice arrives
 * through activated, which changes made in code do not emit; chosen then triggers the row's action
 * before emitting itemChosen. Menus given to adoptMenu are deleted when another replaces them,
 * while those given to setMenu are left to their owner.
 */
#include "app/preferences/PopUpButton.h"

#include <QAction>
#include <QMenu>

PopUpButton::PopUpButton(QWidget* parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(this, &QComboBox::activated, this, &PopUpButton::chosen);
}

void PopUpButton::setMenu(QMenu* menu)
{
    if (m_ownedMenu && m_ownedMenu != menu)
        m_ownedMenu->deleteLater();
    m_menu = menu;
    m_actions.clear();
    const QSignalBlocker quiet(this);
    clear();
    if (!menu)
        return;
    int selected = -1;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        addItem(action->icon(), action->text());
        m_actions.append(action);
        if (selected < 0 && action->isCheckable() && action->isChecked())
            selected = count() - 1;
    }
    setCurrentIndex(count() > 0 ? std::max(selected, 0) : -1);
}

void PopUpButton::adoptMenu(QMenu* menu)
{
    setMenu(menu);
    m_ownedMenu = menu;
    if (menu)
        menu->setParent(this, menu->windowFlags());
}

void PopUpButton::setTitle(const QString& title)
{
    const QSignalBlocker quiet(this);
    for (int i = 0; i < count(); ++i)
        if (itemText(i) == title) {
            setCurrentIndex(i);
            return;
        }
    addItem(title);
    // The null entry keeps m_actions as long as the list, so row numbers still match; chosen
    // triggers nothing for it.
    m_actions.append(nullptr);
    setCurrentIndex(count() - 1);
}

QStringList PopUpButton::itemTitles() const
{
    QStringList titles;
    for (int i = 0; i < count(); ++i)
        titles << itemText(i);
    return titles;
}

void PopUpButton::chosen(int index)
{
    if (index >= 0 && index < m_actions.size() && m_actions.at(index))
        m_actions.at(index)->trigger();
    emit itemChosen();
}
