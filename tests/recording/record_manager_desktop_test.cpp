// Whole recordings through the coordinator on the test desktop: one 4-second
// full-display recording per audio source, the system-sound routing (default
// output switched to the virtual device and given back with its volume, the
// user still hearing what plays), the microphone mixed in while recording
// (once: also on a busy machine, and through a microphone rebuilt under the
// recording), and the one restart after a writer error (into a new file;
// both files kept).

#include "platform/NotificationCenter.h"
#include "recording/RecordManager.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVRecorderKit.h"
#include "recording/ZTCameraRecorder.h"
#include "recording/ZTScreenRecorder.h"
#include "recording/audio/AudioKextManager.h"
#include "shared/AppSettings.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/PulseTools.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <thread>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using pulsetools::kVirtualDevice;
using pulsetools::pactl;
using pulsetools::VirtualDevice;
const QString& kVirtual = kVirtualDevice;

int sinkVolumePercent(const QString& sink)
{
    return pulsetools::sinkVolume(sink);
}

struct Finish {
    QUrl url;
    double duration = 0;
    std::optional<platform::Error> error;
};

class Delegate : public RecorderManagerDelegate {
public:
    void RecorderManagerUpdateRecordingStatus(RecordManager*, const QString&, qint64 status,
                                              const QVariantMap&) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
    }
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl& url, double duration, bool,
                                                        const platform::Error* error) override
    {
        std::lock_guard lock(mutex);
        finishes.push_back({url, duration, error ? std::optional(*error) : std::nullopt});
    }
    std::size_t finishCount()
    {
        std::lock_guard lock(mutex);
        return finishes.size();
    }
    std::mutex mutex; // guards the lists
    std::vector<qint64> statuses;
    std::vector<Finish> finishes;
};

// The distinct states posted, in order.
class StateLog {
public:
    StateLog()
        : m_observer(QString::fromLatin1(kUpdateRecordingStateNotification), [this](const platform::Notification& n) {
            const qint64 state = n.userInfo.value(QString::fromLatin1(kRecordStateKey)).toLongLong();
            std::lock_guard lock(m_mutex);
            if (m_states.empty() || m_states.back() != state)
                m_states.push_back(state);
        })
    {
    }
    std::vector<qint64> states()
    {
        std::lock_guard lock(m_mutex);
        return m_states;
    }

private:
    std::mutex m_mutex; // guards m_states
    std::vector<qint64> m_states;
    platform::ScopedObserver m_observer;
};

void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool spinUntil(const std::function<bool()>& condition, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

QString makeTone(const QString& folder, double seconds)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tone440.wav"));
    mediaprobe::run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                     // lavfi's sine has amplitude 1/8: make it 0.5
                     QStringLiteral("-af"), QStringLiteral("volume=4"), QStringLiteral("-ac"), QStringLiteral("2"),
                     path});
    return path;
}

double toneIn(const mediaprobe::Samples& samples, double frequency)
{
    if (samples.frameCount() == 0)
        return 0.0;
    return mediaprobe::toneAmplitude(samples.data, samples.channels, 0, samples.sampleRate, frequency);
}

// The longest stretch (seconds) in which a tone is there in every 100 ms
// window: a tone that plays without a break shows as one long stretch, where
// a level averaged over everything could hide gaps or come out low.
double longestToneStretch(const std::vector<float>& interleaved, int channels, int rate, double frequency,
                          double threshold = 0.1)
{
    if (channels <= 0 || rate < 10)
        return 0.0;
    const std::size_t window = std::size_t(rate / 10) * std::size_t(channels);
    double longest = 0.0, current = 0.0;
    for (std::size_t begin = 0; begin + window <= interleaved.size(); begin += window) {
        const std::vector<float> piece(interleaved.begin() + std::ptrdiff_t(begin),
                                       interleaved.begin() + std::ptrdiff_t(begin + window));
        current = mediaprobe::toneAmplitude(piece, channels, 0, rate, frequency) > threshold ? current + 0.1 : 0.0;
        longest = std::max(longest, current);
    }
    return longest;
}
double longestToneStretch(const mediaprobe::Samples& samples, double frequency, double threshold = 0.1)
{
    return longestToneStretch(samples.data, samples.channels, samples.sampleRate, frequency, threshold);
}

