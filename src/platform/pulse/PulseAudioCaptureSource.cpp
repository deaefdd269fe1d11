#include "platform/pulse/PulseAudioCaptureSource.h"

#include "platform/DispatchQueue.h"
#include "platform/MonotonicClock.h"
#include "platform/SystemLog.h"
#include "platform/media/CaptureClock.h"
#include "platform/pulse/PulseRequest.h"
#include "platform/pulse/PulseSinkFeeds.h"
#include "platform/pulse/PulseStreamConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

constexpr pa_usec_t kFragmentUsec = 20 * PA_USEC_PER_MSEC;
constexpr std::uint32_t kFallbackRate = 48000;
constexpr std::uint8_t kFallbackChannels = 2;
// After a loss: how often the stream is tried again, and how much of the
// time it was away becomes silence (beyond that the times jump).
constexpr auto kRetryInterval = std::chrono::milliseconds(500);
constexpr std::int64_t kLongestSilenceNs = 120'000'000'000;

} // namespace

// What one recording of the source keeps across connections: where buffers
// go, their format and their clock. The format and the clock are touched
// by the loop thread of the live connection only (one at a time: a lost
// connection is torn down before the next one opens).
struct PulseAudioCaptureSource::Shared {
    QString requestedSource;
    AudioLevelMeter* meter = nullptr;
    SerialQueue* queue = nullptr;
    SampleBufferHandler handler;

    AudioStreamDescription format; // fixed by the first connection
    std::optional<CaptureClock> clock;
    std::atomic<bool> delivering{false}; // a connection is open and reads

    // Wakes the keeper, which reconnects after a loss and ends at stop.
    std::mutex mutex; // guards lost, stopping and lostReason
    std::condition_variable wake;
    bool lost = false;
    bool stopping = false;
    QString lostReason;

    void reportLoss(const QString& why)
    {
        if (!delivering.exchange(false))
            return;
        {
            std::lock_guard lock(mutex);
            lost = true;
            lostReason = why;
        }
        wake.notify_all();
    }

    void deliver(CaptureClock::Run run)
    {
        if (run.frames <= 0)
            return;
        if (run.stepFrames != 0)
            systemLog(QStringLiteral("Audio capture of \"%1\": the sound server's timing stepped by %2 ms; %3")
                          .arg(requestedSource)
                          .arg(double(run.stepFrames) * 1000.0 / format.sampleRate, 0, 'f', 1)
                          .arg(run.stepFrames > 0 ? QStringLiteral("made up with silence")
                                                  : QStringLiteral("samples left out")),
                      LogLevel::Warning);
        auto chunk = std::make_shared<AudioChunk>();
        chunk->format = format;
        chunk->frameCount = int(run.frames);
        chunk->samples = std::move(run.samples);
        meter->feed(chunk->samples.data(), chunk->frameCount, format.channelsPerFrame);
        SampleBuffer buffer = SampleBuffer::audio(std::move(chunk), MediaTime::fromNanoseconds(run.ptsNs));
        queue->async([handler = handler, buffer = std::move(buffer)] { handler(buffer); });
    }
};

// One connection to the server and its record stream. The loop thread owns
// the callbacks; the fields they touch are written before the loop starts
// delivering, or under the loop's lock.
struct PulseAudioCaptureSource::Connection {
    PulseStreamConnection connection{"Reelwright"};
    pa_stream* stream = nullptr;
    Shared* shared = nullptr;
    QString sourceName;

    // Source query result (under the loop lock).
    bool infoDone = false;
    bool infoFound = false;
    pa_sample_spec sourceSpec{};
    pa_channel_map sourceMap{};
    // Set when the source is the monitor of a null sink (our virtual devices).
    bool monitorOfNullSink = false;
    std::uint32_t monitoredSink = PA_INVALID_INDEX;
    QString monitoredSinkName;
    // What plays into that sink from elsewhere, while it is recorded (the
    // aggregate device's microphone and virtual device).
    std::unique_ptr<PulseSinkFeeds::Hold> feeds;

    // When the stream was connected: no sample it delivers is older.
    std::int64_t connectedNs = 0;

    explicit Connection(Shared* s) : shared(s) {}
    ~Connection() { connection.tearDown(stream); }

    static void onContextState(pa_context* c, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            self->shared->reportLoss(QStringLiteral("the sound server connection ended: %1")
                                         .arg(QString::fromUtf8(pa_strerror(pa_context_errno(c)))));
        self->connection.signal();
    }

    static void onStreamState(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            self->shared->reportLoss(QStringLiteral("the record stream ended"));
        self->connection.signal();
    }

