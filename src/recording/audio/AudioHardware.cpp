/*
 * Finds devices by display name in the host manager's lists and makes them the default input or
 * output. A name that isn't found becomes kAudioDeviceUnknown, which setWithRetry() answers with
 * false, so lookup and switch can be chained without a check between them. Both methods that pick
 * a default output by role end in makeDefaultAtFullVolume().
 */
#include "recording/audio/AudioHardware.h"

#include "platform/pulse/PulseDevices.h"
#include "recording/audio/OwnAudioDevices.h"

#include <QVariantMap>
#include <chrono>
#include <thread>

namespace {

const QString kBuiltInOutput = QStringLiteral("Built-in Output");
const QString kVirtualDeviceName = OwnAudioDevices::virtualDeviceName();
const QString kAggregateDeviceName = OwnAudioDevices::aggregateDeviceName();

AudioDeviceID idForName(const QVariantList& list, const QString& name)
{
    for (const QVariant& entry : list) {
        const QVariantMap map = entry.toMap();
        if (map.value(QString::fromLatin1(kAudioDeviceHostDeviceNameKey)).toString() == name)
            return map.value(QString::fromLatin1(kAudioDeviceHostDeviceIDKey)).toUInt();
    }
    return kAudioDeviceUnknown;
}

// A status of 0 from write counts as success. The unknown ID is refused up front, so it costs
// neither a write nor the 100 ms pause.
bool setWithRetry(AudioDeviceID id, OSStatus (*write)(AudioDeviceID))
{
    if (id == kAudioDeviceUnknown)
        return false;
    if (write(id) == 0)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return write(id) == 0;
}

bool makeDefaultAtFullVolume(AudioDeviceID id)
{
    if (!AudioHardware::setOutputAudioDeviceID(id))
        return false;
    // Looked up again because the volume is set by sink name, not by ID. If this part fails, the
    // result is false although the default output has already been switched.
    const auto device = SHAudioHardwareGetDevice(id);
    return device && device->hasOutput()
        && platform::PulseDevices::setVolume(platform::PulseSide::Sink, device->sinkName, 1.0);
}

} // namespace

AudioDeviceHostManager& AudioHardware::audioDeviceHostManager()
{
    return AudioDeviceHostManager::sharedManager();
}

QVariantList AudioHardware::getInputDevices()
{
    return audioDeviceHostManager().inputDevices();
}

QVariantList AudioHardware::getOutputDevices()
{
    return audioDeviceHostManager().outputDevices();
}

AudioDeviceID AudioHardware::getInputAudioDeviceIDForName(const QString& name)
{
    return idForName(getInputDevices(), name);
}

AudioDeviceID AudioHardware::getOutputAudioDeviceIDForName(const QString& name)
{
    return idForName(getOutputDevices(), name);
}

bool AudioHardware::setOutputAudioDeviceID(AudioDeviceID deviceID)
{
    return setWithRetry(deviceID, &SHAudioHardwareSetDefaultOutputDevice);
}

bool AudioHardware::setInputAudioDeviceID(AudioDeviceID deviceID)
{
    return setWithRetry(deviceID, &SHAudioHardwareSetDefaultInputDevice);
}

bool AudioHardware::setDefaultOutputDeviceForBuiltinOutput()
{
    AudioDeviceID id = getOutputAudioDeviceIDForName(kBuiltInOutput);
    if (id == kAudioDeviceUnknown) {
        // No output has that name here: the first real output stands in.
        for (const SHAudioDevice& device : SHAudioHardwareGetDevices()) {
            // Our own null sinks are recognised by sink name as well as by display name. When no
            // device is left, id stays unknown and the call below returns false without changing
            // the default.
            if (!device.hasOutput() || platform::PulseDevices::isOwnNullSink(device.sinkName)
                || device.name == kVirtualDeviceName || device.name == kAggregateDeviceName)
                continue;
            id = device.deviceID;
            break;
        }
    }
    return makeDefaultAtFullVolume(id);
}

bool AudioHardware::setDefaultOutputDeviceForVirtualAudio()
{
    return makeDefaultAtFullVolume(getOutputAudioDeviceIDForName(kVirtualDeviceName));
}

void AudioHardware::correctOutputAudioDeviceInStartupIfNeeded()
{
    const AudioDeviceID playing = audioDeviceHostManager().outputDeviceID();
    // The first test matters when no pair is set and the virtual device is absent: both IDs are
    // then 0 and would compare equal, and the default output would be switched for no reason.
    if (playing != kAudioDeviceUnknown && playing == getOutputAudioDeviceIDForName(kVirtualDeviceName))
        setDefaultOutputDeviceForBuiltinOutput();
}

bool AudioHardware::isLoadAudioDriver()
{
    return false;
}

void AudioHardware::installAudioDriver()
{
}