// A screen recorder that takes the first sound device only: the live mix
// cannot take the microphone, which then goes into a track of its own,
// merged after the stop (as with the camera recorder).
class OneDeviceScreenRecorder : public ZTScreenRecorder {
public:
    void setInputAudioDevices(const std::optional<QList<platform::AudioCaptureDevice>>& devices) override
    {
        if (devices && devices->size() > 1)
            ZTScreenRecorder::setInputAudioDevices(QList<platform::AudioCaptureDevice>{devices->first()});
        else
            ZTScreenRecorder::setInputAudioDevices(devices);
    }
};

RecordManager::RecorderSource oneDeviceRecorders()
{
    return {[] { return std::static_pointer_cast<ZTAVRecorder>(std::make_shared<OneDeviceScreenRecorder>()); },
            [] { return std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getCameraRecorder()); },
            [](ZTAVRecorder* recorder) {
                if (!dynamic_cast<OneDeviceScreenRecorder*>(recorder))
                    RecorderRelease(recorder);
            }};
}

// A screen recorder whose live mix waits for no device: of two that deliver
// in runs of their own, what comes after the other has covered that time is
// too late for it, as a microphone seconds late is for the real mix. (The
// system sound then loses runs too, which the real mix, waiting seconds,
// does not see from a source on time.)
class ImpatientScreenRecorder : public ZTScreenRecorder {
public:
    ImpatientScreenRecorder() { setLongestSoundWait(0); }
};

RecordManager::RecorderSource impatientRecorders()
{
    return {[] { return std::static_pointer_cast<ZTAVRecorder>(std::make_shared<ImpatientScreenRecorder>()); },
            [] { return std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getCameraRecorder()); },
            [](ZTAVRecorder* recorder) {
                if (!dynamic_cast<ImpatientScreenRecorder*>(recorder))
                    RecorderRelease(recorder);
            }};
}

// The sound's level (dB of the root mean square, both channels) in each
// 100 ms of interleaved samples, from `skipSeconds` after the beginning to
// as much before the end.
std::vector<double> levelsPerTenthOfASecond(const mediaprobe::Samples& samples, double skipSeconds)
{
    std::vector<double> levels;
    if (samples.channels <= 0 || samples.sampleRate < 10)
        return levels;
    const std::size_t window = std::size_t(samples.sampleRate / 10) * std::size_t(samples.channels);
    const std::size_t skip = std::size_t(skipSeconds * samples.sampleRate) * std::size_t(samples.channels);
    if (samples.data.size() < 2 * skip)
        return levels;
    for (std::size_t at = skip; at + window <= samples.data.size() - skip; at += window) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += double(samples.data[i]) * double(samples.data[i]);
        levels.push_back(10.0 * std::log10(std::max(1e-12, sum / double(window))));
    }
    return levels;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Every core but one busy for as long as it lives, as a machine encoding or
// building beside the recording is.
class BusyCores {
public:
    BusyCores()
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i + 1 < cores; ++i)
            m_threads.emplace_back([this] {
                volatile std::uint64_t n = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~BusyCores()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

class RecordManagerDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        AppSettings::setFPSName(QStringLiteral("30"));
        folder = QDir(testenv::home()).filePath(QStringLiteral("Movies"));
        QDir().mkpath(folder);
        manager = std::make_unique<RecordManager>();
        manager->setDelegate(&delegate);
    }
    void TearDown() override
    {
        manager.reset();
        spinFor(50);
    }

    // Records the whole primary display for `seconds`, then waits for the report.
    QString record(const QString& name, int milliseconds, const std::function<void()>& during = {})
    {
        const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(name));
        const std::size_t before = delegate.finishCount();
        platform::Error error;
        EXPECT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 1920, 1080), true, &error))
            << error.localizedDescription().toStdString();
        if (during)
            during();
        spinFor(milliseconds);
        manager->stopRecord();
        EXPECT_TRUE(spinUntil([&] { return delegate.finishCount() > before; }));
        return url.toLocalFile();
    }

    testenv::DesktopLock lock{QStringLiteral("sound")};
    QString folder;
    Delegate delegate;
    std::unique_ptr<RecordManager> manager;
};

