#include "platform/pulse/PulseAudioCaptureSource.h"

#include "platform/DispatchQueue.h"
#include "platform/SystemLog.h"
#include "platform/pulse/PulseRequest.h"
#include "platform/pulse/PulseStreamConnection.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

constexpr pa_usec_t kFragmentUsec = 20 * PA_USEC_PER_MSEC;
constexpr std::int64_t kMaxDriftNs = 50'000'000;
// A drift window spans at least five seconds of sound and this many reads.
constexpr int kDriftWindowSeconds = 5;
constexpr int kDriftWindowReads = 8;
constexpr std::uint32_t kFallbackRate = 48000;
constexpr std::uint8_t kFallbackChannels = 2;

std::int64_t monotonicNowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

// Everything of one running stream. The loop thread owns the callbacks; the
// fields they touch are written before the loop starts delivering, or under
// the loop's lock, or are atomics.
struct PulseAudioCaptureSource::Stream {
    PulseStreamConnection connection{"Reelwright"};
    pa_stream* stream = nullptr;

    QString sourceName;
    AudioLevelMeter* meter = nullptr;
    SerialQueue* queue = nullptr;
    SampleBufferHandler handler;
    AudioStreamDescription format;

    // True from the end of a successful set-up until stop or a loss.
    std::atomic<bool> running{false};

    // Source query result (under the loop lock).
    bool infoDone = false;
    bool infoFound = false;
    pa_sample_spec sourceSpec{};
    // Set when the source is the monitor of a null sink (our virtual devices).
    bool monitorOfNullSink = false;
    std::uint32_t monitoredSink = PA_INVALID_INDEX;
    pa_channel_map sourceMap{};

    // Timeline of delivered samples (loop thread only).
    bool anchored = false;
    // When the stream was connected: no sample it delivers is older.
    std::int64_t connectedNs = 0;
    std::int64_t anchorNs = 0;
    std::int64_t framesSinceAnchor = 0;
    // Drift check: the deviation closest to zero seen in the current window
    // of a few seconds. One late read (a busy machine, a coarse latency
    // estimate) must not move the timeline; only a deviation that lasts the
    // whole window (lost samples, a drifting clock) does.
    std::int64_t windowBestDeviationNs = 0;
    std::int64_t windowFrames = 0;
    int windowReads = 0;
    bool windowHasDeviation = false;

    ~Stream() { tearDown(); }

    static void onContextState(pa_context* c, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        const pa_context_state_t state = pa_context_get_state(c);
        if (!PA_CONTEXT_IS_GOOD(state))
            self->lose(QStringLiteral("the sound server connection ended: %1")
                           .arg(QString::fromUtf8(pa_strerror(pa_context_errno(c)))));
        self->connection.signal();
    }

    static void onStreamState(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (!PA_STREAM_IS_GOOD(state))
            self->lose(QStringLiteral("the record stream of \"%1\" ended").arg(self->sourceName));
        self->connection.signal();
    }

