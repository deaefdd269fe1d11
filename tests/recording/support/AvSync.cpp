/*
 * Measures how far sound and picture lie apart in a recording: it flashes a window and plays
 * bursts at instants on one monotonic clock, then finds both again in the recorded file.
 * flashAndBurst drives the live half, queueing each burst ahead of its instant and noting when the
 * window changed, while the sinks note when their bursts really began. Afterwards flashesIn and
 * burstsIn give times within the file, and fileStartNs ties those times back to the clock. The
 * sound is made on threads of its own, so queued bursts and noted instants are shared under a
 * lock.
 */
#include "recording/support/AvSync.h"

#include "support/MediaProbe.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>
#include <QWidget>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace avsync {

std::int64_t monotonicNowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Sleeps until 1 ms before the instant and spins for the rest, because a sleep may wake late. An
// instant already past returns at once.
void waitUntil(std::int64_t ns)
{
    const std::int64_t coarse = ns - monotonicNowNs() - 1'000'000;
    if (coarse > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(coarse));
    while (monotonicNowNs() < ns) {
    }
}

namespace {

// Runs the event loop until 2 ms before the instant, then waits for it exactly.
void processEventsUntil(std::int64_t ns)
{
    // The 2 ms margin leaves room for a round of events or a sleep that runs long. For an instant
    // 10 ms away, events run for about 8 ms, then waitUntil sleeps about 1 ms and spins through
    // the last one.
    while (monotonicNowNs() < ns - 2'000'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
    }
    waitUntil(ns);
}

} // namespace

// ---------------------------------------------------------------- BurstPlayer

struct BurstPlayer::Stream {
    QByteArray sink;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    // A frequency of zero or less asks for noise instead of a tone.
    struct Burst {
        std::int64_t atNs;
        double frequency;
        std::int64_t frames;
        float amplitude;
    };
    // Loop lock held for all below.
    std::deque<Burst> pending;
    std::int64_t written = 0;   // frames written so far
    // It is -1 between bursts. Frames are counted from the start of the stream, so a burst can run
    // on across several write callbacks.
    std::int64_t burstFrom = -1; // frame where the burst being written began
    Burst current{};
    std::vector<std::int64_t> placed;
    // The seed is fixed, so the noise sequence is the same on each run.
    std::minstd_rand random{11};
    std::uniform_real_distribution<float> noise{-1.0f, 1.0f};

    // PulseAudio calls this on the loop's thread with the lock held. The signal wakes the waits in
    // open(), which then read the state again for themselves.
    static void onContext(pa_context*, void* userdata)
    {
        pa_threaded_mainloop_signal(static_cast<Stream*>(userdata)->loop, 0);
    }
    static void onState(pa_stream*, void* userdata)
    {
        pa_threaded_mainloop_signal(static_cast<Stream*>(userdata)->loop, 0);
    }

