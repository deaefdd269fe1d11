/*
 * Hands the base store its five flag keys and can clear the record mode that is set.
 */
#include "app/MainWindowKVC.h"

MainWindowKVC::MainWindowKVC()
    : BasicKVC({boolRegionRecordKey(), boolFullScreenRecordKey(), boolCameraRecordKey(), boolScheduleTaskRecordKey(),
                boolDidLoadPrepareRecordAnimationKey()})
{
}

void MainWindowKVC::clearFirstRecordMode()
{
    // The schedule-task and count-down flags are not cleared here.
    for (const QString& key : {boolRegionRecordKey(), boolFullScreenRecordKey(), boolCameraRecordKey()}) {
        if (getBoolValueForKey(key)) {
            setBoolValue(false, key);
            return;
        }
    }
}
