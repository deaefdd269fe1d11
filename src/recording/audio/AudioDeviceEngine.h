#pragma once
// The audio kit's device engine: devices by name, the default input and
// output, device lists, volumes and mute, and the default-device listeners.
// Devices are looked up by name again at every use (CoreAudioHelpers.h); the
// remembered devices are kept by UID (the sound server's name), their IDs only
// as of the moment they were remembered.
//
// The virtual-device, aggregate-device and reset operations are implemented
// in AudioDeviceEngineKit.cpp; getSystemSoundDeviceName, setSystemDeviceName
// and the remembered-device getters live in AudioDeviceEngine.cpp.
//
// Notifications (posted on platform::NotificationCenter::defaultCenter() from
// the engine's own worker thread "audio.device.notices", object = the device
// dictionary of the new default device as a QVariantMap, or invalid when it
// cannot be built; no user information):
//   "SystemAudioDefaultInputDeviceDidChanged", "SystemAudioDefaultOutputDeviceDidChanged".
//
// Threading: every operation may be called from any thread and runs on it
// (each is a few bounded sound-server requests). The remembered devices and
// the held play-through engine are guarded by m_stateMutex; _systemDeviceName
// by its own mutex.

#include "recording/audio/CoreAudioHelpers.h"

#include "platform/pulse/PulseConnection.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class SerialQueue;
}
class AudioThruEngine;

inline constexpr const char* SystemAudioDefaultInputDeviceDidChanged = "SystemAudioDefaultInputDeviceDidChanged";
inline constexpr const char* SystemAudioDefaultOutputDeviceDidChanged = "SystemAudioDefaultOutputDeviceDidChanged";

class AudioDeviceEngine {
public:
    AudioDeviceEngine();
    // Removes the listeners and destroys a held play-through engine.
    ~AudioDeviceEngine();
    AudioDeviceEngine(const AudioDeviceEngine&) = delete;
    AudioDeviceEngine& operator=(const AudioDeviceEngine&) = delete;

    // ---- Devices by name

    // The first device of the system's list with that name, else 0.
    AudioDeviceID getTheDeviceIDFromName(const QString& name) const;
    // The same among devices that have an input (output) side: a card's sink
    // and source often share one name.
    AudioDeviceID getTheInputDeviceIDFromName(const QString& name) const;
    AudioDeviceID getTheOutputDeviceIDFromName(const QString& name) const;

    // The default input / output device, taken by its name and found again by it.
    AudioDeviceID getCurrentAudioInputDevice() const;
    AudioDeviceID getCurrentAudioOutputDevice() const;
    // The name of the default input / output; the empty text when there is none.
    QString defaultInputDevice() const;
    QString defaultOutputDevice() const;

    // Names of the devices with an input side / of the other devices, in the
    // system's order, without the virtual device, the aggregate device and
    // (outputs) any name that reads "airplay" lower-cased.
    QStringList getAllAudioInputDeviceNames() const;
    QStringList getAllAudioOutputDeviceNames() const;

    // Makes the named device the default input / output and remembers it.
    // False, changing nothing, when no device of that name has that side or
    // the server refuses.
    bool changeAudioInputDeviceWithName(const QString& name);
    bool changeAudioOutputDeviceWithName(const QString& name);

    // ---- Volumes (0..1; above 100 % reads as 1)

    // "Brindleway_AggregateDevice" stands for the virtual device. The side is
    // the input when the name is in the input list, else the output. 0 for a
    // name no device has.
    float getVolumeValueFromDeviceName(const QString& name) const;
    // The same on a side given explicitly.
    float getVolumeValueFromDeviceNameForOutput(const QString& name) const;
    float getVolumeValueFromDeviceNameForInput(const QString& name) const;
    // Below 0.001 mutes and leaves the volume; otherwise sets the volume and
    // unmutes. False for an unknown name or a refused change.
    bool setVolume(float volume, const QString& deviceName);
    bool setVolumeForOutput(float volume, const QString& deviceName);
    bool setVolumeForInput(float volume, const QString& deviceName);

