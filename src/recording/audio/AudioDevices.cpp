/*
 * Lists capture devices by localized name and looks one up by that name; each call queries afresh,
 * so a name listed earlier may yield nullopt later.
 */
#include "recording/audio/AudioDevices.h"

QStringList AudioDevices::audioDevices() const
{
    QStringList names;
    for (const platform::AudioCaptureDevice& device : platform::audioCaptureDevices())
        names.append(device.localizedName);
    return names;
}

std::optional<platform::AudioCaptureDevice> AudioDevices::getTheCaptureDeviceWithName(const QString& name) const
{
    for (const platform::AudioCaptureDevice& device : platform::audioCaptureDevices())
        if (device.localizedName == name)
            return device;
    return std::nullopt;
}