// Each audio source in a process that never looked for the virtual device
// before (the kit finds it at the first start).
TEST_F(RecordManagerDesktopTest, EachAudioSourceGivesOnePlayableFileWithItsStreams)
{
    VirtualDevice virtualDevice;
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    const QString tone = makeTone(folder, 3.5);
    struct Case {
        qint64 source;
        int audioStreams;
        std::vector<qint64> states;
        bool liveMix = true;
    };
    const Case cases[] = {
        {0, 0, {1, 3}},
        {1, 1, {1, 3}},
        {2, 1, {1, 3}},
        // Both: mixed while recording, so nothing is merged after the stop...
        {3, 1, {1, 3}},
        // ...unless the live mix cannot take the microphone: then its own
        // track is merged after the stop.
        {3, 1, {1, 3, 4, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << (c.liveMix ? "" : " without the live mix"));
        AppSettings::setSelectedAudioDevice(c.source);
        if (!c.liveMix) {
            manager = std::make_unique<RecordManager>(oneDeviceRecorders());
            manager->setDelegate(&delegate);
        }
        StateLog states;
        // What plays while recording: the system sound of sources 1 and 3.
        QProcess player;
        const QString name = QStringLiteral("source%1%2").arg(c.source).arg(c.liveMix ? "" : "-merged");
        const QString path = record(name + QStringLiteral(".mp4"), 4000, [&] {
            player.start(QStringLiteral("paplay"), {tone});
        });
        player.waitForFinished(10000);
        EXPECT_EQ(states.states(), c.states);
        EXPECT_EQ(manager->currentRecordingState(), RecordingState::Stopped);

        const auto info = mediaprobe::probe(path);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        ASSERT_EQ(info.streamsOfType(QStringLiteral("video")).size(), 1);
        EXPECT_EQ(info.streamsOfType(QStringLiteral("video"))[0].codecName, QStringLiteral("h264"));
        EXPECT_EQ(info.streamsOfType(QStringLiteral("audio")).size(), c.audioStreams);
        for (const auto& audio : info.streamsOfType(QStringLiteral("audio")))
            EXPECT_EQ(audio.codecName, QStringLiteral("aac"));
        // The recorder's own timing is checked elsewhere; here: about the time recorded.
        EXPECT_GT(info.duration, 2.0);
        EXPECT_LT(info.duration, 5.0);
        // No microphone track beside it; nothing else is left.
        EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(name + QStringLiteral(".m4a"))));
        const auto samples = mediaprobe::decodeAudio(path, 48000, 2);
        const bool systemSound = c.source == 1 || c.source == 3;
        // The tone began a moment after the start and played to the end.
        if (systemSound)
            EXPECT_GT(longestToneStretch(samples, 440.0), 2.5) << "the system sound is missing or broken";
        else
            EXPECT_LT(longestToneStretch(samples, 440.0), 0.2) << "system sound where none was asked for";
        if (c.source == 3) {
            // Both sounds throughout, playable as the finish report came
            // (merged before it where the live mix could not run).
            EXPECT_GT(longestToneStretch(samples, 1000.0, 0.05), 2.5) << "the microphone is missing or broken";
            std::lock_guard lock(delegate.mutex);
            const bool merged = std::find(delegate.statuses.begin(), delegate.statuses.end(),
                                          statusCode(RecorderStatus::MergeDone))
                                != delegate.statuses.end();
            EXPECT_EQ(merged, !c.liveMix);
        }
        std::lock_guard lock(delegate.mutex);
        ASSERT_FALSE(delegate.finishes.empty());
        EXPECT_FALSE(delegate.finishes.back().error);
    }
    QFile::remove(tone);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
}

