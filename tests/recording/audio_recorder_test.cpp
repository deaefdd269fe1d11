// The microphone recorder and its file writer without a sound server: a
// recorder without an input device still writes its file, and the writer is
// fed synthetic buffers.

#include "platform/media/AudioFileWriter.h"
#include "recording/ZTAudioRecorder.h"

#include "support/MediaProbe.h"
#include "support/SyntheticMedia.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <future>
#include <mutex>
#include <thread>

namespace {

class FinishWaiter : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap&) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(QStringLiteral("status %1").arg(status));
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString& path) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(QStringLiteral("finish ") + path);
        m_finished.notify_all();
    }
    // Bounded: false when no finish came within 10 s.
    bool waitForFinish()
    {
        std::unique_lock lock(m_mutex);
        return m_finished.wait_for(lock, std::chrono::seconds(10), [&] {
            return !m_events.isEmpty() && m_events.last().startsWith(QStringLiteral("finish"));
        });
    }
    QStringList events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex; // guards m_events
    std::condition_variable m_finished;
    QStringList m_events;
};

QString homeFile(const QString& name)
{
    return QDir(testenv::home()).filePath(name);
}

} // namespace

TEST(ZTAudioRecorder, SettingsCarryTheBitRateOrTheQuality)
{
    struct Case {
        qint32 bitRate;
        bool hasBitRate;
        bool hasQuality;
    };
    for (const Case& c : {Case{128000, true, false}, Case{0, false, true}}) {
        SCOPED_TRACE(c.bitRate);
        FinishWaiter waiter;
        ZTAudioRecorder recorder;
        recorder.setDelegate(&waiter);
        recorder.setAudioBitRate(c.bitRate);
        const QString path = homeFile(QStringLiteral("settings-%1.m4a").arg(c.bitRate));
        ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(path)));
        const QVariantMap s = recorder.audioSettings();
        EXPECT_EQ(s.value(AVFormatIDKey).toLongLong(), 0x61616320);
        EXPECT_EQ(s.value(AVSampleRateKey).toFloat(), 44100.0f);
        EXPECT_EQ(s.value(AVNumberOfChannelsKey).toInt(), 2);
        EXPECT_EQ(s.contains(AVEncoderBitRateKey), c.hasBitRate);
        EXPECT_EQ(s.contains(AVEncoderAudioQualityKey), c.hasQuality);
        if (c.hasBitRate)
            EXPECT_EQ(s.value(AVEncoderBitRateKey).toInt(), 128000);
        if (c.hasQuality)
            EXPECT_EQ(s.value(AVEncoderAudioQualityKey).toLongLong(), 96);
        recorder.stopRecording();
        ASSERT_TRUE(waiter.waitForFinish());
    }
}

TEST(ZTAudioRecorder, StopWhilePausedFinishes)
{
    const QString path = homeFile(QStringLiteral("Screen Capture 3.m4a"));
    FinishWaiter waiter;
    ZTAudioRecorder recorder;
    recorder.setDelegate(&waiter);
    ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(path)));
    recorder.pauseRecording();
    EXPECT_TRUE(recorder.isPaused());
    recorder.stopRecording();
    ASSERT_TRUE(waiter.waitForFinish());
    EXPECT_EQ(waiter.events(), (QStringList{QStringLiteral("status 2"), QStringLiteral("status 4"),
                                            QStringLiteral("finish ") + path}));
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_EQ(probe.formatTags.value(QStringLiteral("major_brand")).toString(), QStringLiteral("M4A "));
}

TEST(ZTAudioRecorder, StopBeforeStartReportsTheFinishWithAnError)
{
    FinishWaiter waiter;
    ZTAudioRecorder recorder;
    recorder.setDelegate(&waiter);
    recorder.stopRecording();
    ASSERT_TRUE(waiter.waitForFinish());
    EXPECT_EQ(waiter.events(), (QStringList{QStringLiteral("status 4"), QStringLiteral("finish ")}));
    ASSERT_TRUE(recorder.lastError().has_value());
    EXPECT_FALSE(recorder.lastError()->localizedDescription().isEmpty());
    EXPECT_FALSE(recorder.isRecording());
}

