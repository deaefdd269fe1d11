/*
 * Lists the /dev/video* nodes in numeric order and keeps those that the probe can open and finds
 * to be streaming capture devices.
 */
#include "platform/camera/CameraDevice.h"
#include "platform/camera/V4L2CameraCaptureSource.h"

#include <QCollator>
#include <QDir>

namespace platform {

QList<CameraDevice> v4l2CameraDevices()
{
    QDir dev(QStringLiteral("/dev"));
    // Device nodes are not regular files; QDir::System is what makes entryList return them.
    QStringList nodes = dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    QCollator collator;
    collator.setNumericMode(true); // video2 before video10
    std::sort(nodes.begin(), nodes.end(), collator);

    QList<CameraDevice> devices;
    for (const QString& node : nodes)
        if (auto device = probeV4L2CameraDevice(dev.filePath(node)))
            devices.append(*device);
    return devices;
}

} // namespace platform
