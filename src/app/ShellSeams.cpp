#include "app/ShellSeams.h"

#include "app/MainWindow.h"
#include "shared/CommLog.h"

namespace ShellSeams {

void uploadEntries(MainWindow&, const Entries&)
{
    CommLog::W(QStringLiteral("uploading is not available"));
}

void initialiseUploaders() {}

void openPreferencesWindow(MainWindow& window, int)
{
    window.showAndActivate();
}

} // namespace ShellSeams