// What the live mix could not take of the microphone (it came too late) is
// not lost: it goes into the microphone's own track, merged after the stop,
// and the recording holds the microphone throughout, once.
TEST_F(RecordManagerDesktopTest, WhatTheLiveMixCouldNotTakeOfTheMicrophoneIsMergedFromItsTrack)
{
    VirtualDevice virtualDevice;
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    const QString tone = makeTone(folder, 3.5);
    AppSettings::setSelectedAudioDevice(RecordAudioSource::Both);
    manager = std::make_unique<RecordManager>(impatientRecorders());
    manager->setDelegate(&delegate);
    StateLog states;
    QProcess player;
    const QString path = record(QStringLiteral("late.mp4"), 4000, [&] { player.start(QStringLiteral("paplay"), {tone}); });
    player.waitForFinished(10000);
    QFile::remove(tone);
    // Merged: Processing and MergeDone after the stop.
    EXPECT_EQ(states.states(), (std::vector<qint64>{1, 3, 4, 5}));
    {
        std::lock_guard lock(delegate.mutex);
        ASSERT_FALSE(delegate.finishes.empty());
        EXPECT_FALSE(delegate.finishes.back().error);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("late.m4a"))));
    const auto info = mediaprobe::probe(path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.streamsOfType(QStringLiteral("audio")).size(), 1);
    const auto samples = mediaprobe::decodeAudio(path, 48000, 2);
    EXPECT_GT(longestToneStretch(samples, 1000.0, 0.05), 3.0) << "the microphone is missing or broken";
    // Its level is about the one the live mix gives it (a recording of the
    // same microphone, taken whole by the mix, is the reference): not
    // doubled, not lost in part. Here the mix and the track take turns every
    // few milliseconds (the mix waits for nothing), and the merge lines the
    // track up to within a millisecond: each turn may shift the tone's phase
    // and click, which takes from its amplitude measured over a second (the
    // more turns, as on a busy machine, the more) and adds a little to the
    // sound's level; neither comes near what a doubled or missing stretch
    // does to the level. A microphone seconds late, as users meet it, leaves
    // long stretches to the track.
    manager = std::make_unique<RecordManager>();
    manager->setDelegate(&delegate);
    const QString reference = record(QStringLiteral("reference.mp4"), 3000);
    const auto referenceSamples = mediaprobe::decodeAudio(reference, 48000, 2);
    const std::size_t second = 48000 * 2;
    const std::vector<float> middle(samples.data.begin() + std::ptrdiff_t(second),
                                    samples.data.begin() + std::ptrdiff_t(3 * second));
    const std::vector<float> referenceMiddle(referenceSamples.data.begin() + std::ptrdiff_t(second),
                                             referenceSamples.data.begin() + std::ptrdiff_t(2 * second));
    const auto levelOf = [](const std::vector<float>& interleaved) { // root mean square, the left channel
        double sum = 0.0;
        for (std::size_t i = 0; i < interleaved.size(); i += 2)
            sum += double(interleaved[i]) * double(interleaved[i]);
        return std::sqrt(sum / double(std::max<std::size_t>(1, interleaved.size() / 2)));
    };
    const double amplitude = mediaprobe::toneAmplitude(middle, 2, 0, 48000, 1000.0);
    const double referenceAmplitude = mediaprobe::toneAmplitude(referenceMiddle, 2, 0, 48000, 1000.0);
    const double level = levelOf(middle);
    const double referenceLevel = levelOf(referenceMiddle);
    std::printf("the microphone's tone %.3f, level %.3f; in the recording the live mix took whole %.3f, %.3f\n",
                amplitude, level, referenceAmplitude, referenceLevel);
    EXPECT_GT(level, referenceLevel * 0.85) << "a part of the microphone is missing";
    EXPECT_LT(level, referenceLevel * 1.3) << "a part of the microphone is there twice";
    EXPECT_GT(amplitude, referenceAmplitude * 0.5) << "the track lies off the mix";
}

