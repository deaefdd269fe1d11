#pragma once
// The program's own door to the audio kit: class-level operations only, each
// forwarding to one operation of ZTAudioKextKit (the volumes of one side to
// its device engine) and giving its answer back unchanged (four carry
// another name there).
//
// Threading: each operation runs on its caller's thread; no state, no locks.

#include "recording/audio/ZTAudioKextKit.h"

class AudioKextManager {
public:
    static QString getSystemSoundDeviceName() { return ZTAudioKextKit::getSystemSoundDeviceName(); }
    static bool activateSVAD() { return ZTAudioKextKit::activateSVAD(); }
    static bool availableSVAD() { return ZTAudioKextKit::availableSVAD(); }
    static bool installAudioKext() { return ZTAudioKextKit::loadAudioKext(); }
    static bool setSVAD() { return ZTAudioKextKit::setSVAD(); }
    static void unsetSVAD() { ZTAudioKextKit::unsetSVAD(); }
    static bool isAggregateDeviceChanged(const std::optional<QVariantMap>& record)
    {
        return ZTAudioKextKit::isAggregateDeviceChanged(record);
    }
    static void destroyAggregateDevice() { ZTAudioKextKit::destroyAggregateDevice(); }
    static std::optional<QVariantMap> createAggregateDevice() { return ZTAudioKextKit::createAggregateDevice(); }
    static QString getDefaultAudioInputName() { return ZTAudioKextKit::getDefaultAudioInputName(); }
    static QString getDefaultAudioOutputName() { return ZTAudioKextKit::getDefaultAudioOutputName(); }
    static QStringList getAudioInputDeviceNames() { return ZTAudioKextKit::getAllAudioInputDeviceNames(); }
    static QStringList getAudioOutputDeviceNames() { return ZTAudioKextKit::getAllAudioOutputDeviceNames(); }
    static std::optional<platform::AudioCaptureDevice> getTheCaptureDeviceWithName(const QString& name)
    {
        return ZTAudioKextKit::getTheCaptureDeviceWithName(name);
    }
    static bool changeAudioInputDeviceWithName(const QString& name)
    {
        return ZTAudioKextKit::changeAudioInputDeviceWithName(name);
    }
    static bool changeAudioOutputDeviceWithName(const QString& name)
    {
        return ZTAudioKextKit::changeAudioOutputDeviceWithName(name);
    }
    static float getDeviceVolumeWithName(const QString& name)
    {
        return ZTAudioKextKit::getVolumeValueFromDeviceName(name);
    }
    static bool setDeviceVolume(float volume, const QString& deviceName)
    {
        return ZTAudioKextKit::setVolume(volume, deviceName);
    }
    // The same on one side of a device: a name that exists on both sides
    // (our virtual device's sink and monitor, a sound card's sink and source)
    // must not reach the other one.
    static float getOutputDeviceVolumeWithName(const QString& name)
    {
        return ZTAudioKextKit::sharedInstance().audioDeviceEngine().getVolumeValueFromDeviceNameForOutput(name);
    }
    static bool setOutputDeviceVolume(float volume, const QString& deviceName)
    {
        return ZTAudioKextKit::sharedInstance().audioDeviceEngine().setVolumeForOutput(volume, deviceName);
    }
    static float getInputDeviceVolumeWithName(const QString& name)
    {
        return ZTAudioKextKit::sharedInstance().audioDeviceEngine().getVolumeValueFromDeviceNameForInput(name);
    }
    static bool setInputDeviceVolume(float volume, const QString& deviceName)
    {
        return ZTAudioKextKit::sharedInstance().audioDeviceEngine().setVolumeForInput(volume, deviceName);
    }
    static void resetDefaultAudioDevice() { ZTAudioKextKit::resetDefaultAudioDevice(); }
    static void addSystemAudioDeviceChangeListener() { ZTAudioKextKit::addSystemAudioDeviceChangeListener(); }
    static void removeSystemAudioDeviceChangeListener() { ZTAudioKextKit::removeSystemAudioDeviceChangeListener(); }

    AudioKextManager() = delete;
};