    // The instant the next frame written will play, when the server knows it.
    bool nextPlayNs(std::int64_t* ns)
    {
        // The latency is how long from now the next frame written will take to be heard. The
        // server reports its size and its sign separately, and the call fails until the first
        // timing data has arrived.
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &usec, &negative) != 0)
            return false;
        const std::int64_t latency = negative ? -std::int64_t(usec) * 1000 : std::int64_t(usec) * 1000;
        *ns = monotonicNowNs() + latency;
        return true;
    }

    // Fills the space the server asks for with silence and lays the pending bursts into it at the
    // frame where each is due. Bursts start only when the play time is known; until then they stay
    // queued and silence goes out.
    static void onWrite(pa_stream* s, size_t bytes, void* userdata)
    {
        auto* self = static_cast<Stream*>(userdata);
        const std::int64_t frames = std::int64_t(bytes / sizeof(float));
        std::vector<float> block(std::size_t(frames), 0.0f);
        std::int64_t playNs = 0;
        const bool timed = self->nextPlayNs(&playNs);
        for (std::int64_t i = 0; i < frames; ++i) {
            const std::int64_t frame = self->written + i;
            // Only the front of the queue is looked at, so bursts must be queued in order of time.
            // One that falls due while another still sounds waits for it to end and starts late.
            if (self->burstFrom < 0 && timed && !self->pending.empty()) {
                const Burst& next = self->pending.front();
                // The burst's distance from the start of this block, in frames: 5 ms after playNs
                // at 48000 frames a second gives 240, so it starts at i = 240. Beyond the block it
                // waits for a later callback. A burst already late gives a negative number and
                // starts at the first free frame.
                const std::int64_t at = std::int64_t(std::llround(double(next.atNs - playNs) * kRate / 1e9));
                if (at <= i) {
                    self->current = next;
                    self->pending.pop_front();
                    self->burstFrom = frame;
                    // What is noted is the instant this frame plays, not the one asked for, so a
                    // late burst still gives a true reference for the measurement.
                    self->placed.push_back(playNs + (i * 1'000'000'000) / kRate);
                }
            }
            if (self->burstFrom >= 0) {
                // The position within the burst, so a tone starts at phase zero and keeps its
                // phase over block boundaries. At k equal to the burst's length the frame stays
                // silent and the next burst may start on the frame after.
                const std::int64_t k = frame - self->burstFrom;
                if (k < self->current.frames && self->current.frequency > 0)
                    block[std::size_t(i)] =
                        self->current.amplitude * float(std::sin(2 * M_PI * self->current.frequency * double(k) / kRate));
                else if (k < self->current.frames)
                    block[std::size_t(i)] = self->current.amplitude * self->noise(self->random);
                else
                    self->burstFrom = -1;
            }
        }
        // With no free function given, PulseAudio copies the data, so the block may go out of
        // scope here.
        pa_stream_write(s, block.data(), block.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        self->written += frames;
    }

    // Connects first the context and then the stream, waiting for each to become ready. The state
    // is read before each wait with the lock held, so a change between the two cannot be missed;
    // the wait itself gives the lock up. After a failure the objects stay for the destructor to
    // release.
    bool open(QString* error)
    {
        loop = pa_threaded_mainloop_new();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Reelwright test bursts");
        pa_context_set_state_callback(context, &Stream::onContext, this);
        pa_threaded_mainloop_start(loop);
        pa_threaded_mainloop_lock(loop);
        // Reads the error while the lock is still held, then unlocks, so that a failed open() does
        // not leave the loop's thread shut out.
        const auto fail = [&](const char* what) {
            if (error)
                *error = QString::fromLatin1(what) + QStringLiteral(": ")
                    + QString::fromUtf8(pa_strerror(pa_context_errno(context)));
            pa_threaded_mainloop_unlock(loop);
            return false;
        };
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return fail("connect");
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return fail("connect");
            pa_threaded_mainloop_wait(loop);
        }
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(kRate), 1};
        stream = pa_stream_new(context, "bursts", &spec, nullptr);
        pa_stream_set_state_callback(stream, &Stream::onState, this);
        pa_stream_set_write_callback(stream, &Stream::onWrite, this);
        // About 40 ms are buffered, asked for in pieces of at least 10 ms; the value -1 leaves a
        // field to the server. A burst has to be queued further ahead than this buffer, or its
        // instant has already been filled with silence.
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(pa_usec_to_bytes(40 * PA_USEC_PER_MSEC, &spec));
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
        attr.fragsize = std::uint32_t(-1);
        // The timing flags keep the latency up to date and interpolated between updates, so
        // onWrite can ask for it without waiting for the server. DONT_MOVE keeps the stream on the
        // sink under test.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                             | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_playback(stream, sink.constData(), &attr, flags, nullptr, nullptr) < 0)
            return fail("play");
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                return fail("play");
            pa_threaded_mainloop_wait(loop);
        }
        pa_threaded_mainloop_unlock(loop);
        return true;
    }

    // The callbacks are removed under the lock before disconnecting, so none runs on an object
    // being destroyed. The lock must be released before the loop is stopped, since stopping waits
    // for the loop's thread, which may need it. The references go once that thread has ended, and
    // the loop goes last.
    ~Stream()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
        }
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        if (stream)
            pa_stream_unref(stream);
        pa_context_unref(context);
        pa_threaded_mainloop_free(loop);
    }
};

BurstPlayer::BurstPlayer(const QString& sinkName)
    : m_stream(std::make_unique<Stream>())
{
    m_stream->sink = sinkName.toUtf8();
}

BurstPlayer::~BurstPlayer() = default;

bool BurstPlayer::start(QString* error)
{
    return m_stream->open(error);
}

