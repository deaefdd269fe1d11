/*
 * Builds the camera list from the synthetic camera, when the environment enables it, and the V4L2
 * nodes. The default is the head of that list, so an enabled synthetic camera wins over real ones.
 */
#include "platform/camera/CameraDevice.h"

#include "platform/camera/SyntheticCameraCaptureSource.h"
#include "platform/camera/V4L2CameraCaptureSource.h"

namespace platform {

bool CameraDevice::isSynthetic() const
{
    return uniqueID == QLatin1String(kSyntheticCameraUniqueID);
}

bool isSyntheticCameraEnabled()
{
    return qEnvironmentVariable(kSyntheticCameraEnvironmentVariable) == QLatin1String("1");
}

QList<CameraDevice> cameraCaptureDevices()
{
    QList<CameraDevice> devices;
    if (isSyntheticCameraEnabled())
        devices.append(SyntheticCameraCaptureSource::device());
    devices.append(v4l2CameraDevices());
    return devices;
}

std::optional<CameraDevice> defaultCameraDevice()
{
    const QList<CameraDevice> devices = cameraCaptureDevices();
    if (devices.isEmpty())
        return std::nullopt;
    return devices.first();
}

bool cameraDeviceIsAvailable(const CameraDevice& device)
{
    if (device.isSynthetic())
        return isSyntheticCameraEnabled();
    // Opens just this node again, so a camera unplugged since it was listed counts as unavailable.
    return probeV4L2CameraDevice(device.uniqueID).has_value();
}

} // namespace platform
