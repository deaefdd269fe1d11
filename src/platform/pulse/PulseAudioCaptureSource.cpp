#include "platform/pulse/PulseAudioCaptureSource.h"

#include "platform/DispatchQueue.h"
#include "platform/SystemLog.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

constexpr const char* kErrorDomain = "PulseAudioErrorDomain";
constexpr pa_usec_t kWaitLimitUsec = 5 * PA_USEC_PER_SEC;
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

Error paError(int code, const QString& description)
{
    return Error::make(QString::fromLatin1(kErrorDomain), code, description,
                       QString::fromUtf8(pa_strerror(code)));
}

} // namespace

// Everything of one running stream. The loop thread owns the callbacks; the
// fields they touch are written before the loop starts delivering, or under
// the loop's lock, or are atomics.
struct PulseAudioCaptureSource::Stream {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    QString sourceName;
    AudioLevelMeter* meter = nullptr;
    SerialQueue* queue = nullptr;
    SampleBufferHandler handler;
    AudioStreamDescription format;

    // True from the end of a successful set-up until stop or a loss.
    std::atomic<bool> running{false};

    // Set by the one-shot deadline timer of a bounded wait (under the loop lock).
    bool deadlinePassed = false;
    pa_time_event* deadline = nullptr;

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

    void armDeadline()
    {
        deadlinePassed = false;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        timeval tv{};
        pa_timeval_add(pa_gettimeofday(&tv), kWaitLimitUsec);
        deadline = api->time_new(api, &tv, &Stream::onDeadline, this);
    }
    void disarmDeadline()
    {
        if (deadline) {
            pa_threaded_mainloop_get_api(loop)->time_free(deadline);
            deadline = nullptr;
        }
    }
    static void onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        self->deadlinePassed = true;
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onContextState(pa_context* c, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        const pa_context_state_t state = pa_context_get_state(c);
        if (!PA_CONTEXT_IS_GOOD(state))
            self->lose(QStringLiteral("the sound server connection ended: %1")
                           .arg(QString::fromUtf8(pa_strerror(pa_context_errno(c)))));
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onStreamState(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (!PA_STREAM_IS_GOOD(state))
            self->lose(QStringLiteral("the record stream of \"%1\" ended").arg(self->sourceName));
        pa_threaded_mainloop_signal(self->loop, 0);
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
            pa_threaded_mainloop_signal(self->loop, 0);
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

    // Waits (the loop lock held) until `done` or the deadline; false on time-out.
    template <typename Done>
    bool waitUntil(Done done)
    {
        armDeadline();
        while (!done() && !deadlinePassed)
            pa_threaded_mainloop_wait(loop);
        disarmDeadline();
        return done();
    }

    bool open(const QString& requestedSource, Error* error)
    {
        loop = pa_threaded_mainloop_new();
        if (!loop) {
            setError(error, paError(PA_ERR_INTERNAL, QStringLiteral("Could not create the sound-server loop.")));
            return false;
        }
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Reelwright");
        if (!context) {
            setError(error, paError(PA_ERR_INTERNAL, QStringLiteral("Could not create a sound-server connection.")));
            return false;
        }
        pa_context_set_state_callback(context, &Stream::onContextState, this);
        if (pa_threaded_mainloop_start(loop) < 0) {
            setError(error, paError(PA_ERR_INTERNAL, QStringLiteral("Could not start the sound-server loop.")));
            return false;
        }

        pa_threaded_mainloop_lock(loop);
        const bool ok = connectLocked(requestedSource, error);
        pa_threaded_mainloop_unlock(loop);
        return ok;
    }

    bool connectLocked(const QString& requestedSource, Error* error)
    {
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            setError(error, paError(pa_context_errno(context), QStringLiteral("There is no sound server.")));
            return false;
        }
        const bool ready = waitUntil([&] {
            const pa_context_state_t s = pa_context_get_state(context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (!ready || pa_context_get_state(context) != PA_CONTEXT_READY) {
            const int code = ready ? pa_context_errno(context) : PA_ERR_TIMEOUT;
            setError(error, paError(code, QStringLiteral("There is no sound server.")));
            return false;
        }

        // The source's own format, so the server does not convert.
        const QByteArray name = requestedSource.toUtf8();
        sourceName = requestedSource;
        pa_operation* op = pa_context_get_source_info_by_name(
            context, requestedSource.isEmpty() ? "@DEFAULT_SOURCE@" : name.constData(), &Stream::onSourceInfo, this);
        const auto connected = [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); };
        const bool answered = op && waitUntil([&] { return infoDone || !connected(); });
        if (op) {
            pa_operation_cancel(op);
            pa_operation_unref(op);
        }
        if (!connected()) {
            setError(error, paError(PA_ERR_CONNECTIONTERMINATED, QStringLiteral("The sound server went away.")));
            return false;
        }
        if (answered && !infoFound) {
            setError(error, paError(PA_ERR_NOENTITY,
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
            setError(error, paError(pa_context_errno(context), QStringLiteral("Could not make a record stream.")));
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
            setError(error, paError(pa_context_errno(context), QStringLiteral("Could not open the sound input.")));
            return false;
        }
        const bool streamSettled = waitUntil([&] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        if (!streamSettled || pa_stream_get_state(stream) != PA_STREAM_READY) {
            const int code = streamSettled ? pa_context_errno(context) : PA_ERR_TIMEOUT;
            setError(error, paError(code, QStringLiteral("Could not open the sound input \"%1\".").arg(sourceName)));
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
            if (pa_operation* op = pa_context_suspend_sink_by_index(context, monitoredSink, suspend, nullptr, nullptr))
                pa_operation_unref(op);
        }
    }

    void tearDown()
    {
        running.store(false);
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
        }
        disarmDeadline();
        pa_threaded_mainloop_unlock(loop);
        // Joins the loop thread: no callback runs after this.
        pa_threaded_mainloop_stop(loop);
        if (stream)
            pa_stream_unref(stream);
        if (context)
            pa_context_unref(context);
        pa_threaded_mainloop_free(loop);
        stream = nullptr;
        context = nullptr;
        loop = nullptr;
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
        setError(error, paError(PA_ERR_BUSY, QStringLiteral("The sound input is already being recorded.")));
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
