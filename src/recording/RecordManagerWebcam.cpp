// The coordinator's webcam operations: the preview of the webcam window (the
// camera recorder current) and the webcam overlay of a screen recording (the
// factory's camera recorder borrowed while a screen recorder is current).

#include "recording/RecordManager.h"

#include "recording/ZTAVRecorderKit.h"
#include "recording/ZTCameraRecorder.h"
#include "recording/audio/AudioKextManager.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"

#include <exception>

namespace {

// The result is null both for an empty pointer and for a recorder of another kind, so callers need
// a single check. It owns nothing and lasts only as long as the recorder is held elsewhere.
ZTCameraRecorder* asCamera(const std::shared_ptr<ZTAVRecorder>& recorder)
{
    return dynamic_cast<ZTCameraRecorder*>(recorder.get());
}

} // namespace

QWidget* RecordManager::getCameraPreviewlayerWithCameraRect(const QRectF& cameraRect)
{
    // The local shared pointer keeps this recorder alive through the call even if another thread
    // replaces the current one.
    auto current = mCurRecorder.load();
    if (!current)
        return nullptr;
    if (auto* camera = asCamera(current))
        return camera->getVideoPreviewLayerWithCameraRect(cameraRect);
    auto overlay = m_source.cameraRecorder ? m_source.cameraRecorder() : nullptr;
    auto* camera = asCamera(overlay);
    if (!camera)
        return nullptr;
    // startCameraCapturing() and stopCameraCapturing() reach the overlay through this field, so
    // without a preview request first they have no overlay to act on.
    mCameraPreview.store(overlay);
    return camera->getVideoPreviewLayerWithCameraRect(cameraRect);
}

void RecordManager::startCameraCapturing()
{
    try {
        auto current = mCurRecorder.load();
        if (!current)
            return;
        if (asCamera(current)) {
            current->startCaptureRuning();
            // Only a camera that is itself the current recorder gets this object as delegate; the
            // borrowed overlay is started without one.
            current->setDelegate(this);
        } else if (auto overlay = mCameraPreview.load()) {
            overlay->startCaptureRuning();
        }
    } catch (const std::exception& exception) {
        CommLog::Ex(exception);
    }
}

void RecordManager::stopCameraCapturing()
{
    auto current = mCurRecorder.load();
    if (!current)
        return;
    if (asCamera(current)) {
        current->stopCaptureRuning();
        return;
    }
    // Taking and clearing the pointer in one step means that of two concurrent stops just one gets
    // the overlay; the other finds null and does nothing.
    if (auto overlay = mCameraPreview.exchange(nullptr)) {
        overlay->stopCaptureRuning();
        // The overlay is stopped before it is handed back, and the local reference keeps it alive
        // while the raw pointer is passed.
        if (m_source.release)
            m_source.release(overlay.get());
        releaseOnMainQueue(overlay);
    }
}

QString RecordManager::currentSelectedCameraName() const
{
    if (auto* camera = asCamera(mCurRecorder.load()))
        if (const auto device = camera->currentCameraDevice())
            return device->localizedName;
    return Lang::LangWithKeys(QStringLiteral("Comm:None"));
}

void RecordManager::changeCameraDeviceWithName(const QString& name)
{
    try {
        auto* camera = asCamera(mCurRecorder.load());
        if (!camera)
            return;
        // With two devices of the same name the first wins. A name that matches none leaves this
        // empty, and the camera is then set to no device instead of keeping its old one.
        std::optional<platform::CameraDevice> chosen;
        for (const auto& device : ZTAVRecorderKit::usableCameraDevices()) {
            if (device.localizedName == name) {
                chosen = device;
                break;
            }
        }
        camera->setCameraDevice(chosen);
    } catch (const std::exception& exception) {
        CommLog::Ex(exception);
    }
}

// The argument is ignored: the source is read from AppSettings, so the new choice must be stored
// there before this is called.
void RecordManager::changeCameraAudioInputDevice(qint64)
{
    try {
        auto* camera = asCamera(mCurRecorder.load());
        if (!camera)
            return;
        const QString name = getAudioDeviceNameWithAudioDeviceType(AppSettings::getSelectedAudioDevice());
        // A null name means no audio device, and the lookup is skipped.
        camera->setAudioDevice(name.isNull() ? std::nullopt : AudioKextManager::getTheCaptureDeviceWithName(name));
    } catch (const std::exception& exception) {
        CommLog::Ex(exception);
    }
}

void RecordManager::setNeedShowAudioLevel(bool show)
{
    if (auto current = mCurRecorder.load())
        current->setIsShowAudioLevel(show);
}
