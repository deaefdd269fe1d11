#pragma once
// Plays one device through to another while a recording with system sound
// runs: the virtual device's input side (the null sink's monitor) to a real
// output. Here that is a module-loopback with both ends pinned
// (source_dont_move, sink_dont_move), so it can never be moved into a
// feedback loop when the default output changes; the server corrects the
// clock drift between the two ends.
//
// The loopback is marked (its streams carry "brindleway.role=device-host"), so
// that one left behind by a run that crashed is unloaded at the next start
// instead of playing twice. The manager also stops at exit.
//
// Device lists are arrays of {"DeviceName": text, "DeviceID": unsigned 32-bit}.
// Inputs are the devices with an input side (the virtual and aggregate device
// included), outputs the devices with an output side.
//
// Thread-safe: one shared manager; its state is guarded by m_mutex.

#include "recording/audio/CoreAudioHelpers.h"

#include <QVariantList>
#include <cstdint>
#include <mutex>
#include <optional>

inline constexpr const char* kAudioDeviceHostDeviceNameKey = "DeviceName";
inline constexpr const char* kAudioDeviceHostDeviceIDKey = "DeviceID";

class AudioDeviceHostManager {
public:
    static AudioDeviceHostManager& sharedManager();

    QVariantList inputDevices() const;
    QVariantList outputDevices() const;
    // The output it plays to (as set); 0 when none.
    AudioDeviceID outputDeviceID() const;
    // The pair to play. Taking effect at the next start; a running
    // play-through is moved to the new pair at once.
    void setInputDeviceID(AudioDeviceID inputDeviceID, AudioDeviceID outputDeviceID);
    // Plays the pair until stop(). False when the pair is not set, a device is
    // gone or the server refuses the loopback.
    bool start();
    // Ends the play-through; safe when not playing.
    void stop();
    bool isRunning() const;
    // The loopback module's index while playing.
    std::optional<std::uint32_t> loopbackModule() const;

    AudioDeviceHostManager(const AudioDeviceHostManager&) = delete;
    AudioDeviceHostManager& operator=(const AudioDeviceHostManager&) = delete;

private:
    AudioDeviceHostManager() = default;
    ~AudioDeviceHostManager();
    bool startLocked();
    void stopLocked();

    mutable std::mutex m_mutex; // guards every field below
    AudioDeviceID m_inputDeviceID = 0;
    AudioDeviceID m_outputDeviceID = 0;
    QString m_inputSource; // server names resolved when the pair was set
    QString m_outputSink;
    std::optional<std::uint32_t> m_loopbackModule;
    // Marks the loopback of this start among all loopbacks: the index alone
    // may be another module's by the time of the stop (a restarted server,
    // or PipeWire's, which gives a gone module's index to a later one).
    QString m_loopbackToken;
};
