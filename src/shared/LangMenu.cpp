// The language menu as a widget; the rest of Lang stays free of Widgets.
#include "shared/Lang.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPointer>

namespace {

// Main thread only, like the menu itself.
QPointer<QMenu> languageMenu;
QList<Lang::MenuItem> builtFrom;

} // namespace

QMenu* Lang::langMenu()
{
    const QList<MenuItem> items = langMenuItems();
    if (languageMenu && items == builtFrom)
        return languageMenu;
    if (languageMenu)
        languageMenu->deleteLater();
    // Lives as long as the program; the language list is built once.
    languageMenu = new QMenu();
    for (const MenuItem& item : items) {
        QAction* action = languageMenu->addAction(item.title);
        if (!item.imagePath.isEmpty())
            action->setIcon(QIcon(item.imagePath));
    }
    builtFrom = items;
    return languageMenu;
}
