/*
 * Builds the list of inputs a user can record from: real sources under their own description, and
 * monitors of the program's own null sinks under the sink's description. Monitors of other sinks
 * are left out.
 */
#include "platform/media/AudioCaptureDevice.h"

#include "platform/pulse/PulseDevices.h"

namespace platform {

QList<AudioCaptureDevice> audioCaptureDevices()
{
    const QList<PulseDeviceInfo> sources = PulseDevices::sources();
    if (sources.isEmpty())
        return {};
    // Our null sinks' monitors carry their sink's description: that is the
    // device's name on both sides.
    QMap<QString, QString> ownSinkDescriptions;
    for (const PulseDeviceInfo& source : sources)
        if (source.isMonitor && PulseDevices::isOwnNullSink(source.monitorOfSink)) {
            for (const PulseDeviceInfo& sink : PulseDevices::sinks())
                if (PulseDevices::isOwnNullSink(sink.name))
                    ownSinkDescriptions.insert(sink.name, sink.description);
            // One pass over the sinks has already collected all of ours, so a second monitor needs
            // no further query.
            break;
        }

    QList<AudioCaptureDevice> devices;
    for (const PulseDeviceInfo& source : sources) {
        if (!source.isMonitor) {
            devices.append({source.name, source.description});
        } else if (PulseDevices::isOwnNullSink(source.monitorOfSink)) {
            // Falls back to the sink's name when the sink list did not contain it.
            devices.append({source.name, ownSinkDescriptions.value(source.monitorOfSink, source.monitorOfSink)});
        }
    }
    return devices;
}

} // namespace platform