// Needs a successful start() first, because the lock belongs to the loop made there.
void BurstPlayer::burstAt(std::int64_t atNs, double frequency, double seconds, float amplitude)
{
    pa_threaded_mainloop_lock(m_stream->loop);
    m_stream->pending.push_back({atNs, frequency, std::int64_t(seconds * kRate), amplitude});
    pa_threaded_mainloop_unlock(m_stream->loop);
}

std::vector<std::int64_t> BurstPlayer::placedNs() const
{
    pa_threaded_mainloop_lock(m_stream->loop);
    std::vector<std::int64_t> placed = m_stream->placed;
    pa_threaded_mainloop_unlock(m_stream->loop);
    return placed;
}

// ---------------------------------------------------------------- PacedMicrophone

struct PacedMicrophone::Feeder {
    // The pace at which frames are fed, which may differ from the rate the server is told. With a
    // ratio of 1.001 the microphone's clock runs 0.1 % fast, as a real device's may.
    double framesPerSecond = kRate;
    QTemporaryDir folder;
    QString module;
    int fd = -1;
    std::thread thread;
    std::atomic<bool> running{false};

    struct Burst {
        std::int64_t atNs;
        double frequency;
        std::int64_t frames;
        float amplitude;
    };
    mutable std::mutex mutex; // guards pending and placed
    std::deque<Burst> pending;
    std::vector<std::int64_t> placed;

    // Thread only.
    std::int64_t startNs = 0;
    std::int64_t due = 0; // frames due so far (written or dropped)
    std::int64_t burstFrom = -1;
    Burst current{};
    std::minstd_rand random{17};
    std::uniform_real_distribution<float> noise{-1.0f, 1.0f};

    // Computed from the start for each frame, so rounding does not add up over a long run.
    std::int64_t frameNs(std::int64_t frame) const
    {
        return startNs + std::int64_t(std::llround(double(frame) * 1e9 / framesPerSecond));
    }

    // Plays the part of a device clock: every 2 ms or so it works out how many frames should exist
    // by now and makes those still due. At 48000 frames a second, 2 ms is 96 frames. A late wake
    // simply gives a longer block, so the pace holds.
    void run()
    {
        startNs = monotonicNowNs();
        std::vector<float> block;
        while (running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::int64_t now = monotonicNowNs();
            const std::int64_t until = std::int64_t(double(now - startNs) * framesPerSecond / 1e9);
            block.assign(std::size_t(std::max<std::int64_t>(0, until - due)), 0.0f);
            {
                std::lock_guard lock(mutex);
                for (std::size_t i = 0; i < block.size(); ++i) {
                    const std::int64_t frame = due + std::int64_t(i);
                    // Starts at the first frame whose time is not before the instant asked, so
                    // normally less than one frame late. The queue must be in order of time here
                    // too.
                    if (burstFrom < 0 && !pending.empty() && frameNs(frame) >= pending.front().atNs) {
                        current = pending.front();
                        pending.pop_front();
                        burstFrom = frame;
                        placed.push_back(frameNs(frame));
                    }
                    if (burstFrom < 0)
                        continue;
                    const std::int64_t k = frame - burstFrom;
                    if (k >= current.frames) {
                        burstFrom = -1;
                        continue;
                    }
                    block[i] = current.amplitude
                               * (current.frequency > 0
                                      ? float(std::sin(2 * M_PI * current.frequency * double(k) / framesPerSecond))
                                      : noise(random));
                }
            }
            // Moves on whether or not the pipe takes the block, so lost sound does not shift the
            // frames after it on the feeder's own timeline.
            due = until;
            // What the pipe has no room for is lost, as time passes for a device.
            if (!block.empty())
                (void)::write(fd, block.data(), block.size() * sizeof(float));
        }
    }
};

PacedMicrophone::PacedMicrophone(const QString& sourceName, double rateRatio)
    : m_sourceName(sourceName)
    , m_feeder(std::make_unique<Feeder>())
{
    m_feeder->framesPerSecond = kRate * rateRatio;
}

// The thread is joined before the pipe is closed, since it writes to it. The exchange is true only
// if start() got as far as the thread, so a failed start is cleaned up here as well.
PacedMicrophone::~PacedMicrophone()
{
    if (m_feeder->running.exchange(false))
        m_feeder->thread.join();
    if (m_feeder->fd >= 0)
        ::close(m_feeder->fd);
    if (!m_feeder->module.isEmpty())
        mediaprobe::run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_feeder->module});
}

