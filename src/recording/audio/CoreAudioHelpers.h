#pragma once
// The device layer beneath AudioDeviceEngine, over the sound server.
//
// A device is a name (the sound server's description):
// - each sink is an output device; our own null sinks ("Brindleway_AudioDevice",
//   "Brindleway_AggregateDevice") are one device with both sides, their monitor
//   being the input side;
// - each source that is not a monitor is an input device;
// - monitors of other sinks are not devices.
// The system's device list holds the sinks in server order, then those sources.
//
// Device IDs are transient (the server numbers sinks and sources apart and
// starts again when it restarts): a sink's ID is its index + 1, a source's the
// same with the kind bit kSourceDeviceIDBit, so the low 16 bits of the two
// kinds never collide. Remember devices by name or UID, never by ID.
// A device's UID is its "brindleway.uid" property when it has one, else the
// server name of its sink (outputs) or source (inputs).
//
// Thread-safe: every helper is one or a few bounded sound-server requests.

#include <QList>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>

using AudioObjectID = std::uint32_t;
using AudioDeviceID = std::uint32_t;
using OSStatus = std::int32_t;

inline constexpr AudioDeviceID kAudioDeviceUnknown = 0;
inline constexpr AudioDeviceID kSourceDeviceIDBit = 0x4000;

// Keys of the device dictionary that the default-device notifications carry.
inline constexpr const char* kAudioDeviceIdKey = "AudioDevice_id";
inline constexpr const char* kAudioDeviceNameKey = "AudioDevice_name";
inline constexpr const char* kAudioDeviceInputChannelsKey = "AudioDevice_ich";
inline constexpr const char* kAudioDeviceOutputChannelsKey = "AudioDevice_och";

struct SHAudioDevice {
    AudioDeviceID deviceID = kAudioDeviceUnknown;
    QString name;        // what the user sees
    QString uid;
    QString sinkName;    // the output side's server name; null when none
    QString sourceName;  // the input side's server name; null when none
    int inputChannels = 0;
    int outputChannels = 0;

    bool hasInput() const { return !sourceName.isNull(); }
    bool hasOutput() const { return !sinkName.isNull(); }
};

// IDs from server indices and back.
AudioDeviceID SHAudioDeviceIDForSink(std::uint32_t sinkIndex);
AudioDeviceID SHAudioDeviceIDForSource(std::uint32_t sourceIndex);

// The system's device list, in its order; empty when the server does not answer.
QList<SHAudioDevice> SHAudioHardwareGetDevices();
// One device by ID; nothing for 0 or an ID no device has now.
std::optional<SHAudioDevice> SHAudioHardwareGetDevice(AudioDeviceID deviceID);

// The current default output (the default sink's device) and input (the
// default source's device: for a monitor of our null sinks that sink's
// device); 0 when there is none or it is not a device.
AudioDeviceID SHAudioHardwareGetDefaultOutputDevice();
AudioDeviceID SHAudioHardwareGetDefaultInputDevice();
// Make the device's output (input) side the server's default. 0 when it was
// done, else a non-zero status (no such device, no such side, refused).
OSStatus SHAudioHardwareSetDefaultOutputDevice(AudioDeviceID deviceID);
OSStatus SHAudioHardwareSetDefaultInputDevice(AudioDeviceID deviceID);

// The device whose UID (or sink or source server name) is the text; 0 when none.
AudioDeviceID SHAudioDeviceGetObjectID(const QString& uid);

// Does nothing (status checks that only name a step).
void CHECK_ERR(OSStatus status, const char* text);

// Name and UID of a device; the empty text for 0 or an unknown ID.
QString getDevice_Name_FromDevice(AudioDeviceID deviceID);
QString getDevice_UID_FromDevice(AudioDeviceID deviceID);

// The device dictionary: "AudioDevice_id" (the low 16 bits of the ID as a
// signed 16-bit number), "AudioDevice_name", "AudioDevice_ich",
// "AudioDevice_och". Nothing for 0 or an unknown ID.
std::optional<QVariantMap> GetDeviceInfo(AudioDeviceID deviceID);
// The dictionary of the current default input / output; nothing when there is none.
std::optional<QVariantMap> GetDefaultInputDeviceChangeInfo();
std::optional<QVariantMap> GetDefaultOutputDeviceChangeInfo();
