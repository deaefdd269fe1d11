#pragma once
// Device I/O over the sound server for the play-through engine: one record
// stream on a source, or one playback stream on a sink, that calls a plain
// callback with each block of interleaved 32-bit float frames and the block's
// sample time (frames since the stream began; holes in a record stream advance
// it too). Both streams name their device explicitly and are pinned to it
// (never moved to another device by the server), so a stream of ours can never
// feed the device it reads from.
//
// A playback block is handed over zeroed, to be filled (added into); a
// callback answers false to stop its own stream (the stream is corked and no
// further callback runs), which is how it stops its device when asked.
//
// Each object owns its own server connection and loop thread, so the two
// sides of a play-through run on two threads as two devices would.
//
// Threading: start/stop/format queries from one controlling thread (not from
// a callback: stop joins the loop thread). Callbacks run on the loop thread;
// they must not allocate or block.

#include "platform/Error.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class PulseDeviceIO {
public:
    enum class Direction { Record, Playback };

    struct Format {
        double sampleRate = 0;
        uint32_t channels = 0;
    };

    // Called on the loop thread. Answer false to stop the stream.
    using InputProc = bool (*)(void* client, const float* frames, uint32_t frameCount, uint32_t channels,
                               double sampleTime);
    using OutputProc = bool (*)(void* client, float* frames, uint32_t frameCount, uint32_t channels,
                                double sampleTime);

    // The device's own rate and channel count (a source for Record, a sink for
    // Playback); nothing when there is no server or no such device. Bounded wait.
    static std::optional<Format> deviceFormat(Direction direction, const QString& deviceName,
                                              Error* error = nullptr);

    PulseDeviceIO(Direction direction, QString deviceName);
    ~PulseDeviceIO(); // stops
    PulseDeviceIO(const PulseDeviceIO&) = delete;
    PulseDeviceIO& operator=(const PulseDeviceIO&) = delete;

    // Opens the stream and starts calling back. A record stream converts to the
    // given rate (0: the source's own) at the source's channels and channel map;
    // a playback stream always uses the sink's own rate, channels and channel
    // map, so channel k of a block is the sink's channel k. blockFrames is the
    // block size asked for (the server may deliver record blocks of other
    // sizes; playback blocks never exceed it); aheadFrames is how far playback
    // is kept filled ahead of what is heard. Every wait is bounded (about 5 s).
    bool startInput(double sampleRate, uint32_t blockFrames, InputProc proc, void* client, Error* error = nullptr);
    bool startOutput(uint32_t blockFrames, uint32_t aheadFrames, OutputProc proc, void* client,
                     Error* error = nullptr);
    // Disconnects and joins the loop thread; no callback runs after it returns.
    void stop();
    bool isStarted() const { return bool(m_stream); }
    // False once the stream failed, the server went away or the callback
    // stopped it.
    bool isRunning() const;

    Direction direction() const { return m_direction; }
    QString deviceName() const { return m_deviceName; }
    // The stream's format while started.
    Format format() const;

private:
    struct Stream;

    const Direction m_direction;
    const QString m_deviceName;
    std::unique_ptr<Stream> m_stream;
};

} // namespace platform