    static void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        if (info) {
            self->infoFound = true;
            self->sourceSpec = info->sample_spec;
            self->sourceMap = info->channel_map;
            self->monitorOfNullSink = info->monitor_of_sink != PA_INVALID_INDEX && info->driver
                && std::strcmp(info->driver, "module-null-sink.c") == 0;
            self->monitoredSink = info->monitor_of_sink;
            if (self->sourceName.isEmpty())
                self->sourceName = QString::fromUtf8(info->name);
        }
        if (eol != 0) {
            self->infoDone = true;
            self->connection.signal();
        }
    }

    static void onRead(pa_stream* s, size_t, void* userdata) { static_cast<Stream*>(userdata)->readAvailable(s); }

    // Delivery simply stops; logged once, and only for a stream that ran.
    void lose(const QString& why)
    {
        if (!running.exchange(false))
            return;
        systemLog(QStringLiteral("Audio capture stopped: %1").arg(why), LogLevel::Warning);
    }

    // The age of the oldest unread sample, in nanoseconds, when the server
    // gave timing; else the length of what is waiting to be read.
    std::int64_t unreadAgeNs(pa_stream* s, std::size_t waitingBytes) const
    {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(s, &usec, &negative) == 0)
            return negative ? 0 : std::int64_t(usec) * 1000;
        const std::size_t frameBytes = sizeof(float) * std::size_t(format.channelsPerFrame);
        return std::int64_t(waitingBytes / frameBytes) * 1'000'000'000 / std::int64_t(format.sampleRate);
    }

    std::int64_t timelineNs() const
    {
        return anchorNs + framesSinceAnchor * 1'000'000'000 / std::int64_t(format.sampleRate);
    }

    void readAvailable(pa_stream* s)
    {
        const int channels = format.channelsPerFrame;
        const std::size_t frameBytes = sizeof(float) * std::size_t(channels);
        for (;;) {
            const std::size_t waiting = pa_stream_readable_size(s);
            if (waiting == 0 || waiting == std::size_t(-1))
                return;
            // Measured before the peek: the first sample of this read is the
            // oldest one waiting.
            const std::int64_t firstSampleNs = monotonicNowNs() - unreadAgeNs(s, waiting);

            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const int frames = int(bytes / frameBytes);

            if (!anchored) {
                anchored = true;
                // A coarse first latency estimate can place the first sample
                // before the stream existed; it cannot be older than that.
                anchorNs = std::max(firstSampleNs, connectedNs);
                framesSinceAnchor = 0;
                windowFrames = 0;
                windowReads = 0;
                windowHasDeviation = false;
            } else {
                const std::int64_t deviation = firstSampleNs - timelineNs();
                if (!windowHasDeviation || std::llabs(deviation) < std::llabs(windowBestDeviationNs)) {
                    windowBestDeviationNs = deviation;
                    windowHasDeviation = true;
                }
                windowFrames += frames;
                ++windowReads;
                if (windowFrames >= kDriftWindowSeconds * std::int64_t(format.sampleRate) && windowReads >= kDriftWindowReads) {
                    if (std::llabs(windowBestDeviationNs) > kMaxDriftNs)
                        anchorNs += windowBestDeviationNs;
                    windowFrames = 0;
                    windowReads = 0;
                    windowHasDeviation = false;
                }
            }
            const std::int64_t ptsNs = timelineNs();
            framesSinceAnchor += frames;

            if (data && frames > 0 && running.load()) {
                auto chunk = std::make_shared<AudioChunk>();
                chunk->format = format;
                chunk->frameCount = frames;
                const auto* samples = static_cast<const float*>(data);
                chunk->samples.assign(samples, samples + std::size_t(frames) * std::size_t(channels));
                meter->feed(chunk->samples.data(), frames, channels);
                SampleBuffer buffer = SampleBuffer::audio(std::move(chunk), MediaTime::fromNanoseconds(ptsNs));
                queue->async([handler = handler, buffer = std::move(buffer)] { handler(buffer); });
            }
            // A hole (no data) only advanced the timeline above.
            pa_stream_drop(s);
        }
    }

    bool open(const QString& requestedSource, Error* error)
    {
        if (!connection.connect(&Stream::onContextState, this, error))
            return false;
        PulseStreamConnection::Lock lock(connection);
        return openLocked(requestedSource, error);
    }

    // Loop lock held.
    bool openLocked(const QString& requestedSource, Error* error)
    {
        pa_context* context = connection.context();
        // The source's own format, so the server does not convert.
        const QByteArray name = requestedSource.toUtf8();
        sourceName = requestedSource;
        pa_operation* op = pa_context_get_source_info_by_name(
            context, requestedSource.isEmpty() ? "@DEFAULT_SOURCE@" : name.constData(), &Stream::onSourceInfo, this);
        const auto connected = [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); };
        const bool answered = op && connection.waitUntil([&] { return infoDone || !connected(); });
        if (op) {
            pa_operation_cancel(op);
            pa_operation_unref(op);
        }
        if (!connected()) {
            setError(error, pulseError(PA_ERR_CONNECTIONTERMINATED, QStringLiteral("The sound server went away.")));
            return false;
        }
        if (answered && !infoFound) {
            setError(error, pulseError(PA_ERR_NOENTITY,
                                       requestedSource.isEmpty()
                                           ? QStringLiteral("The sound server has no input.")
                                           : QStringLiteral("The sound input \"%1\" does not exist.").arg(requestedSource)));
            return false;
        }

        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kFallbackRate, kFallbackChannels};
        const pa_channel_map* map = nullptr;
        if (infoFound && pa_sample_spec_valid(&sourceSpec)) {
            spec.rate = sourceSpec.rate;
            spec.channels = sourceSpec.channels;
            if (pa_channel_map_valid(&sourceMap) && sourceMap.channels == spec.channels)
                map = &sourceMap;
        }
        format = AudioStreamDescription{double(spec.rate), int(spec.channels)};

        stream = pa_stream_new(context, "Reelwright recording", &spec, map);
        if (!stream) {
            setError(error, pulseError(pa_context_errno(context), QStringLiteral("Could not make a record stream.")));
            return false;
        }
        pa_stream_set_state_callback(stream, &Stream::onStreamState, this);
        pa_stream_set_read_callback(stream, &Stream::onRead, this);

        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(-1);
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(pa_usec_to_bytes(kFragmentUsec, &spec));

        auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                       | PA_STREAM_INTERPOLATE_TIMING);
        // A named input is what the user chose: never follow the default elsewhere.
        if (!requestedSource.isEmpty())
            flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
        const QByteArray device = sourceName.toUtf8();
        connectedNs = monotonicNowNs();
        anchored = false;
        if (pa_stream_connect_record(stream, sourceName.isEmpty() ? nullptr : device.constData(), &attr, flags) < 0) {
            setError(error, pulseError(pa_context_errno(context), QStringLiteral("Could not open the sound input.")));
            return false;
        }
        const bool streamSettled = connection.waitUntil([&] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        if (!streamSettled || pa_stream_get_state(stream) != PA_STREAM_READY) {
            const int code = streamSettled ? pa_context_errno(context) : PA_ERR_TIMEOUT;
            setError(error, pulseError(code, QStringLiteral("Could not open the sound input \"%1\".").arg(sourceName)));
            return false;
        }
        running.store(true);
        if (monitorOfNullSink)
            restartSinkClock();
        return true;
    }

    // An idle null sink renders in blocks as long as its largest allowed
    // latency (2 s) and keeps its timer when a stream asks for less, so the
    // first sound would come up to 2 s late and the start of a recording
    // would be lost. A suspend and resume makes it render from now on, in
    // short blocks. Anything playing into it misses a few milliseconds, once.
    void restartSinkClock()
    {
        for (int suspend : {1, 0}) {
            pa_operation* op =
                pa_context_suspend_sink_by_index(connection.context(), monitoredSink, suspend, nullptr, nullptr);
            if (op)
                pa_operation_unref(op);
        }
    }

    void tearDown()
    {
        running.store(false);
        connection.tearDown(stream);
    }
};

PulseAudioCaptureSource::PulseAudioCaptureSource(QString sourceName)
    : m_sourceName(std::move(sourceName))
{
}

PulseAudioCaptureSource::~PulseAudioCaptureSource()
{
    stop();
}

bool PulseAudioCaptureSource::start(SerialQueue& queue, SampleBufferHandler handler, Error* error)
{
    if (m_stream) {
        setError(error, pulseError(PA_ERR_BUSY, QStringLiteral("The sound input is already being recorded.")));
        return false;
    }
    auto stream = std::make_unique<Stream>();
    stream->meter = &m_levelMeter;
    stream->queue = &queue;
    stream->handler = std::move(handler);
    m_levelMeter.reset();
    if (!stream->open(m_sourceName, error))
        return false; // the stream's destructor tears down what was made
    m_stream = std::move(stream);
    return true;
}

void PulseAudioCaptureSource::stop()
{
    m_stream.reset();
}

bool PulseAudioCaptureSource::isRunning() const
{
    return m_stream && m_stream->running.load();
}

AudioStreamDescription PulseAudioCaptureSource::format() const
{
    return m_stream ? m_stream->format : AudioStreamDescription{};
}

} // namespace platform
