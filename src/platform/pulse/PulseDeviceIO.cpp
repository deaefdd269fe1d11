/*
 * Plays or records 32-bit float blocks on one named device over a connection of its own, passing
 * them to a client procedure on the loop thread. A start builds a Stream, which connects, asks for
 * the device's format, opens the stream and waits until it is ready; only then is it kept in
 * m_stream. After that onRead or onWrite calls the procedure and counts sampleTime in frames. The
 * procedure returning false, a lost connection or a failed stream ends the calls, but the Stream
 * stays until stop.
 */
#include "platform/pulse/PulseDeviceIO.h"

#include "platform/pulse/PulseRequest.h"
#include "platform/pulse/PulseStreamConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace platform {

// One connection, its loop thread and at most one stream. Fields the
// callbacks use are set before the stream connects or are atomics; the rest
// is touched under the loop lock.
struct PulseDeviceIO::Stream {
    PulseStreamConnection connection {"Reelwright play-through"};
    pa_stream* stream = nullptr;

    Direction direction = Direction::Record;
    QByteArray deviceName;

    // Device query (under the loop lock).
    bool infoDone = false;
    // Separate from infoDone, because a query for an unknown device ends without delivering any
    // info.
    bool infoFound = false;
    pa_sample_spec deviceSpec {};
    pa_channel_map deviceMap {};
    // A record stream on the monitor of a null sink (our virtual devices).
    bool monitorOfNullSink = false;
    // Used only when monitorOfNullSink is true, to restart that sink's clock.
    uint32_t monitoredSink = PA_INVALID_INDEX;

    // The running stream (loop thread, after connect).
    pa_sample_spec spec {};
    uint32_t blockFrames = 512;
    InputProc inputProc = nullptr;
    OutputProc outputProc = nullptr;
    void* client = nullptr;
    // Position of the next block in frames since the stream began. It also moves on over blocks
    // the client does not get.
    double sampleTime = 0;
    // Atomic because isRunning reads it without the loop lock.
    std::atomic<bool> running {false};
    // Makes sure the pause is asked for once, and keeps later blocks from the client.
    bool corked = false;

    ~Stream() { tearDown(); }

    // For stereo, 4 * 2 = 8 bytes.
    uint32_t frameBytes() const { return uint32_t(sizeof(float)) * spec.channels; }

    static void onContextState(pa_context* c, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        // The states on the way to READY count as good too, so running is cleared only by a
        // failure or an end. The signal makes waitUntil look at its condition again.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            self->running.store(false);
        self->connection.signal();
    }
    static void onStreamState(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            self->running.store(false);
        self->connection.signal();
    }
    // For a sink's or a source's info alike.
    template <typename Info>
    static void onDeviceInfo(pa_context*, const Info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        // libpulse calls this with an entry and eol 0, then once more with no info and eol set
        // (negative on an error), hence two separate tests.
        if (info) {
            self->infoFound = true;
            self->deviceSpec = info->sample_spec;
            self->deviceMap = info->channel_map;
            // Only a source's info has monitor_of_sink, so this part must not be compiled for
            // sinks. The driver name can be null and is tested before strcmp.
            if constexpr (std::is_same_v<Info, pa_source_info>) {
                self->monitorOfNullSink = info->monitor_of_sink != PA_INVALID_INDEX && info->driver
                    && std::strcmp(info->driver, "module-null-sink.c") == 0;
                self->monitoredSink = info->monitor_of_sink;
            }
        }
        if (eol != 0) {
            self->infoDone = true;
            self->connection.signal();
        }
    }

    // Stops this stream from inside its own callback: no further blocks.
    void stopFromCallback(pa_stream* s)
    {
        // The stream is paused, not torn down, since its own callback is still on the stack.
        // running stops the client calls at once; the cork reaches the server later.
        running.store(false);
        if (!corked) {
            corked = true;
            if (pa_operation* op = pa_stream_cork(s, 1, nullptr, nullptr))
                pa_operation_unref(op);
        }
    }