    static void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        if (info) {
            self->infoFound = true;
            self->sourceSpec = info->sample_spec;
            self->sourceMap = info->channel_map;
            self->monitorOfNullSink = info->monitor_of_sink != PA_INVALID_INDEX && info->driver
                && std::strcmp(info->driver, "module-null-sink.c") == 0;
            self->monitoredSink = info->monitor_of_sink;
            self->monitoredSinkName = QString::fromUtf8(info->monitor_of_sink_name ? info->monitor_of_sink_name : "");
            if (self->sourceName.isEmpty())
                self->sourceName = QString::fromUtf8(info->name);
        }
        if (eol != 0) {
            self->infoDone = true;
            self->connection.signal();
        }
    }

    static void onRead(pa_stream* s, size_t, void* userdata) { static_cast<Connection*>(userdata)->readAvailable(s); }

    // When the oldest unread sample was captured (for a monitor: when it
    // plays on its sink, which may still be ahead), from the server's timing;
    // without timing yet, from the length of what waits to be read.
    std::int64_t firstUnreadCapturedNs(pa_stream* s, std::size_t waitingBytes) const
    {
        const std::int64_t now = monotonicNowNs();
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(s, &usec, &negative) == 0)
            return negative ? now + std::int64_t(usec) * 1000 : now - std::int64_t(usec) * 1000;
        const AudioStreamDescription& format = shared->format;
        const std::size_t frameBytes = sizeof(float) * std::size_t(format.channelsPerFrame);
        return now - std::int64_t(waitingBytes / frameBytes) * 1'000'000'000 / std::int64_t(format.sampleRate);
    }

    void readAvailable(pa_stream* s)
    {
        const std::size_t frameBytes = sizeof(float) * std::size_t(shared->format.channelsPerFrame);
        for (;;) {
            const std::size_t waiting = pa_stream_readable_size(s);
            if (waiting == 0 || waiting == std::size_t(-1))
                return;
            // Measured before the peek: the first sample of this read is the
            // oldest one waiting.
            const std::int64_t capturedNs = firstUnreadCapturedNs(s, waiting);

            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const std::int64_t frames = std::int64_t(bytes / frameBytes);
            // What the source held from before the stream (a source that
            // renders seconds ahead hands over that much at once) is no part
            // of the recording: left out, so that the rest keeps its times.
            // Stamped at the stream's start instead, it would be squeezed
            // into one instant and push everything after it later.
            const double rate = shared->format.sampleRate;
            const std::int64_t older = std::int64_t(
                std::clamp(double(connectedNs - capturedNs) * rate / 1e9, 0.0, double(frames)));
            // A hole (no data) is silence of its length.
            if (frames > older && shared->delivering.load()) {
                const float* samples = data ? static_cast<const float*>(data)
                                                  + std::size_t(older) * std::size_t(shared->format.channelsPerFrame)
                                            : nullptr;
                const std::int64_t firstNs = capturedNs + std::int64_t(std::llround(double(older) * 1e9 / rate));
                shared->deliver(shared->clock->take(samples, frames - older, std::max(firstNs, connectedNs)));
            }
            pa_stream_drop(s);
        }
    }

    bool open(const QString& requestedSource, Error* error)
    {
        if (!connection.connect(&Connection::onContextState, this, error))
            return false;
        PulseStreamConnection::Lock lock(connection);
        return openLocked(requestedSource, error);
    }

    // Loop lock held.
    bool openLocked(const QString& requestedSource, Error* error)
    {
        pa_context* context = connection.context();
        const QByteArray name = requestedSource.toUtf8();
        sourceName = requestedSource;
        pa_operation* op = pa_context_get_source_info_by_name(
            context, requestedSource.isEmpty() ? "@DEFAULT_SOURCE@" : name.constData(), &Connection::onSourceInfo, this);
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

        // The source's own format, so that the server does not convert; a
        // later connection keeps the recording's first format.
        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kFallbackRate, kFallbackChannels};
        if (shared->format.sampleRate > 0) {
            spec.rate = std::uint32_t(shared->format.sampleRate);
            spec.channels = std::uint8_t(shared->format.channelsPerFrame);
        } else if (infoFound && pa_sample_spec_valid(&sourceSpec)) {
            spec.rate = sourceSpec.rate;
            spec.channels = sourceSpec.channels;
        }
        const pa_channel_map* map = nullptr;
        if (infoFound && pa_channel_map_valid(&sourceMap) && sourceMap.channels == spec.channels)
            map = &sourceMap;
        if (shared->format.sampleRate <= 0)
            shared->format = AudioStreamDescription{double(spec.rate), int(spec.channels)};
        // Any monitor, whoever made its sink: PipeWire's server names no
        // driver, and only sinks of ours name feeds.
        if (monitoredSink != PA_INVALID_INDEX && !monitoredSinkName.isEmpty())
            feeds = PulseSinkFeeds::hold(monitoredSinkName);

        stream = pa_stream_new(context, "Reelwright recording", &spec, map);
        if (!stream) {
            setError(error, pulseError(pa_context_errno(context), QStringLiteral("Could not make a record stream.")));
            return false;
        }
        pa_stream_set_state_callback(stream, &Connection::onStreamState, this);
        pa_stream_set_read_callback(stream, &Connection::onRead, this);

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
        if (!shared->clock)
            shared->clock.emplace(shared->format.sampleRate, shared->format.channelsPerFrame);
        shared->delivering.store(true);
        if (monitorOfNullSink)
            restartSinkClock();
        return true;
    }

    // An idle null sink renders in blocks as long as its largest allowed
    // latency (2 s) and keeps its timer when a stream asks for less, so the
    // first sound would come up to 2 s late and the start of a recording
    // would be lost. A suspend and resume makes it render from now on, in
    // short blocks. Anything playing into it misses a few milliseconds, once.
    // The resume is waited for: a stream stopped at once must not leave the
    // sink suspended for everyone. Loop lock held.
    void restartSinkClock()
    {
        pa_context* context = connection.context();
        if (pa_operation* op = pa_context_suspend_sink_by_index(context, monitoredSink, 1, nullptr, nullptr))
            pa_operation_unref(op);
        pa_operation* resume = pa_context_suspend_sink_by_index(context, monitoredSink, 0, &Connection::onDone, this);
        if (!resume)
            return;
        connection.waitUntil([&] { return pa_operation_get_state(resume) != PA_OPERATION_RUNNING; });
        pa_operation_unref(resume);
    }
    static void onDone(pa_context*, int, void* userdata) { static_cast<Connection*>(userdata)->connection.signal(); }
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
    if (m_shared) {
        setError(error, pulseError(PA_ERR_BUSY, QStringLiteral("The sound input is already being recorded.")));
        return false;
    }
    auto shared = std::make_shared<Shared>();
    shared->requestedSource = m_sourceName;
    shared->meter = &m_levelMeter;
    shared->queue = &queue;
    shared->handler = std::move(handler);
    m_levelMeter.reset();
    auto connection = std::make_unique<Connection>(shared.get());
    if (!connection->open(m_sourceName, error))
        return false; // the connection's destructor tears down what was made
    m_format = shared->format;
    m_resolvedName = connection->sourceName;
    m_connection = std::move(connection);
    m_shared = std::move(shared);
    m_keeper = std::thread([this] { keepConnected(); });
    return true;
}