bool PacedMicrophone::start(QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_feeder->folder.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString fifo = QDir(m_feeder->folder.path()).filePath(QStringLiteral("microphone.fifo"));
    // The module is loaded before the pipe is opened, because it provides the reading end. pactl
    // prints the module's index, which the destructor needs to unload it.
    m_feeder->module = QString::fromUtf8(
        mediaprobe::run(QStringLiteral("pactl"),
                        {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                         QStringLiteral("source_name=") + m_sourceName, QStringLiteral("file=") + fifo,
                         QStringLiteral("format=float32le"), QStringLiteral("rate=%1").arg(kRate),
                         QStringLiteral("channels=1"),
                         QStringLiteral("source_properties=device.description=") + m_sourceName})
            .trimmed());
    if (m_feeder->module.isEmpty())
        return fail(QStringLiteral("module-pipe-source did not load"));
    // The server holds the pipe open for reading: this never blocks.
    m_feeder->fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Without a reader, a non-blocking open for writing fails instead of hanging.
    if (m_feeder->fd < 0)
        return fail(QStringLiteral("the pipe %1 does not open").arg(fifo));
    m_feeder->running.store(true);
    m_feeder->thread = std::thread([feeder = m_feeder.get()] { feeder->run(); });
    return true;
}

void PacedMicrophone::burstAt(std::int64_t atNs, double frequency, double seconds, float amplitude)
{
    // The length is counted at the feeder's own pace, so the burst lasts the seconds asked on the
    // real clock.
    std::lock_guard lock(m_feeder->mutex);
    m_feeder->pending.push_back({atNs, frequency, std::int64_t(seconds * m_feeder->framesPerSecond), amplitude});
}

std::vector<std::int64_t> PacedMicrophone::placedNs() const
{
    std::lock_guard lock(m_feeder->mutex);
    return m_feeder->placed;
}

// Records from the source and divides the frames received by the time they took. The first second
// is left out, so buffers filling at the start do not count. It returns 0 if parec does not start
// or ends before measuring begins.
double deliveredFramesPerSecond(const QString& sourceName, double seconds)
{
    constexpr int kRate = PacedMicrophone::kRate;
    QProcess parec;
    parec.start(QStringLiteral("parec"), {QStringLiteral("--device=") + sourceName, QStringLiteral("--raw"),
                                          QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"),
                                          QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--latency-msec=20")});
    if (!parec.waitForStarted(5000))
        return 0.0;
    qint64 bytes = 0;
    std::int64_t fromNs = 0;
    qint64 fromBytes = 0;
    const std::int64_t settleNs = monotonicNowNs() + 1'000'000'000;
    const std::int64_t endNs = settleNs + std::int64_t(seconds * 1e9);
    while (monotonicNowNs() < endNs && parec.state() == QProcess::Running) {
        parec.waitForReadyRead(50);
        bytes += parec.readAllStandardOutput().size();
        if (fromNs == 0 && monotonicNowNs() >= settleNs) {
            fromNs = monotonicNowNs();
            fromBytes = bytes;
        }
    }
    const std::int64_t toNs = monotonicNowNs();
    parec.kill();
    parec.waitForFinished(2000);
    if (fromNs == 0 || toNs <= fromNs)
        return 0.0;
    // Four bytes make a frame of the one channel: 1,920,000 bytes in 10 s are 48000 frames a
    // second.
    return double(bytes - fromBytes) / sizeof(float) / (double(toNs - fromNs) / 1e9);
}

// ---------------------------------------------------------------- Flasher

Flasher::Flasher(const QRect& rect)
    : m_window(std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                                      | Qt::WindowStaysOnTopHint))
{
    m_window->setAutoFillBackground(true);
    m_window->setGeometry(rect);
    // Dark before it is first shown, because flashesIn needs a dark frame ahead of each flash.
    setLit(false);
    m_window->show();
    QGuiApplication::sync();
}

Flasher::~Flasher() = default;

void Flasher::setLit(bool lit)
{
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, lit ? QColor(Qt::white) : QColor(Qt::black));
    m_window->setPalette(palette);
    // Painted at once and pushed to the window system before returning, not left for the event
    // loop, so the times taken around this call enclose the change.
    m_window->repaint();
    QGuiApplication::sync();
}