// Both sources for a minute on a busy machine, the microphone a steady tone
// and the system sound silent: the microphone enters the file once, wherever
// it went (the live mix, or its own track for what the mix could not take).
// Two copies of one tone sum to a level of their own, and two that drift
// against each other beat: the level in every 100 ms stays within 1 dB of
// the tone's own, that of a short recording on an idle machine.
TEST_F(RecordManagerDesktopTest, TheMicrophoneEntersOnceForAMinuteOnABusyMachine)
{
    VirtualDevice virtualDevice;
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    AppSettings::setSelectedAudioDevice(RecordAudioSource::Both);
    const QString reference = record(QStringLiteral("idle.mp4"), 3000);
    QString path;
    {
        BusyCores busy;
        path = record(QStringLiteral("busy.mp4"), 62000);
    }
    const auto info = mediaprobe::probe(path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_GT(info.duration, 55.0);
    const double tone = median(levelsPerTenthOfASecond(mediaprobe::decodeAudio(reference, 48000, 2), 0.5));
    const std::vector<double> levels = levelsPerTenthOfASecond(mediaprobe::decodeAudio(path, 48000, 2), 1.0);
    ASSERT_GT(levels.size(), std::size_t(550));
    std::printf("the microphone's tone at %.2f dB; in the minute on a busy machine %.2f to %.2f dB\n", tone,
                *std::min_element(levels.begin(), levels.end()), *std::max_element(levels.begin(), levels.end()));
    int off = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (std::abs(levels[i] - tone) > 1.0 && off++ < 10)
            ADD_FAILURE() << "at " << 1.0 + double(i) / 10.0 << " s the microphone is at " << levels[i] << " dB, its tone "
                          << tone << " dB";
    EXPECT_EQ(off, 0) << "stretches of 100 ms off the tone's level";
}

// The test desktop's microphone made again while it is recorded, as a
// server does with a device rebuilt under a recording: the module that
// makes "Mic" unloaded and loaded again, the same source. The default input
// is "Mic" again after each (and at the end, whatever happened).
class MicrophoneRebuilder {
public:
    ~MicrophoneRebuilder()
    {
        if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                 .contains(QStringLiteral("\tMic\t")))
            load();
        pactl({QStringLiteral("set-default-source"), QStringLiteral("Mic")});
    }
    bool rebuild()
    {
        QString module;
        for (const QString& line :
             pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}).split(u'\n'))
            if (line.contains(QLatin1String("module-remap-source")) && line.contains(QLatin1String("source_name=Mic")))
                module = line.section(u'\t', 0, 0);
        if (module.isEmpty())
            return false;
        pactl({QStringLiteral("unload-module"), module});
        spinFor(300);
        const bool loaded = load();
        pactl({QStringLiteral("set-default-source"), QStringLiteral("Mic")});
        return loaded;
    }

private:
    static bool load()
    {
        return !pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                       QStringLiteral("master=MicFeed.monitor"), QStringLiteral("source_name=Mic"),
                       QStringLiteral("source_properties=device.description=Mic")})
                    .isEmpty();
    }
};

