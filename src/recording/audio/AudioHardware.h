#pragma once
// The recording coordinator's play-through helpers over AudioDeviceHostManager:
// device IDs by name in the manager's lists and switching the default output.
//
// There is no "Built-in Output" on this platform: where it is asked for, an
// output of that name is used when one exists, else the first real output
// (not the virtual or the aggregate device).
//
// Threading: class-level operations only, run on the caller's thread; the
// retry in setOutputAudioDeviceID / setInputAudioDeviceID sleeps it for 0.1 s.

#include "recording/audio/AudioDeviceHostManager.h"

#include <QString>
#include <QVariantList>

class AudioHardware {
public:
    static AudioDeviceHostManager& audioDeviceHostManager();
    static QVariantList getInputDevices();
    static QVariantList getOutputDevices();
    // The "DeviceID" of the first entry whose "DeviceName" is the text; 0 when none.
    static AudioDeviceID getInputAudioDeviceIDForName(const QString& name);
    static AudioDeviceID getOutputAudioDeviceIDForName(const QString& name);
    // Make the device the default output / input; one retry after 0.1 s.
    static bool setOutputAudioDeviceID(AudioDeviceID deviceID);
    static bool setInputAudioDeviceID(AudioDeviceID deviceID);
    // The built-in output (see above) / the virtual device becomes the default
    // output at full volume.
    static bool setDefaultOutputDeviceForBuiltinOutput();
    static bool setDefaultOutputDeviceForVirtualAudio();
    // When the manager plays to the virtual device, give the default output
    // back to the built-in output.
    static void correctOutputAudioDeviceInStartupIfNeeded();
    static bool isLoadAudioDriver(); // NO
    static void installAudioDriver(); // does nothing

    AudioHardware() = delete;
};