void PulseAudioCaptureSource::keepConnected()
{
    Shared& shared = *m_shared;
    const QString name = m_resolvedName.isEmpty() ? QStringLiteral("the default input") : m_resolvedName;
    for (;;) {
        QString reason;
        {
            std::unique_lock lock(shared.mutex);
            shared.wake.wait(lock, [&] { return shared.lost || shared.stopping; });
            if (shared.stopping)
                return;
            shared.lost = false;
            reason = shared.lostReason;
        }
        const std::int64_t lostAtNs = monotonicNowNs();
        systemLog(QStringLiteral("Audio capture of \"%1\" was interrupted (%2); trying to open it again").arg(name, reason),
                  LogLevel::Warning);
        // Its loop thread stops here: nothing of it reads any more.
        {
            std::lock_guard lock(m_connectionMutex);
            m_connection.reset();
        }
        for (;;) {
            {
                std::unique_lock lock(shared.mutex);
                if (shared.wake.wait_for(lock, kRetryInterval, [&] { return shared.stopping; }))
                    return;
            }
            auto next = std::make_unique<Connection>(&shared);
            // The new stream's first run finds the time it was away.
            shared.clock->restart(kLongestSilenceNs);
            if (!next->open(m_resolvedName, nullptr))
                continue;
            std::lock_guard lock(m_connectionMutex);
            {
                std::lock_guard stateLock(shared.mutex);
                if (shared.stopping)
                    return; // stop() tears it down
            }
            m_connection = std::move(next);
            systemLog(QStringLiteral("Audio capture of \"%1\" resumed after %2 s; the time in between is silence")
                          .arg(name)
                          .arg(double(monotonicNowNs() - lostAtNs) / 1e9, 0, 'f', 1),
                      LogLevel::Warning);
            break;
        }
    }
}

void PulseAudioCaptureSource::stop()
{
    if (!m_shared)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    if (m_keeper.joinable())
        m_keeper.join();
    {
        std::lock_guard lock(m_connectionMutex);
        m_connection.reset();
    }
    m_shared.reset();
}

bool PulseAudioCaptureSource::isRunning() const
{
    return m_shared && m_shared->delivering.load();
}

AudioStreamDescription PulseAudioCaptureSource::format() const
{
    return m_shared ? m_format : AudioStreamDescription{};
}

} // namespace platform