// The microphone rebuilt twice while recording: the live mix's source opens
// it again, and what it delivers then lies after what came before, nothing
// of it twice. The time it was away is silence; no 100 ms is louder than
// the tone.
TEST_F(RecordManagerDesktopTest, AMicrophoneRebuiltWhileRecordingEntersOnce)
{
    VirtualDevice virtualDevice;
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    AppSettings::setSelectedAudioDevice(RecordAudioSource::Both);
    const QString reference = record(QStringLiteral("whole.mp4"), 3000);
    MicrophoneRebuilder microphone;
    int rebuilt = 0;
    const QString path = record(QStringLiteral("again.mp4"), 5000, [&] {
        for (int time = 0; time < 2; ++time) {
            spinFor(1500);
            rebuilt += microphone.rebuild() ? 1 : 0;
        }
    });
    EXPECT_EQ(rebuilt, 2) << "the microphone was not made again";
    const double tone = median(levelsPerTenthOfASecond(mediaprobe::decodeAudio(reference, 48000, 2), 0.5));
    const std::vector<double> levels = levelsPerTenthOfASecond(mediaprobe::decodeAudio(path, 48000, 2), 0.5);
    ASSERT_GT(levels.size(), std::size_t(60));
    const double loudest = *std::max_element(levels.begin(), levels.end());
    const auto atLevel = std::count_if(levels.begin(), levels.end(), [&](double l) { return std::abs(l - tone) < 1.0; });
    std::printf("the microphone's tone at %.2f dB; rebuilt twice, at most %.2f dB, %d of %d stretches at its level\n",
                tone, loudest, int(atLevel), int(levels.size()));
    EXPECT_LT(loudest, tone + 1.0) << "a stretch of the microphone is there twice";
    // It came back each time: most of the recording is the tone at its level.
    EXPECT_GT(double(atLevel), 0.6 * double(levels.size()));
}

TEST_F(RecordManagerDesktopTest, SystemSoundIsRecordedAndStillHeardAndTheOutputComesBack)
{
    VirtualDevice virtualDevice;
    AppSettings::setSelectedAudioDevice(1);
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("70%")});
    const QString tone = makeTone(folder, 2.5);
    ASSERT_TRUE(QFileInfo::exists(tone));

    QString defaultDuring;
    QProcess listener;
    QProcess player;
    const QString path = record(QStringLiteral("system.mp4"), 4000, [&] {
        spinUntil([&] { return (defaultDuring = pactl({QStringLiteral("get-default-sink")})) == kVirtual; }, 5000);
        listener.start(QStringLiteral("parec"),
                       {QStringLiteral("-d"), QStringLiteral("Speakers.monitor"), QStringLiteral("--raw"),
                        QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                        QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
        listener.waitForStarted();
        // Listening only once sound arrives: a loaded machine may take a
        // second to connect it.
        spinUntil([&] { return listener.bytesAvailable() > 0; }, 10000);
        spinFor(300);
        player.start(QStringLiteral("paplay"), {tone}); // to the default output
    });
    player.waitForFinished(10000);
    listener.terminate();
    listener.waitForFinished(5000);
    QFile::remove(tone);

    EXPECT_EQ(defaultDuring, kVirtual);
    // PipeWire's session manager takes up a new default a moment after it was
    // set (also the virtual device's, above).
    EXPECT_TRUE(spinUntil([&] { return pactl({QStringLiteral("get-default-sink")}) == QLatin1String("Speakers"); }, 5000))
        << pactl({QStringLiteral("get-default-sink")}).toStdString();
    EXPECT_EQ(sinkVolumePercent(QStringLiteral("Speakers")), 70);

    // What the user heard while recording, and what the file holds: the
    // 2.5 s tone without a break (it began 0.3 s into the recording).
    const QByteArray heard = listener.readAllStandardOutput();
    std::vector<float> heardSamples(heard.size() / sizeof(float));
    std::memcpy(heardSamples.data(), heard.constData(), heardSamples.size() * sizeof(float));
    EXPECT_GE(longestToneStretch(heardSamples, 2, 48000, 440.0), 2.0) << "not heard, or with gaps";
    const auto samples = mediaprobe::decodeAudio(path, 48000, 2);
    EXPECT_GE(longestToneStretch(samples, 440.0), 2.0) << "not recorded, or with gaps";
    EXPECT_LT(toneIn(samples, 1000.0), 0.02) << "the microphone is not in a system-sound recording";
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("100%")});
}

