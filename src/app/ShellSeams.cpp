/*
 * Brings the main window up first, then has its opener show the preferences.
 */
#include "app/ShellSeams.h"

#include "app/MainWindow.h"

namespace ShellSeams {

void openPreferencesWindow(MainWindow& window, int tabIndex)
{
    window.showAndActivate();
    window.preferencesOpener()._openPreferencesWindowWithTabIndex(tabIndex);
}

} // namespace ShellSeams