    // The output side's volume exactly as the server holds it (each channel,
    // above 100 % too), to be given back later; nothing when it cannot be read.
    std::optional<QList<std::uint32_t>> exactOutputVolume(const QString& name) const;
    // Gives such a volume back; the mute state is left as it is.
    bool setExactOutputVolume(const QString& name, const QList<std::uint32_t>& volume);

    // The input side's volume of a device; -1 when it has none.
    float getInputDeviceVolume(AudioDeviceID deviceID) const;
    // Sets the input side's volume of a device (nothing when it has none).
    void setInputDevice(AudioDeviceID deviceID, float volume);
    // The input side's channel count; -1 when it has no input side.
    std::int32_t numberOfInputChannels(AudioDeviceID deviceID) const;
    // Whether element 0 (master) .. channels-1 of the input side has a
    // readable / settable volume.
    bool isDeviceVolumeGettableOnChannel(AudioDeviceID deviceID, std::uint32_t element) const;
    bool isDeviceVolumeSettableOnChannel(AudioDeviceID deviceID, std::uint32_t element) const;

    // ---- Default-device listeners

    // Starts posting the two notifications when the server's default sink or
    // source changes (compared by name, so a change by another program counts).
    // A reported real output also becomes the remembered output, so that
    // unsetSVAD gives back the user's latest choice. Idempotent. Asks the
    // sound server for the defaults before it returns: every change after
    // that is reported.
    void addSystemAudioDeviceChangeListener();
    // Stops it; once it returns nothing more is posted. It waits for a post
    // under way, so call it without holding m_stateMutex and not from a thread
    // an observer waits for (observers hand their work on asynchronously).
    void removeSystemAudioDeviceChangeListener();

    // ---- Virtual device, aggregate device, reset (AudioDeviceEngineKit.cpp)

    bool availableSVAD();
    bool activateSVAD();
    static QString getSystemSoundDeviceName(); // null until activateSVAD found one
    bool setSVAD();
    void unsetSVAD();
    bool isExistAggregateDevice();
    bool isAggregateDeviceChanged(const std::optional<QVariantMap>& record);
    std::optional<QVariantMap> createAggregateDevice();
    void destroyAggregateDevice();
    void resetDefaultAudioDevice();
    void resetDefaultAudioInputDevice(const QString& inputName, const QString& outputName); // does nothing

    // Remembered devices (read under m_stateMutex).
    AudioDeviceID outputDeviceID() const;
    AudioDeviceID inputDeviceID() const;
    AudioDeviceID svadDeviceID() const;

protected:
    static void setSystemDeviceName(const QString& name);

    // The volume paths by side: `input` picks the side.
    float volumeOnSide(const QString& name, bool input) const;
    bool setVolumeOnSide(float volume, const QString& name, bool input);

    mutable std::mutex m_stateMutex; // guards the remembered devices and mAudioThreEngine
    AudioDeviceID mOutputDeviceID = 0;
    AudioDeviceID mSVADDeviceID = 0;
    AudioDeviceID mInputDeviceID = 0;
    QString mOutputDeviceUID; // the remembered devices' UIDs: what outlives a server restart
    QString mSVADDeviceUID;
    QString mInputDeviceUID;
    std::shared_ptr<AudioThruEngine> mAudioThreEngine; // shared_ptr: destroyed without its header here

    static std::mutex s_systemDeviceNameMutex; // guards _systemDeviceName
    static QString _systemDeviceName;

private:
    void postDefaultDeviceChanges(bool connectionRenewed);

    std::mutex m_listenerMutex; // guards m_listenerToken and m_noticeQueue
    platform::PulseConnection::Token m_listenerToken = 0;
    std::unique_ptr<platform::SerialQueue> m_noticeQueue;
    // The defaults last seen; only touched on the notice queue.
    QString m_lastDefaultSink;
    QString m_lastDefaultSource;
};
