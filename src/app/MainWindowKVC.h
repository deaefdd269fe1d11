#pragma once
// The main window's record-mode flags: which kind of recording is being
// started or runs, and whether the count-down of the current start is over.
// At most one of the region, full-screen and camera flags is set at a time.
//
// Thread-safe (BasicKVC locks its values): the flags are set on the main
// thread; the count-down flag is also cleared from the coordinator's finish
// report.

#include "shared/BasicKVC.h"

class MainWindowKVC : public BasicKVC {
public:
    MainWindowKVC();

    static QString boolRegionRecordKey() { return QStringLiteral("isRegionRecord"); }
    static QString boolFullScreenRecordKey() { return QStringLiteral("isFullScreenRecord"); }
    static QString boolCameraRecordKey() { return QStringLiteral("isCameraRecord"); }
    static QString boolScheduleTaskRecordKey() { return QStringLiteral("isScheduleTaskRecord"); }
    static QString boolDidLoadPrepareRecordAnimationKey() { return QStringLiteral("isDidLoadPrepareRecordAnimation"); }

    bool isRegionRecord() const { return getBoolValueForKey(boolRegionRecordKey()); }
    bool isFullScreenRecord() const { return getBoolValueForKey(boolFullScreenRecordKey()); }
    bool isCameraRecord() const { return getBoolValueForKey(boolCameraRecordKey()); }
    bool didLoadPrepareRecordAnimation() const { return getBoolValueForKey(boolDidLoadPrepareRecordAnimationKey()); }
    // True while a region, full-screen or camera start or recording is under way.
    bool anyRecordModeSet() const { return isRegionRecord() || isFullScreenRecord() || isCameraRecord(); }
    // Clears the first flag that is set, in the order region, full screen, camera.
    void clearFirstRecordMode();
};
