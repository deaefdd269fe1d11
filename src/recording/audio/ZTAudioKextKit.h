#pragma once
// The audio kit: the process-wide library through which the program finds
// and prepares the virtual audio device, makes it the default output with
// play-through and gives the default back, builds the aggregate device of the
// microphone and the virtual device, resets the default devices, lists
// devices, reads and sets volumes, installs the virtual device and reports
// changes of the default devices. Class-level operations over one shared
// instance that owns the three workers; the first call creates it.
//
// Threading: every operation runs on its caller's thread. The shared instance
// is created once (thread-safe) and lives until the process ends; the workers
// guard their own state.

#include "recording/audio/AudioDeviceEngine.h"
#include "recording/audio/AudioDeviceLoader.h"
#include "recording/audio/AudioDevices.h"
#include "recording/audio/OwnAudioDevices.h"

#include "platform/media/AudioCaptureDevice.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The virtual device's name: what the recording coordinator looks for.
inline constexpr const char* SoundFlowerOutputDeviceName = platform::kVirtualDeviceSinkName;
inline constexpr const char* SoundFlowerUniqueID = "BrindlewayEngine";
inline constexpr const char* SoundFlowerDriverName = "Brindleway_AudioDevice.kext";
inline constexpr const char* SoundFlowerBundleIdentifier = "com.Brindleway.driver.AudioDevice";
inline constexpr const char* SoundFlowerDirverInstallPath = "/Library/Extensions/";

class ZTAudioKextKit {
public:
    // Creates the shared instance once; later calls do nothing.
    static void init();

    static bool availableSVAD();
    static bool activateSVAD();
    static QStringList audioDevices();
    static bool isAggregateDeviceChanged(const std::optional<QVariantMap>& record);
    static std::optional<QVariantMap> createAggregateDevice();
    static void destroyAggregateDevice();
    static bool setSVAD();
    static void unsetSVAD();
    static bool loadAudioKext();
    static std::optional<platform::AudioCaptureDevice> getTheCaptureDeviceWithName(const QString& name);
    static QString getDefaultAudioInputName();
    static QString getDefaultAudioOutputName();
    static QStringList getAllAudioInputDeviceNames();
    static QStringList getAllAudioOutputDeviceNames();
    static bool changeAudioInputDeviceWithName(const QString& name);
    static bool changeAudioOutputDeviceWithName(const QString& name);
    static bool setVolume(float volume, const QString& deviceName);
    static float getVolumeValueFromDeviceName(const QString& name);
    static AudioDeviceID GetTheDeviceIDWithDeviceName(const QString& name);
    // Null until activateSVAD found a virtual device.
    static QString getSystemSoundDeviceName();
    static void resetDefaultAudioDevice();
    static void addSystemAudioDeviceChangeListener();
    static void removeSystemAudioDeviceChangeListener();
    // Points the kit log at an existing file (ZTAudioKextLog).
    static void setLogPath(const QString& path);

    // The shared instance (created on first use).
    static ZTAudioKextKit& sharedInstance();

    AudioDevices& audioDevicesManager() { return mAudioDevicesManager; }
    AudioDeviceLoader& audioDeviceLoader() { return mAudioDeviceLoader; }
    AudioDeviceEngine& audioDeviceEngine() { return mAudioDeviceEngine; }

    ZTAudioKextKit(const ZTAudioKextKit&) = delete;
    ZTAudioKextKit& operator=(const ZTAudioKextKit&) = delete;

private:
    ZTAudioKextKit() = default;
    ~ZTAudioKextKit() = default;

    AudioDevices mAudioDevicesManager;
    AudioDeviceLoader mAudioDeviceLoader;
    AudioDeviceEngine mAudioDeviceEngine;
};
