#pragma once
// The platform's audio capture devices, by their localized names (for our own
// null sinks the sink's monitor, named like the device).
//
// Thread-safe: no state; each call asks the sound server again.

#include "platform/media/AudioCaptureDevice.h"

#include <QString>
#include <QStringList>
#include <optional>

class AudioDevices {
public:
    // The localized names of all audio capture devices, in platform order.
    QStringList audioDevices() const;
    // The first capture device whose localized name is the text exactly.
    std::optional<platform::AudioCaptureDevice> getTheCaptureDeviceWithName(const QString& name) const;
};