// The output's volume comes back as it was, also above 100 % (the server
// allows up to 153 % from its own controls), never clamped or muted.
TEST_F(RecordManagerDesktopTest, TheOutputVolumeComesBackExactlyAsItWas)
{
    VirtualDevice virtualDevice;
    AppSettings::setSelectedAudioDevice(1);
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    for (const char* volume : {"150%", "37%"}) {
        SCOPED_TRACE(volume);
        pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QString::fromLatin1(volume)});
        const QString before = pactl({QStringLiteral("get-sink-volume"), QStringLiteral("Speakers")});
        record(QStringLiteral("volume%1.mp4").arg(QString::fromLatin1(volume).chopped(1)), 1500);
        EXPECT_EQ(pactl({QStringLiteral("get-sink-volume"), QStringLiteral("Speakers")}), before);
        EXPECT_EQ(pactl({QStringLiteral("get-sink-mute"), QStringLiteral("Speakers")}), QStringLiteral("Mute: no"));
    }
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("100%")});
}

// A coordinator that goes while a merge still reports waits for the report
// under way and hears nothing after it.
TEST_F(RecordManagerDesktopTest, AMergeOutlivingItsCoordinatorReportsNothingAfterwards)
{
    VirtualDevice virtualDevice;
    AppSettings::setSelectedAudioDevice(3);
    // A merge: the live mix does not take the microphone here.
    manager = std::make_unique<RecordManager>(oneDeviceRecorders());
    class Blocking : public Delegate {
    public:
        void RecorderManagerUpdateRecordingStatus(RecordManager* manager, const QString& path, qint64 status,
                                                  const QVariantMap& info) override
        {
            if (info.contains(QString::fromLatin1(kExportProgressValueKey)) && !entered.exchange(true)) {
                inside.set_value();
                release.get_future().wait();
            }
            Delegate::RecorderManagerUpdateRecordingStatus(manager, path, status, info);
        }
        std::atomic<bool> entered{false};
        std::promise<void> inside;
        std::promise<void> release;
    } blocking;
    manager->setDelegate(&blocking);
    const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("merging.mp4")));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 1920, 1080), true));
    spinFor(2000);
    manager->stopRecord();
    std::future<void> inside = blocking.inside.get_future();
    ASSERT_TRUE(spinUntil([&] { return inside.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));

    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        manager.reset();
        gone.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(gone.load()) << "the coordinator went while its merge was reporting to it";
    blocking.release.set_value();
    destroyer.join();
    EXPECT_TRUE(gone.load());
    // The merge ends on its own; it calls nothing of the coordinator any more.
    const std::size_t statuses = [&] {
        std::lock_guard lock(blocking.mutex);
        return blocking.statuses.size();
    }();
    spinUntil([&] { return !QFileInfo::exists(QDir(folder).filePath(QStringLiteral("merging.m4a"))); }, 20000);
    spinFor(300);
    std::lock_guard lock(blocking.mutex);
    EXPECT_EQ(blocking.statuses.size(), statuses);
    EXPECT_TRUE(blocking.finishes.empty());
}

TEST_F(RecordManagerDesktopTest, AStartThatFailsBeforeRoutingLeavesTheOutputAlone)
{
    VirtualDevice virtualDevice;
    AppSettings::setSelectedAudioDevice(1);
    // What an earlier recording saved, while the user has changed things since.
    AppSettings::setRecordingOutputDeviceName(QStringLiteral("Speakers"));
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("70%")});

    platform::Error error;
    const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("missing/x.mp4")));
    EXPECT_FALSE(manager->startRegionRecord(url, QRectF(0, 0, 1920, 1080), true, &error));
    EXPECT_EQ(error.code, RecordManagerErrorCode::FolderNotWritable);
    manager->stopRecord();
    EXPECT_EQ(pactl({QStringLiteral("get-default-sink")}), QStringLiteral("Speakers"));
    EXPECT_EQ(sinkVolumePercent(QStringLiteral("Speakers")), 70);
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("100%")});
}

