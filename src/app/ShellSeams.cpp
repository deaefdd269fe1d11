#include "app/ShellSeams.h"

#include "app/MainWindow.h"

namespace ShellSeams {

void openPreferencesWindow(MainWindow& window, int)
{
    window.showAndActivate();
}

} // namespace ShellSeams
