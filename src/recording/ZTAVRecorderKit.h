#pragma once
// The recorder factory: hands out the screen, camera and microphone
// recorders, keeps one reference to the latest of each kind, lists the
// usable cameras and offers the frame-rate menu.
//
// Threading: the recorder references are guarded by one lock; any thread may
// take or release recorders. FPSMenu makes a widget: main thread only.

#include "platform/camera/CameraDevice.h"
#include "recording/ZTAudioRecorder.h"
#include "recording/ZTCameraRecorder.h"
#include "recording/ZTScreenRecorder.h"

#include <QList>
#include <QStringList>
#include <memory>

class QMenu;

class ZTAVRecorderKit {
public:
    // A new screen recorder; the previous one is no longer referenced here
    // (a recording that holds it keeps it alive).
    static std::shared_ptr<ZTScreenRecorder> getScreenRecorder();
    // A new microphone recorder, the same way.
    static std::shared_ptr<ZTAudioRecorder> getAudioRecorder();
    // The shared camera recorder, made on first use and kept until released;
    // null when no camera can be used (then the next call tries again).
    static std::shared_ptr<ZTCameraRecorder> getCameraRecorder();

    static QList<platform::CameraDevice> usableCameraDevices();
    // "15", "20", "23", "25", "30", "50", "60".
    static QStringList FPSList();
    // A new menu with an empty title and one item per frame rate, in list
    // order, without action or shortcut. Owned by the caller.
    static QMenu* FPSMenu();

    // A new factory object on every call; the latest is kept.
    static std::shared_ptr<ZTAVRecorderKit> sharedInstance();
};

// Drops the factory's reference when `recorder` is its current screen,
// camera or microphone recorder (compared in that order); any other recorder
// is left alone.
void RecorderRelease(const ZTAVRecorder* recorder);
