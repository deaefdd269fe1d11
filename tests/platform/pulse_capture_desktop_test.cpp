// The sound-server record stream against the test desktop's sound server,
// whose default source "Mic" plays a 1000 Hz sine.

#include "platform/DispatchQueue.h"
#include "platform/media/AudioLevelMeter.h"
#include "platform/pulse/PulseAudioCaptureSource.h"
#include "platform/support/PrivatePulseServer.h"

#include "support/DesktopLock.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

using namespace platform;

namespace {

std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// What the server itself says of a source: {rate, channels}, zero when absent.
AudioStreamDescription serverFormatOf(const QString& source)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    if (!pactl.waitForFinished(10000))
        return {};
    const QStringList lines = QString::fromUtf8(pactl.readAllStandardOutput()).split(QLatin1Char('\n'));
    static const QRegularExpression spec(QStringLiteral("(\\d+)ch\\s+(\\d+)Hz"));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2 || fields.at(1) != source)
            continue;
        const auto m = spec.match(line);
        if (m.hasMatch())
            return {m.captured(2).toDouble(), m.captured(1).toInt()};
    }
    return {};
}

// The share of the signal's power at one frequency (1 for a pure tone at
// exactly that frequency), over 20 ms pieces (50 Hz wide): the source keeps its sound on the monotonic clock by inserting or
// dropping a frame now and then (a few parts in a thousand), which moves a
// tone by a hertz or two; the pieces see it where it is.
double goertzelShare(const std::vector<float>& x, double rate, double frequency)
{
    const std::size_t piece = std::size_t(rate / 50);
    const double w = 2.0 * M_PI * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double atFrequency = 0.0, energy = 0.0;
    for (std::size_t begin = 0; begin + piece <= x.size(); begin += piece) {
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = begin; i < begin + piece; ++i) {
            const double s0 = x[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
            energy += double(x[i]) * x[i];
        }
        atFrequency += 2.0 * (s1 * s1 + s2 * s2 - coeff * s1 * s2) / double(piece);
    }
    return energy > 0.0 ? atFrequency / energy : 0.0;
}

// Collects what a source delivers.
struct Collector {
    std::mutex mutex; // guards buffers and frames
    std::condition_variable grew;
    std::vector<SampleBuffer> buffers;
    long long frames = 0;

    SampleBufferHandler handler()
    {
        return [this](const SampleBuffer& b) {
            std::lock_guard lock(mutex);
            buffers.push_back(b);
            frames += b.audioChunk() ? b.audioChunk()->frameCount : 0;
            grew.notify_all();
        };
    }
    // Bounded: false when the frames did not come within 10 s.
    bool waitForFrames(long long wanted)
    {
        std::unique_lock lock(mutex);
        return grew.wait_for(lock, std::chrono::seconds(10), [&] { return frames >= wanted; });
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return buffers.size();
    }
};

} // namespace

