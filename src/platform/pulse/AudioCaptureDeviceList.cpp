#include "platform/media/AudioCaptureDevice.h"

namespace platform {

// Placeholder until the sound-server device engine lists sources.
QList<AudioCaptureDevice> audioCaptureDevices()
{
    return {};
}

} // namespace platform
