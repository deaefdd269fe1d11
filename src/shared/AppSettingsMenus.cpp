// AppSettings: the quality menu (QtWidgets).
#include "shared/AppSettings.h"

#include <QAction>
#include <QMenu>

QMenu* AppSettings::qualityMenu()
{
    auto* menu = new QMenu(QString());
    for (const QString& title : qualityMenuTitles()) {
        // No action and no key equivalent: the preferences read the chosen title.
        menu->addAction(title);
    }
    return menu;
}
