#pragma once
// A camera as the recorders know it: a V4L2 capture device node, or the
// synthetic test camera when REELWRIGHT_SYNTHETIC_CAMERA=1 is set.
//
// Thread-safe: plain values; the listing functions may be called from any
// thread (they open each device node briefly).

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace platform {

struct CameraDevice {
    QString uniqueID;      // the device node, e.g. "/dev/video0"; kSyntheticCameraUniqueID for the test camera
    QString localizedName; // what the user sees: the V4L2 card name
    QList<QSize> frameSizes; // the frame sizes the device offers, largest first; may be empty

    bool isSynthetic() const;
    bool operator==(const CameraDevice&) const = default;
};

inline constexpr const char* kSyntheticCameraEnvironmentVariable = "REELWRIGHT_SYNTHETIC_CAMERA";
inline constexpr const char* kSyntheticCameraName = "Reelwright Test Camera";
inline constexpr const char* kSyntheticCameraUniqueID = "reelwright:synthetic-camera";

// True when REELWRIGHT_SYNTHETIC_CAMERA is "1".
bool isSyntheticCameraEnabled();

// The video capture devices, in device-node order (video0, video1, ...
// video10); the synthetic camera first when it is enabled. Empty when there
// is no camera.
QList<CameraDevice> cameraCaptureDevices();
// The first of cameraCaptureDevices(), or nothing.
std::optional<CameraDevice> defaultCameraDevice();

// Whether an input can be made for the device now: the synthetic camera
// always; a V4L2 node when it opens as a capture device.
bool cameraDeviceIsAvailable(const CameraDevice& device);

// The V4L2 devices only (what cameraCaptureDevices() lists besides the
// synthetic camera).
QList<CameraDevice> v4l2CameraDevices();

} // namespace platform