// Released inside its own finish report, the recorder's queue ends on its
// own thread: nothing is left for the thread pool (which is gone once the
// program exits, and here is busy), so no thread of it outlives the recorder.
TEST(ZTAudioRecorder, ReleasedInsideItsFinishItsQueueEndsWithoutThePool)
{
    const auto queueThreads = [] {
        int count = 0;
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("AudioRecord.que"))
                ++count;
        }
        return count;
    };
    ASSERT_EQ(queueThreads(), 0);

    // Every pool thread waits until the end of the test.
    std::promise<void> poolReleased;
    std::shared_future<void> poolWait = poolReleased.get_future().share();
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([poolWait] { poolWait.wait(); });

    class Releaser : public AVRecorderDelegate {
    public:
        std::unique_ptr<ZTAudioRecorder> recorder;
        std::promise<void> finished;
        void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString&) override
        {
            recorder.reset();
            finished.set_value();
        }
    } releaser;
    releaser.recorder = std::make_unique<ZTAudioRecorder>();
    releaser.recorder->setDelegate(&releaser);
    ASSERT_TRUE(releaser.recorder->startRecording(QUrl::fromLocalFile(homeFile(QStringLiteral("released.m4a")))));
    releaser.recorder->stopRecording();
    ASSERT_EQ(releaser.finished.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    bool ended = false;
    for (int i = 0; i < 250 && !ended; ++i) {
        ended = queueThreads() == 0;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    poolReleased.set_value();
    pool->waitForDone();
    EXPECT_TRUE(ended) << "the recorder's queue thread is still there";
}

TEST(ZTAudioRecorder, ChoosingDevices)
{
    ZTAudioRecorder recorder;
    EXPECT_FALSE(recorder.currentAudioDevice().has_value());
    const platform::AudioCaptureDevice mic{QStringLiteral("alsa_input.usb"), QStringLiteral("USB Mic")};
    recorder.setAudioDevice(mic);
    // The same localized name leaves the current input as it is.
    recorder.setAudioDevice(platform::AudioCaptureDevice{QStringLiteral("other.name"), QStringLiteral("USB Mic")});
    EXPECT_EQ(recorder.currentAudioDevice(), mic);
    recorder.setAudioDevice(std::nullopt);
    EXPECT_FALSE(recorder.currentAudioDevice().has_value());

    recorder.setAudioDevice(mic);
    recorder.setInputAudioDevices(QList<platform::AudioCaptureDevice>{});
    EXPECT_EQ(recorder.currentAudioDevice(), mic); // an empty list changes nothing
    const QList<platform::AudioCaptureDevice> inputs{{QStringLiteral("a"), QStringLiteral("A")}};
    recorder.setInputAudioDevices(inputs);
    EXPECT_FALSE(recorder.currentAudioDevice().has_value());
    EXPECT_EQ(recorder.inputAudioDevices(), inputs);
}

TEST(AudioFileWriter, ResamplesPausesAndFillsLostInput)
{
    // 48 kHz mono in, 44.1 kHz stereo out: 1 s, a pause dropping 0.5 s, 1 s
    // with 0.2 s of input lost in the middle (filled with silence).
    const QString path = homeFile(QStringLiteral("writer.m4a"));
    platform::AudioFileWriter writer;
    platform::Error error;
    ASSERT_TRUE(writer.open(path, {44100, 2, 128000}, &error)) << error.localizedDescription().toStdString();
    const int chunk = 960; // 20 ms
    std::int64_t frame = 0;
    auto feed = [&](int chunks, bool write = true) {
        for (int i = 0; i < chunks; ++i, frame += chunk) {
            auto samples = synthetic::sineChunk(48000, 1, chunk, 1000.0, frame);
            const auto pts = platform::MediaTime::fromNanoseconds(frame * 1'000'000'000 / 48000);
            if (write)
                ASSERT_TRUE(writer.append(synthetic::audioBuffer(samples, pts), &error));
        }
    };
    feed(50);
    writer.pause();
    feed(25);
    writer.resume();
    feed(20);
    feed(10, false); // lost
    feed(30);
    ASSERT_TRUE(writer.finish(&error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(writer.isOpen());

    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_EQ(probe.formatTags.value(QStringLiteral("major_brand")).toString(), QStringLiteral("M4A "));
    ASSERT_EQ(probe.streams.size(), 1);
    EXPECT_EQ(probe.streams.front().codecName, QStringLiteral("aac"));
    EXPECT_EQ(probe.streams.front().sampleRate, 44100);
    EXPECT_EQ(probe.streams.front().channels, 2);
    EXPECT_NEAR(probe.duration, 2.2, 0.05);
    EXPECT_NEAR(writer.recordedDuration().seconds(), 2.2, 0.05);
    EXPECT_EQ(writer.recordedFileSize(), QFileInfo(path).size());

    const mediaprobe::Samples decoded = mediaprobe::decodeAudio(path, 44100, 2);
    ASSERT_GT(decoded.frameCount(), 44100);
    EXPECT_GT(mediaprobe::toneAmplitude(decoded.data, 2, 1, 44100, 1000.0), 0.25);
}

TEST(AudioFileWriter, FailuresComeWithAnError)
{
    platform::AudioFileWriter writer;
    platform::Error error;
    EXPECT_FALSE(writer.append(platform::SampleBuffer(), &error));
    EXPECT_FALSE(writer.finish(&error));

    // A path through a plain file cannot be created.
    const QString blocker = homeFile(QStringLiteral("plain"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    error = {};
    EXPECT_FALSE(writer.open(blocker + QStringLiteral("/x.m4a"), {}, &error));
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("x.m4a")));

    // A full disk (a file size limit stands in for it): the header or a
    // later write fails, and the file is not reported complete.
    testfiles::FileSizeLimit limit(0);
    ASSERT_TRUE(limit.applied());
    error = {};
    if (writer.open(QDir(testenv::home()).filePath(QStringLiteral("full.m4a")), {}, &error)) {
        bool failed = false;
        for (int i = 0; i < 500 && !failed; ++i) {
            auto samples = synthetic::sineChunk(44100, 2, 4410, 440.0, std::int64_t(i) * 4410);
            const auto pts = platform::MediaTime::make(std::int64_t(i) * 4410, 44100);
            failed = !writer.append(synthetic::audioBuffer(samples, pts), &error);
        }
        error = {};
        EXPECT_FALSE(writer.finish(&error));
    }
    limit.lift();
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(error.code, -EFBIG);
}

namespace {

std::int64_t monotonicNowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// 20 ms runs at 48 kHz stereo from `fromNs` to `toNs`: a 1000 Hz sine from
// `soundFromNs` on, silence before it.
void feedRuns(const SoundFeed& feed, std::int64_t fromNs, std::int64_t toNs, std::int64_t soundFromNs)
{
    std::int64_t frame = 0;
    for (std::int64_t at = fromNs; at < toNs; at += 20'000'000, frame += 960) {
        auto chunk = synthetic::sineChunk(48000, 2, 960, 1000.0, frame, at >= soundFromNs ? 0.5f : 0.0f);
        feed.take(platform::SampleBuffer::audio(chunk, platform::MediaTime::fromNanoseconds(at)));
    }
}

} // namespace

// Fed instead of a device, the track is what it is handed, on the buffers'
// clock; its stop waits for sound still to be handed over, up to the stop's
// instant, and completes the file once the feed ends.
TEST(ZTAudioRecorder, AFedTrackHoldsWhatItIsFedAndEndsWithTheFeed)
{
    const QString path = homeFile(QStringLiteral("fed.m4a"));
    FinishWaiter waiter;
    ZTAudioRecorder recorder;
    recorder.setDelegate(&waiter);
    recorder.setFedInstead(true);
    // Devices given meanwhile are not opened (none exists here anyway).
    recorder.setAudioDevice(platform::AudioCaptureDevice{QStringLiteral("nowhere"), QStringLiteral("Nowhere")});
    EXPECT_FALSE(recorder.feed()); // nothing runs yet
    const std::int64_t startNs = monotonicNowNs();
    ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(path)));
    const SoundFeed feed = recorder.feed();
    ASSERT_TRUE(feed);
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    recorder.stopRecording();
    const std::int64_t stopNs = monotonicNowNs();
    // The sound up to the stop comes after it (a source that delivers late).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(waiter.events().join(QLatin1Char(' ')).contains(QStringLiteral("finish")));
    EXPECT_FALSE(recorder.fedSound());
    feedRuns(feed, startNs + 20'000'000, stopNs + 500'000'000, startNs + 1'000'000'000);
    feed.end();
    ASSERT_TRUE(waiter.waitForFinish());
    EXPECT_TRUE(recorder.fedSound());
    EXPECT_FALSE(recorder.lastError().has_value());

    // From its first sample (20 ms after the start) to the stop: the sine in
    // its last 0.6 s, silence before.
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_NEAR(probe.duration, double(stopNs - startNs - 20'000'000) / 1e9, 0.05);
    EXPECT_NEAR(double(recorder.fileStartTime().nanoseconds() - startNs) / 1e6, 20.0, 1.0);
    const mediaprobe::Samples samples = mediaprobe::decodeAudio(path, 48000, 2);
    const std::size_t soundAt = 980 * 48 * 2; // 1 s after the start, 20 ms after the first sample
    ASSERT_GT(samples.data.size(), soundAt + 9600);
    const std::vector<float> before(samples.data.begin(), samples.data.begin() + std::ptrdiff_t(soundAt - 4800));
    const std::vector<float> after(samples.data.begin() + std::ptrdiff_t(soundAt + 4800), samples.data.end());
    EXPECT_LT(mediaprobe::toneAmplitude(before, 2, 0, 48000, 1000.0), 0.01);
    EXPECT_NEAR(mediaprobe::toneAmplitude(after, 2, 0, 48000, 1000.0), 0.5, 0.05);
}

// A feed that carried only silence says so: there is nothing in it to merge.
TEST(ZTAudioRecorder, AFedTrackOfSilenceHoldsNoSound)
{
    FinishWaiter waiter;
    ZTAudioRecorder recorder;
    recorder.setDelegate(&waiter);
    recorder.setFedInstead(true);
    const std::int64_t startNs = monotonicNowNs();
    ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(homeFile(QStringLiteral("silent-feed.m4a")))));
    const SoundFeed feed = recorder.feed();
    ASSERT_TRUE(feed);
    feedRuns(feed, startNs + 20'000'000, startNs + 500'000'000, INT64_MAX);
    feed.end();
    recorder.stopRecording();
    ASSERT_TRUE(waiter.waitForFinish());
    EXPECT_FALSE(recorder.fedSound());
}