std::vector<std::int64_t> flashAndBurst(Flasher& flasher, BurstSink& player, int events, double tone,
                                        double burstSeconds)
{
    return flashAndBurst(flasher, std::vector<TonedSink>{{&player, tone}}, events, burstSeconds);
}

std::vector<std::int64_t> flashAndBurst(Flasher& flasher, const std::vector<TonedSink>& sinks, int events,
                                        double burstSeconds)
{
    std::vector<std::int64_t> flashNs;
    std::mt19937 random(std::random_device{}());
    // A random shift of up to 33 ms, about one frame at 30 a second. Events exactly a second apart
    // would all meet the frames at the same phase; scattered ones give fileStartNs different
    // bounds, whose overlap is narrower.
    std::uniform_int_distribution<std::int64_t> phase(0, 33'000'000);
    std::int64_t next = monotonicNowNs() + 1'500'000'000;
    for (int i = 0; i < events; ++i) {
        const std::int64_t at = next + phase(random);
        // The burst is queued 150 ms ahead, well beyond the 40 ms that BurstPlayer buffers.
        processEventsUntil(at - 150'000'000);
        for (const TonedSink& sink : sinks)
            sink.sink->burstAt(at, sink.tone, burstSeconds);
        processEventsUntil(at);
        const std::int64_t before = monotonicNowNs();
        flasher.setLit(true);
        // The middle of the call stands for the flash, so the error is at most half the time
        // setLit took.
        flashNs.push_back((before + monotonicNowNs()) / 2);
        processEventsUntil(at + 100'000'000);
        flasher.setLit(false);
        next += 1'000'000'000;
    }
    // Waits out the last second so that the final burst is played before the caller stops the
    // recording.
    processEventsUntil(next);
    return flashNs;
}

// ---------------------------------------------------------------- analysis

std::vector<FlashFrames> flashesIn(const QString& path, const QRect& crop, double framesPerSecond)
{
    // Each frame is shrunk to 8 by 8 grey pixels, so 64 bytes stand for one frame and their mean
    // is its brightness.
    QString filter = QStringLiteral("scale=8:8,format=gray");
    if (!crop.isNull())
        filter = QStringLiteral("crop=%1:%2:%3:%4,").arg(crop.width()).arg(crop.height()).arg(crop.x()).arg(crop.y()) + filter;
    std::vector<FlashFrames> flashes;
    const std::vector<double> times = mediaprobe::framePresentationTimes(path);
    const QByteArray pixels = mediaprobe::run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:v:0"), QStringLiteral("-vsync"), QStringLiteral("0"), QStringLiteral("-vf"),
         filter, QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")},
        300000);
    const std::size_t frames = std::size_t(pixels.size()) / 64;
    // Frames and times are paired by index, so if the counts differ no flash can be dated and none
    // is returned.
    if (frames != times.size())
        return flashes;
    bool wasBright = true; // a flash needs a dark frame before it
    for (std::size_t k = 0; k < frames; ++k) {
        int sum = 0;
        for (int i = 0; i < 64; ++i)
            sum += std::uint8_t(pixels[qsizetype(k * 64 + i)]);
        const bool bright = sum / 64 > 128;
        // The flash came after the last dark frame and no later than the first bright one. Where
        // unchanged frames were left out, the dark one may be long past, so the gap is limited to
        // one frame: at 30 a second, frames at 2.000 and 2.500 s give 2.467 to 2.500 s.
        if (bright && !wasBright && k > 0)
            flashes.push_back({std::max(times[k - 1], times[k] - 1.0 / framesPerSecond), times[k]});
        wasBright = bright;
    }
    return flashes;
}

