/*
 * Keeps one process-wide slot for the latest recorder of each kind and hands out shared references
 * to them. Screen and microphone requests replace what is in the slot, while camera requests reuse
 * it; RecorderRelease empties the slot that holds the given recorder. One non-recursive mutex
 * guards the slots, so code that runs under it must not call back into these functions.
 */
#include "recording/ZTAVRecorderKit.h"

#include <mutex>

namespace {

struct Kit {
    std::mutex mutex; // guards everything below
    std::shared_ptr<ZTScreenRecorder> screenRecorder;
    std::shared_ptr<ZTCameraRecorder> cameraRecorder;
    std::shared_ptr<ZTAudioRecorder> audioRecorder;
    std::shared_ptr<ZTAVRecorderKit> instance;
};

// Made on the first call, which C++ guarantees to happen once even when several threads arrive
// together.
Kit& kit()
{
    static Kit k;
    return k;
}

} // namespace

std::shared_ptr<ZTScreenRecorder> ZTAVRecorderKit::getScreenRecorder()
{
    auto recorder = std::make_shared<ZTScreenRecorder>();
    std::shared_ptr<ZTScreenRecorder> previous;
    {
        std::lock_guard lock(kit().mutex);
        // The old recorder is moved out rather than overwritten, since overwriting could run its
        // destructor under the lock.
        previous = std::exchange(kit().screenRecorder, recorder);
    }
    return recorder; // `previous` goes outside the lock: its destructor may take a while
}

std::shared_ptr<ZTAudioRecorder> ZTAVRecorderKit::getAudioRecorder()
{
    auto recorder = std::make_shared<ZTAudioRecorder>();
    std::shared_ptr<ZTAudioRecorder> previous;
    {
        std::lock_guard lock(kit().mutex);
        previous = std::exchange(kit().audioRecorder, recorder);
    }
    return recorder;
}

std::shared_ptr<ZTCameraRecorder> ZTAVRecorderKit::getCameraRecorder()
{
    // Held while the recorder is made, so two first callers cannot make two; others wait here
    // meanwhile. A null result leaves the slot empty.
    std::lock_guard lock(kit().mutex);
    if (!kit().cameraRecorder)
        kit().cameraRecorder = ZTCameraRecorder::init();
    return kit().cameraRecorder;
}

// Only the address is compared. A recorder that a newer one has replaced matches no slot, so the
// newer one stays.
void RecorderRelease(const ZTAVRecorder* recorder)
{
    if (!recorder)
        return;
    std::shared_ptr<ZTAVRecorder> released;
    std::lock_guard lock(kit().mutex);
    if (kit().screenRecorder.get() == recorder)
        released = std::exchange(kit().screenRecorder, nullptr);
    else if (kit().cameraRecorder.get() == recorder)
        released = std::exchange(kit().cameraRecorder, nullptr);
    else if (kit().audioRecorder.get() == recorder)
        released = std::exchange(kit().audioRecorder, nullptr);
    // `released` is dropped after the lock (declared before it).
}

QList<platform::CameraDevice> ZTAVRecorderKit::usableCameraDevices()
{
    return ZTCameraRecorder::cameraDevices();
}

QStringList ZTAVRecorderKit::FPSList()
{
    return {QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("23"), QStringLiteral("25"),
            QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("60")};
}

// The object has no data of its own: the slots live in Kit, so any two instances serve alike.
std::shared_ptr<ZTAVRecorderKit> ZTAVRecorderKit::sharedInstance()
{
    auto instance = std::make_shared<ZTAVRecorderKit>();
    std::lock_guard lock(kit().mutex);
    kit().instance = instance;
    return instance;
}