TEST(PulseAudioCaptureSource, RecordsTheSineMicContiguouslyOnTheMonotonicClock)
{
    // The tone's purity and level: no other test may mute "Mic" or change its
    // volume meanwhile.
    testenv::DesktopLock lock(QStringLiteral("sound"));
    const AudioStreamDescription expected = serverFormatOf(QStringLiteral("Mic"));
    ASSERT_GT(expected.sampleRate, 0.0) << "the test desktop has no source \"Mic\"";

    SerialQueue queue(QStringLiteral("test.audio.queue"));
    Collector collector;
    PulseAudioCaptureSource source(QStringLiteral("Mic"));
    const std::int64_t beforeStart = monotonicNs();
    Error error;
    ASSERT_TRUE(source.start(queue, collector.handler(), &error)) << error.localizedDescription().toStdString();
    EXPECT_TRUE(source.isRunning());
    EXPECT_EQ(source.format(), expected);

    ASSERT_TRUE(collector.waitForFrames(static_cast<long long>(expected.sampleRate)));
    const std::vector<float> levels = source.levelMeter().takeAveragePowerLevels();
    source.stop();
    const std::int64_t afterStop = monotonicNs();
    EXPECT_FALSE(source.isRunning());
    queue.sync([] {});

    std::vector<SampleBuffer> buffers;
    {
        std::lock_guard lock(collector.mutex);
        buffers = collector.buffers;
    }
    // The test sine source posts blocks of its own length, whatever fragment size
    // the stream asks for, so only a few buffers are certain.
    ASSERT_GE(buffers.size(), 3u);

    // Rate, channels; contiguous times; the clock screen frames use.
    std::vector<float> channel0;
    double sumOfSquares = 0.0;
    long long sampleCount = 0;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const SampleBuffer& b = buffers[i];
        ASSERT_EQ(b.type(), MediaType::Audio);
        const auto& chunk = b.audioChunk();
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->format, expected);
        ASSERT_EQ(chunk->samples.size(), std::size_t(chunk->frameCount) * std::size_t(expected.channelsPerFrame));
        ASSERT_TRUE(b.presentationTimeStamp().isValid());
        EXPECT_EQ(b.presentationTimeStamp().timescale, 1000000000);
        if (i > 0) {
            const auto& previous = buffers[i - 1];
            const std::int64_t step = b.presentationTimeStamp().value - previous.presentationTimeStamp().value;
            const double exact = previous.audioChunk()->frameCount * 1e9 / expected.sampleRate;
            EXPECT_NEAR(double(step), exact, 2.0) << "buffer " << i;
        }
        for (int f = 0; f < chunk->frameCount; ++f)
            channel0.push_back(chunk->samples[std::size_t(f) * expected.channelsPerFrame]);
        for (float v : chunk->samples)
            sumOfSquares += double(v) * v;
        sampleCount += static_cast<long long>(chunk->samples.size());
    }
    const std::int64_t firstPts = buffers.front().presentationTimeStamp().value;
    const std::int64_t lastEnd = buffers.back().presentationTimeStamp().value
        + std::int64_t(buffers.back().audioChunk()->frameCount * 1e9 / expected.sampleRate);
    EXPECT_GT(firstPts, beforeStart - 500'000'000); // at most the server's buffering before the start
    EXPECT_LE(lastEnd, afterStop + 50'000'000);

    // Level meter: each channel reads the signal's power (a sine well above silence).
    ASSERT_EQ(levels.size(), std::size_t(expected.channelsPerFrame));
    const double powerDb = 10.0 * std::log10(sumOfSquares / double(sampleCount));
    for (float db : levels) {
        EXPECT_NEAR(db, powerDb, 1.0);
        EXPECT_GT(db, -20.0f);
        EXPECT_LT(db, 0.0f);
    }

    // The tone itself.
    EXPECT_GT(goertzelShare(channel0, expected.sampleRate, 1000.0), 0.9);
    EXPECT_LT(goertzelShare(channel0, expected.sampleRate, 1500.0), 0.01);
}