TEST_F(RecordManagerDesktopTest, AWriterErrorKeepsTheFileRestartsOnceIntoANewOneThenEndsWithAnError)
{
    AppSettings::setSelectedAudioDevice(0);
    std::vector<std::shared_ptr<ZTAVRecorder>> handedOut;
    manager = std::make_unique<RecordManager>(RecordManager::RecorderSource{
        [&]() -> std::shared_ptr<ZTAVRecorder> {
            auto recorder = std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getScreenRecorder());
            handedOut.push_back(recorder);
            return recorder;
        },
        [] { return std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getCameraRecorder()); },
        [](ZTAVRecorder* recorder) { RecorderRelease(recorder); }});
    manager->setDelegate(&delegate);

    const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("broken.mp4")));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 1920, 1080), true));
    spinFor(1000);
    const QVariantMap failure{{QString::fromLatin1(kAVRecorderErrorDomainKey),
                               QString::fromLatin1(kAVRecorderErrorWriteBufferDataFailed)}};
    // The writer's error, as the recorder reports it.
    manager->AVRecorderUpdateRecorderStatus(handedOut.back().get(), statusCode(RecorderStatus::WriterError), failure);
    ASSERT_TRUE(spinUntil([&] { return handedOut.size() == 2; }));
    EXPECT_TRUE(spinUntil([&] { return manager->isRecroding(); }, 10000));
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Recording);
    const QUrl restarted = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("broken(1).mp4")));
    EXPECT_EQ(manager->outputURL(), restarted);
    // What the first recorder wrote is kept and reported while the recording goes on.
    ASSERT_TRUE(spinUntil([&] { return delegate.finishCount() == 1; }));
    EXPECT_TRUE(manager->isRecroding());
    spinFor(1500);

    manager->AVRecorderUpdateRecorderStatus(handedOut.back().get(), statusCode(RecorderStatus::WriterError), failure);
    ASSERT_TRUE(spinUntil([&] { return delegate.finishCount() == 2; }));
    spinFor(1000); // the stopped recorders' late reports change nothing
    EXPECT_EQ(handedOut.size(), 2u);
    EXPECT_EQ(delegate.finishCount(), 2u);
    {
        std::lock_guard lock(delegate.mutex);
        EXPECT_EQ(delegate.finishes[0].url, url);
        EXPECT_EQ(delegate.finishes[1].url, restarted);
        for (const Finish& finish : delegate.finishes) {
            ASSERT_TRUE(finish.error);
            EXPECT_EQ(finish.error->code, RecordManagerErrorCode::WriterFailed);
        }
        EXPECT_EQ(std::count(delegate.statuses.begin(), delegate.statuses.end(), statusCode(RecorderStatus::WriterError)), 0);
    }
    for (const QUrl& file : {url, restarted}) {
        const auto probe = mediaprobe::probe(file.toLocalFile());
        ASSERT_TRUE(probe.ok) << file.toLocalFile().toStdString() << ": " << probe.error.toStdString();
        EXPECT_GT(probe.duration, 0.5);
        EXPECT_EQ(mediaprobe::countTopLevelBoxes(file.toLocalFile(), QStringLiteral("moov")), 1);
    }
    EXPECT_FALSE(manager->isRecroding());

    // The recording after it works.
    const QString path = record(QStringLiteral("after.mp4"), 2000);
    const auto info = mediaprobe::probe(path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.streamsOfType(QStringLiteral("video")).size(), 1);
    std::lock_guard lock(delegate.mutex);
    EXPECT_FALSE(delegate.finishes.back().error);
}

} // namespace
