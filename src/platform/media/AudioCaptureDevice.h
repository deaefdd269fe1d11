#pragma once
// An audio capture device as the recorders know it: a sound-server source.
// For our own null sinks (the virtual and the aggregate device) the source is
// the sink's monitor; monitors of real sinks are not capture devices.
//
// Thread-safe: a plain value.

#include <QList>
#include <QString>

namespace platform {

struct AudioCaptureDevice {
    QString uniqueID;      // the sound server's source name, e.g. "Mic" or "Brindleway_AudioDevice.monitor"
    QString localizedName; // what the user sees: the device's description, e.g. "Brindleway_AudioDevice"

    bool operator==(const AudioCaptureDevice&) const = default;
};

// The sound server's capture devices, in its order; empty when it does not answer.
QList<AudioCaptureDevice> audioCaptureDevices();

} // namespace platform