TEST(PulseAudioCaptureSource, DefaultSourceIsUsedWithoutAName)
{
    // Other tests make another source the default for a while.
    testenv::DesktopLock lock(QStringLiteral("sound"), testenv::DesktopLock::Mode::Shared);
    SerialQueue queue(QStringLiteral("test.audio.queue"));
    Collector collector;
    PulseAudioCaptureSource source;
    Error error;
    ASSERT_TRUE(source.start(queue, collector.handler(), &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(source.format(), serverFormatOf(QStringLiteral("Mic")));
    EXPECT_TRUE(collector.waitForFrames(1000));
    // Buffers already queued still reach the collector: it must outlive them.
    source.stop();
    queue.sync([] {});
}

TEST(PulseAudioCaptureSource, NothingIsQueuedAfterStopReturns)
{
    SerialQueue queue(QStringLiteral("test.audio.queue"));
    Collector collector;
    PulseAudioCaptureSource source(QStringLiteral("Mic"));
    ASSERT_TRUE(source.start(queue, collector.handler()));
    ASSERT_TRUE(collector.waitForFrames(2000));
    source.stop();
    queue.sync([] {});
    const std::size_t atStop = collector.count();
    long long framesAtStop = 0;
    {
        std::lock_guard lock(collector.mutex);
        framesAtStop = collector.frames;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    queue.sync([] {});
    EXPECT_EQ(collector.count(), atStop);

    // And the source starts again after a stop.
    ASSERT_TRUE(source.start(queue, collector.handler()));
    EXPECT_TRUE(collector.waitForFrames(framesAtStop + 2000));
}

TEST(PulseAudioCaptureSource, StartFailsQuicklyWithAnError)
{
    struct Case {
        const char* what;
        QString source;
        QByteArray server; // empty: the test desktop's
    };
    const Case cases[] = {
        {"a source that does not exist", QStringLiteral("No_Such_Source"), {}},
        {"no sound server", QStringLiteral("Mic"), QByteArrayLiteral("unix:/nonexistent/reelwright/native")},
    };
    const QByteArray original = qgetenv("PULSE_SERVER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.server.isEmpty())
            qputenv("PULSE_SERVER", c.server);
        SerialQueue queue(QStringLiteral("test.audio.queue"));
        int delivered = 0;
        PulseAudioCaptureSource source(c.source);
        Error error;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(source.start(queue, [&](const SampleBuffer&) { ++delivered; }, &error));
        EXPECT_LT(clock.elapsed(), 5500);
        EXPECT_FALSE(source.isRunning());
        EXPECT_EQ(error.domain, QStringLiteral("PulseAudioErrorDomain"));
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        if (c.server.isEmpty())
            EXPECT_TRUE(error.localizedDescription().contains(c.source));
        queue.sync([] {});
        EXPECT_EQ(delivered, 0);
        if (original.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", original);
    }
}

TEST(PulseAudioCaptureSource, AsksForShortFragments)
{
    // A sink's monitor follows the latency the stream asks for (the sine
    // source does not), so its reads come about every 20 ms.
    SerialQueue queue(QStringLiteral("test.audio.queue"));
    Collector collector;
    PulseAudioCaptureSource source(QStringLiteral("Speakers.monitor"));
    Error error;
    ASSERT_TRUE(source.start(queue, collector.handler(), &error)) << error.localizedDescription().toStdString();
    const double rate = source.format().sampleRate;
    ASSERT_TRUE(collector.waitForFrames(static_cast<long long>(rate / 2)));
    source.stop();
    queue.sync([] {});
    std::vector<int> sizes;
    for (const SampleBuffer& b : collector.buffers)
        sizes.push_back(b.audioChunk()->frameCount);
    std::sort(sizes.begin(), sizes.end());
    const double medianMs = sizes[sizes.size() / 2] * 1000.0 / rate;
    EXPECT_LE(medianMs, 50.0);
    EXPECT_GE(medianMs, 5.0);
}

// A sound server that restarts while a source records: the stream is opened
// again on its own, the time without it is silence of its length, the times
// stay contiguous, and what plays after the restart is recorded.
TEST(PulseAudioCaptureSource, AServerRestartIsBridgedWithSilenceAndRecordingGoesOn)
{
    testenv::PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    qputenv("PULSE_SERVER", server.address().toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server.address());
    // A tone into the server's only sink, for as long as the server lives.
    const auto playTone = [&](QProcess& player) {
        player.setProcessEnvironment(env);
        player.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                            QStringLiteral("ffmpeg -v error -f lavfi -i sine=frequency=1000:sample_rate=48000 "
                                                           "-af volume=4 -f s16le -ac 1 - | pacat --raw --rate=48000 "
                                                           "--channels=1 --format=s16le -d Private")});
        player.waitForStarted(5000);
    };
    QProcess before;
    playTone(before);

    SerialQueue queue(QStringLiteral("test.audio.queue"));
    Collector collector;
    PulseAudioCaptureSource source(QStringLiteral("Private.monitor"));
    Error error;
    ASSERT_TRUE(source.start(queue, collector.handler(), &error)) << error.localizedDescription().toStdString();
    const double rate = source.format().sampleRate;
    const int channels = source.format().channelsPerFrame;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.stop();
    before.kill();
    before.waitForFinished(3000);
    const std::int64_t downNs = monotonicNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(server.start());
    const std::int64_t upNs = monotonicNs();
    QProcess after;
    playTone(after);
    // Back within a retry or two, then two seconds more.
    QElapsedTimer waited;
    waited.start();
    while (!source.isRunning() && waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(source.isRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const std::int64_t stopNs = monotonicNs();
    source.stop();
    after.kill();
    after.waitForFinished(3000);
    queue.sync([] {});
    qunsetenv("PULSE_SERVER");

    std::vector<SampleBuffer> buffers;
    {
        std::lock_guard lock(collector.mutex);
        buffers = collector.buffers;
    }
    ASSERT_GE(buffers.size(), 10u);
    std::vector<float> mono;
    std::int64_t quietFrames = 0;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const auto& chunk = buffers[i].audioChunk();
        if (i > 0) {
            const auto& previous = buffers[i - 1];
            const double exact = previous.audioChunk()->frameCount * 1e9 / rate;
            EXPECT_NEAR(double(buffers[i].presentationTimeStamp().value - previous.presentationTimeStamp().value),
                        exact, 2.0)
                << "buffer " << i;
        }
        for (int f = 0; f < chunk->frameCount; ++f) {
            const float v = chunk->samples[std::size_t(f) * std::size_t(channels)];
            mono.push_back(v);
            quietFrames += v == 0.0f ? 1 : 0;
        }
    }
    // The sound covers the whole time, the outage as silence.
    const double deliveredSeconds = double(mono.size()) / rate;
    const double spanSeconds = double(stopNs - buffers.front().presentationTimeStamp().value) / 1e9;
    EXPECT_NEAR(deliveredSeconds, spanSeconds, 0.15);
    EXPECT_GT(double(quietFrames) / rate, double(upNs - downNs) / 1e9 - 0.1);
    // The tone is there before and after the restart.
    const std::size_t second = std::size_t(rate);
    EXPECT_GT(goertzelShare(std::vector<float>(mono.begin() + second / 4, mono.begin() + second), rate, 1000.0), 0.8);
    EXPECT_GT(goertzelShare(std::vector<float>(mono.end() - second, mono.end()), rate, 1000.0), 0.8);
}