    static void onRead(pa_stream* s, size_t, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        const uint32_t bytesPerFrame = self->frameBytes();
        // Several fragments can be waiting for one callback, so it reads until the buffer is
        // empty.
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            // Zero bytes means an empty buffer, after which pa_stream_drop must not be called. A
            // null pointer with a size is a hole, which does have to be dropped.
            if (pa_stream_readable_size(s) == 0 || pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const uint32_t frames = uint32_t(bytes / bytesPerFrame);
            // After a stop, fragments are still taken out and counted, just not handed on.
            if (data && frames > 0 && self->running.load(std::memory_order_relaxed) && !self->corked) {
                if (!self->inputProc(self->client, static_cast<const float*>(data), frames, self->spec.channels,
                                     self->sampleTime))
                    self->stopFromCallback(s);
            }
            // A hole (no data) only moves the sample time on.
            self->sampleTime += frames;
            // Moves past the fragment just seen; without it the next peek would return the same
            // one.
            pa_stream_drop(s);
        }
    }

    static void onWrite(pa_stream* s, size_t requested, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        const uint32_t bytesPerFrame = self->frameBytes();
        const size_t blockBytes = size_t(self->blockFrames) * bytesPerFrame;
        // Splits the request into blocks of at most blockFrames. With 512 stereo frames (4096
        // bytes), a request of 10000 bytes gives 4096, 4096 and 1808 bytes, the last being 226
        // frames.
        while (requested >= bytesPerFrame) {
            size_t bytes = std::min(requested, blockBytes);
            void* buffer = nullptr;
            if (pa_stream_begin_write(s, &buffer, &bytes) < 0 || !buffer)
                return;
            // pa_stream_begin_write may change the size, so it is limited again and cut to whole
            // frames.
            bytes = std::min({bytes, requested, blockBytes});
            bytes -= bytes % bytesPerFrame;
            if (bytes == 0) {
                // A begun write has to end in a write or a cancel.
                pa_stream_cancel_write(s);
                return;
            }
            // Silence unless the client fills it: a stopped stream, or frames the procedure leaves
            // untouched, play as zeros.
            std::memset(buffer, 0, bytes);
            const uint32_t frames = uint32_t(bytes / bytesPerFrame);
            if (self->running.load(std::memory_order_relaxed) && !self->corked) {
                if (!self->outputProc(self->client, static_cast<float*>(buffer), frames, self->spec.channels,
                                      self->sampleTime))
                    self->stopFromCallback(s);
            }
            // The block during which the procedure returned false is still written.
            if (pa_stream_write(s, buffer, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            self->sampleTime += frames;
            requested -= bytes;
        }
    }

    bool connect(Error* error) { return connection.connect(&Stream::onContextState, this, error); }

    // Loop lock held.
    bool queryDeviceLocked(Error* error)
    {
        pa_context* context = connection.context();
        // Reset before the request goes out, so an earlier answer cannot end this wait.
        infoDone = infoFound = false;
        pa_operation* op = direction == Direction::Playback
            ? pa_context_get_sink_info_by_name(context, deviceName.constData(),
                                               &Stream::onDeviceInfo<pa_sink_info>, this)
            : pa_context_get_source_info_by_name(context, deviceName.constData(),
                                                 &Stream::onDeviceInfo<pa_source_info>, this);
        // A lost connection ends the wait too, as no answer would come any more.
        const auto connected = [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); };
        const bool answered = op && connection.waitUntil([&] { return infoDone || !connected(); });
        if (op) {
            // Does nothing to a finished operation; after a timeout it keeps a late answer from
            // reaching this object.
            pa_operation_cancel(op);
            pa_operation_unref(op);
        }
        if (!answered || !infoFound || !pa_sample_spec_valid(&deviceSpec)) {
            setError(error, pulseError(answered ? PA_ERR_NOENTITY : PA_ERR_TIMEOUT,
                                       QStringLiteral("The sound device \"%1\" does not exist.")
                                           .arg(QString::fromUtf8(deviceName))));
            return false;
        }
        return true;
    }

    bool query(Error* error)
    {
        if (!connect(error))
            return false;
        PulseStreamConnection::Lock lock(connection);
        return queryDeviceLocked(error);
    }

    // On failure the half-made stream is left in place. The caller then drops its Stream, whose
    // destructor tears it down after the lock here is released.
    bool open(double requestedRate, uint32_t frames, uint32_t aheadFrames, Error* error)
    {
        if (!connect(error))
            return false;
        PulseStreamConnection::Lock lock(connection);
        return openLocked(requestedRate, frames, aheadFrames, error);
    }

    bool openLocked(double requestedRate, uint32_t frames, uint32_t aheadFrames, Error* error)
    {
        if (!queryDeviceLocked(error))
            return false;
        pa_context* context = connection.context();
        // Floats in the machine's byte order, whatever the device uses; the server converts.
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.channels = deviceSpec.channels;
        spec.rate = deviceSpec.rate;
        // Only a recording can ask for its own rate, rounded to the nearest whole number (47999.6
        // becomes 48000). With 0 or less, and for playback, the device's rate stays.
        if (direction == Direction::Record && requestedRate > 0)
            spec.rate = uint32_t(requestedRate + 0.5);
        // The device's own channel map: no remixing, channel k is the device's k.
        const pa_channel_map* map =
            pa_channel_map_valid(&deviceMap) && deviceMap.channels == spec.channels ? &deviceMap : nullptr;
        // At least one frame: with 0, onWrite could never form a block.
        blockFrames = std::max<uint32_t>(frames, 1);

        stream = pa_stream_new(context,
                               direction == Direction::Record ? "Reelwright play-through input"
                                                              : "Reelwright play-through output",
                               &spec, map);
        if (!stream) {
            setError(error, pulseError(pa_context_errno(context), QStringLiteral("Could not make a sound stream.")));
            return false;
        }
        pa_stream_set_state_callback(stream, &Stream::onStreamState, this);

        pa_buffer_attr attr {};
        // The value -1 leaves a field to the server; those that matter for the direction are set
        // below.
        attr.maxlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const uint32_t bytesPerFrame = frameBytes();
        // Pinned to the named device, and latency as asked for.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        // Set before connecting, because blocks can arrive before the wait below returns and would
        // be skipped. Setting it afterwards could also hide a failure a callback had already
        // noted.
        running.store(true);
        int status;
        if (direction == Direction::Record) {
            // One block per fragment: 512 stereo frames give 4096 bytes.
            attr.fragsize = blockFrames * bytesPerFrame;
            pa_stream_set_read_callback(stream, &Stream::onRead, this);
            status = pa_stream_connect_record(stream, deviceName.constData(), &attr, flags);
        } else {
            // The server's buffer holds at least one block. With 2048 frames ahead and stereo
            // blocks of 512, tlength is 16384 bytes and minreq 4096; with 256 ahead, tlength rises
            // to 4096.
            attr.tlength = std::max(aheadFrames, blockFrames) * bytesPerFrame;
            attr.minreq = blockFrames * bytesPerFrame;
            pa_stream_set_write_callback(stream, &Stream::onWrite, this);
            status = pa_stream_connect_playback(stream, deviceName.constData(), &attr, flags, nullptr, nullptr);
        }
        if (status < 0) {
            running.store(false);
            setError(error, pulseError(pa_context_errno(context),
                                       QStringLiteral("Could not open the sound device \"%1\".")
                                           .arg(QString::fromUtf8(deviceName))));
            return false;
        }
        const bool settled = connection.waitUntil([&] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            // A stream still being created is good but not ready, so the wait goes on.
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY) {
            running.store(false);
            setError(error, pulseError(settled ? pa_context_errno(context) : PA_ERR_TIMEOUT,
                                       QStringLiteral("Could not open the sound device \"%1\".")
                                           .arg(QString::fromUtf8(deviceName))));
            return false;
        }
        // Comes after READY, so the stream is already attached when the sink resumes.
        if (direction == Direction::Record && monitorOfNullSink)
            restartSinkClockLocked();
        return true;
    }

    // An idle null sink (one just made) renders blocks of up to 2 s and keeps
    // its timer when a stream asks for less: the play-through would get
    // nothing for that long, and then all at once. A suspend and resume makes
    // it render short blocks from now on. Waited for, so that the resume is
    // never lost when the stream stops at once.
    void restartSinkClockLocked()
    {
        pa_context* context = connection.context();
        // Not waited for: the server handles one connection's requests in order, so the resume
        // finishing means this one was handled too.
        if (pa_operation* op = pa_context_suspend_sink_by_index(context, monitoredSink, 1, nullptr, nullptr))
            pa_operation_unref(op);
        pa_operation* resume = pa_context_suspend_sink_by_index(context, monitoredSink, 0, &Stream::onDone, this);
        if (!resume)
            return;
        connection.waitUntil([&] { return pa_operation_get_state(resume) != PA_OPERATION_RUNNING; });
        pa_operation_unref(resume);
    }
    // Only wakes the wait above, which looks at the operation's state; the success value is not
    // used.
    static void onDone(pa_context*, int, void* userdata) { static_cast<Stream*>(userdata)->connection.signal(); }

    void tearDown()
    {
        // Cleared first, so blocks that arrive during the teardown no longer reach the client.
        running.store(false);
        connection.tearDown(stream);
    }
};

std::optional<PulseDeviceIO::Format> PulseDeviceIO::deviceFormat(Direction direction, const QString& deviceName,
                                                                  Error* error)
{
    if (deviceName.isEmpty()) {
        setError(error, pulseError(PA_ERR_NOENTITY, QStringLiteral("No sound device was named.")));
        return std::nullopt;
    }
    // Asks over a short-lived connection and opens no stream; the destructor closes it on return.
    Stream probe;
    probe.direction = direction;
    probe.deviceName = deviceName.toUtf8();
    if (!probe.query(error))
        return std::nullopt;
    return Format {double(probe.deviceSpec.rate), probe.deviceSpec.channels};
}

PulseDeviceIO::PulseDeviceIO(Direction direction, QString deviceName)
    : m_direction(direction)
    , m_deviceName(std::move(deviceName))
{
}

PulseDeviceIO::~PulseDeviceIO() { stop(); }

bool PulseDeviceIO::startInput(double sampleRate, uint32_t blockFrames, InputProc proc, void* client, Error* error)
{
    // A stream that ended by itself still fills m_stream, so stop must come before another start.
    if (m_stream || m_direction != Direction::Record || !proc) {
        setError(error, pulseError(PA_ERR_BUSY, QStringLiteral("The sound input cannot be started.")));
        return false;
    }
    auto stream = std::make_unique<Stream>();
    stream->direction = m_direction;
    stream->deviceName = m_deviceName.toUtf8();
    // Set before open, since the procedure can be called on the loop thread before startInput
    // returns. The client must be ready for it by then.
    stream->inputProc = proc;
    stream->client = client;
    if (!stream->open(sampleRate, blockFrames, 0, error))
        return false;
    // Kept only on success; after a failure m_stream is still null and another start is possible.
    m_stream = std::move(stream);
    return true;
}

bool PulseDeviceIO::startOutput(uint32_t blockFrames, uint32_t aheadFrames, OutputProc proc, void* client,
                                Error* error)
{
    if (m_stream || m_direction != Direction::Playback || !proc) {
        setError(error, pulseError(PA_ERR_BUSY, QStringLiteral("The sound output cannot be started.")));
        return false;
    }
    auto stream = std::make_unique<Stream>();
    stream->direction = m_direction;
    stream->deviceName = m_deviceName.toUtf8();
    stream->outputProc = proc;
    stream->client = client;
    // No rate is passed: playback runs at the device's own, which format tells afterwards.
    if (!stream->open(0, blockFrames, aheadFrames, error))
        return false;
    m_stream = std::move(stream);
    return true;
}

// Destroying the Stream tears the connection down; with none there it does nothing.
void PulseDeviceIO::stop() { m_stream.reset(); }

// Can be false while a Stream is still held, after a loss or a procedure that returned false.
bool PulseDeviceIO::isRunning() const { return m_stream && m_stream->running.load(); }

PulseDeviceIO::Format PulseDeviceIO::format() const
{
    if (!m_stream)
        return {};
    // The stream's rate, which differs from the device's when a recording asked for another.
    return Format {double(m_stream->spec.rate), m_stream->spec.channels};
}

} // namespace platform
