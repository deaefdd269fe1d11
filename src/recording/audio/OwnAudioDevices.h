#pragma once
// The names of our own sound devices, written once. Both are null sinks of
// the sound server, named in platform/pulse/PulseDevices.h; everything above
// (the audio kit, the coordinator, the windows) takes them from here.
//
// Threading: plain functions, any thread.

#include "platform/pulse/PulseDevices.h"

#include <QString>

namespace OwnAudioDevices {

// The virtual device: made the default output while recording, recorded
// from its monitor, played through to the real output.
inline QString virtualDeviceName() { return QString::fromLatin1(platform::kVirtualDeviceSinkName); }

// The aggregate device: the virtual device joined with a real output, found
// again by the identifier it carries in its properties.
inline QString aggregateDeviceName() { return QString::fromLatin1(platform::kAggregateDeviceSinkName); }
inline QString aggregateDeviceUID() { return QStringLiteral("com.brindleway.AggregateDevice"); }

} // namespace OwnAudioDevices