std::vector<Burst> burstsIn(const QString& path, double frequency, double quietSeconds)
{
    std::vector<Burst> bursts;
    const mediaprobe::ProbeResult info = mediaprobe::probe(path);
    const auto audio = info.streamsOfType(QStringLiteral("audio"));
    if (audio.isEmpty())
        return bursts;
    const int rate = audio[0].sampleRate;
    const double start = audio[0].startTime;
    const mediaprobe::Samples samples = mediaprobe::decodeAudio(path, rate, 1);
    const int n = samples.frameCount();
    // A Hann-windowed tone detector over 6 ms, every 0.5 ms: for a tone that
    // starts at s its level crosses half when the window is centred on s.
    const int window = rate * 6 / 1000;
    // At 48000 frames a second the window is 288 frames and the step 24.
    const int step = std::max(1, rate / 2000);
    std::vector<double> hann(static_cast<std::size_t>(window));
    double weight = 0.0;
    for (int i = 0; i < window; ++i) {
        hann[std::size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / window);
        weight += hann[std::size_t(i)];
    }
    std::vector<double> levels;
    for (int at = 0; at + window <= n; at += step) {
        if (frequency <= 0) {
            // Noise: its power, whatever its phase.
            double power = 0.0;
            for (int i = 0; i < window; ++i) {
                const double v = samples.data[std::size_t(at + i)];
                power += v * v * hann[std::size_t(i)];
            }
            levels.push_back(std::sqrt(power / weight));
            continue;
        }
        double re = 0.0, im = 0.0;
        for (int i = 0; i < window; ++i) {
            const double v = samples.data[std::size_t(at + i)] * hann[std::size_t(i)];
            const double phase = 2 * M_PI * frequency * (at + i) / rate;
            re += v * std::cos(phase);
            im += v * std::sin(phase);
        }
        // Dividing by the window's weight turns the sum back into the tone's amplitude, and using
        // both sine and cosine makes it independent of phase.
        levels.push_back(2.0 * std::sqrt(re * re + im * im) / weight);
    }
    if (levels.empty())
        return bursts;
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // The level near the top stands for a burst at full strength, passing over the highest 0.1 %
    // so that a single click does not set it. The bursts must therefore fill more than that share
    // of the recording.
    const double level = sorted[sorted.size() * 999 / 1000];
    const double threshold = level / 2;
    const std::size_t quietSteps = std::size_t(quietSeconds * rate / step);
    std::size_t lastLoud = 0;
    bool anyLoud = false;
    const auto at = [&](std::size_t i) { return start + (double(i * std::size_t(step)) + window / 2.0) / rate; };
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // In a fully silent recording the threshold is 0, and this comparison then finds no burst.
        if (levels[i] <= threshold)
            continue;
        // A dip no longer than quietSeconds stays within the burst: 0.2 s at 48000 and a step of
        // 24 is 400 steps.
        if (!anyLoud || i - lastLoud > quietSteps)
            bursts.push_back({at(i), at(i)});
        bursts.back().end = at(i);
        anyLoud = true;
        lastLoud = i;
    }
    return bursts;
}

// Finds the clock instant at which the file's time is zero. Flashes are paired with events by
// order, so the file must hold them from the first event on; surplus ones on either side are
// ignored. Without a pair it returns 0.
std::int64_t fileStartNs(const std::vector<FlashFrames>& flashes, const std::vector<std::int64_t>& flashNs)
{
    // Each flash says: start + before < shown <= start + first.
    struct Bound {
        std::int64_t low;
        std::int64_t high;
    };
    std::vector<Bound> bounds;
    for (std::size_t j = 0; j < flashes.size() && j < flashNs.size(); ++j)
        bounds.push_back({flashNs[j] - std::int64_t(std::llround(flashes[j].first * 1e9)),
                          flashNs[j] - std::int64_t(std::llround(flashes[j].before * 1e9))});
    if (bounds.empty())
        return 0;
    // The stretch of start values most bounds contain (a flash the
    // compositor showed late disagrees), and its middle.
    std::vector<std::int64_t> edges;
    for (const Bound& b : bounds) {
        edges.push_back(b.low);
        edges.push_back(b.high);
    }
    std::sort(edges.begin(), edges.end());
    int best = -1;
    std::int64_t bestLow = 0, bestHigh = 0;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        // Between two neighbouring edges the set of bounds containing a value does not change, so
        // testing the middle is enough. With bounds 100 to 133, 110 to 143 and 90 to 123 ms, the
        // stretch from 110 to 123 lies in all three and the result is 116.5 ms.
        const std::int64_t mid = (edges[e] + edges[e + 1]) / 2;
        int count = 0;
        for (const Bound& b : bounds)
            count += (mid >= b.low && mid < b.high) ? 1 : 0;
        if (count > best) {
            best = count;
            bestLow = edges[e];
            bestHigh = edges[e + 1];
        } else if (count == best && edges[e] == bestHigh) {
            // Joins an adjoining stretch with the same count. Two bounds with an equal low first
            // give a stretch of no width, which this widens to its real end.
            bestHigh = edges[e + 1];
        }
    }
    return (bestLow + bestHigh) / 2;
}

} // namespace avsync
