#include "app/ShellSeams.h"

#include "app/MainWindow.h"
#include "shared/CommLog.h"

namespace ShellSeams {

void uploadEntries(MainWindow&, const Entries&)
{
    CommLog::W(QStringLiteral("uploading is not available"));
}

void initialiseUploaders() {}

void startScheduleRunner(MainWindow&) {}

void scheduledTaskDurationReached(MainWindow&, double) {}

ScheduledFinish scheduledTaskFinished(MainWindow& window)
{
    window.setRecordbarButtonEnable(true);
    return {};
}

void checkScheduleTaskWhenStopRecordByManually(MainWindow&) {}

void endRunningScheduledTask() {}

void startScheduledRecording(MainWindow&) {}

void openPreferencesWindow(MainWindow& window, int)
{
    window.showAndActivate();
}

} // namespace ShellSeams
