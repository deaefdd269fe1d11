// Sound against picture in whole recordings: a window flashes and a short
// burst plays at the same instants, and the file must show both together
// (support/AvSync.h). A recording with both sound sources, through the
// coordinator, must also hold the microphone in step with the system sound.

#include "platform/Displays.h"
#include "platform/support/PrivatePulseServer.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/RecordManager.h"
#include "recording/ZTAVRecorderKit.h"
#include "recording/ZTScreenRecorder.h"
#include "shared/AppSettings.h"
#include "support/AvSync.h"
#include "support/DesktopLock.h"
#include "support/PulseTools.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>

namespace {

using pulsetools::pactl;

constexpr double kSystemTone = 440.0;
constexpr double kMicrophoneTone = 1000.0;

class FinishCounter : public RecorderManagerDelegate {
public:
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl&, double, bool,
                                                        const platform::Error* error) override
    {
        std::lock_guard lock(m_mutex);
        ++m_finishes;
        m_failed = m_failed || error;
    }
    int finishes()
    {
        std::lock_guard lock(m_mutex);
        return m_finishes;
    }
    bool failed()
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

private:
    std::mutex m_mutex; // guards the counts
    int m_finishes = 0;
    bool m_failed = false;
};

class RecorderFinish : public AVRecorderDelegate {
public:
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString&) override { finished.store(true); }
    std::atomic<bool> finished{false};
};

bool spinUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

// What one recording with flashes and bursts gives: the file and the
// instants of each flash and of each burst.
struct Take {
    QString path;
    std::vector<std::int64_t> flashNs;
    std::vector<std::int64_t> burstNs;
};

// While a recording runs: after it settled, a flash and a burst (of `tone`,
// 0 for noise) every second, at a phase of the frame clock that changes
// every time. Fills in the instants.
void flashAndBurst(Take& take, avsync::Flasher& flasher, avsync::BurstPlayer& player, int events, double tone,
                   double burstSeconds)
{
    const std::vector<std::int64_t> flashes = avsync::flashAndBurst(flasher, player, events, tone, burstSeconds);
    take.flashNs.insert(take.flashNs.end(), flashes.begin(), flashes.end());
    const std::vector<std::int64_t> placed = player.placedNs();
    take.burstNs.assign(placed.end() - std::min<std::ptrdiff_t>(events, std::ptrdiff_t(placed.size())), placed.end());
}

// The second display: its description, and a small square near its corner,
// out of the way of other tests' windows, in X pixels and in points of the
// display (y up).
struct FlashPlace {
    platform::DisplayDescription display;
    QRect pixels;
    QRectF points;
};
FlashPlace flashPlace()
{
    FlashPlace place;
    const auto displays = platform::Displays::activeDisplays();
    place.display = displays.value(displays.size() > 1 ? 1 : 0);
    const QRect screen = place.display.pixelRect;
    place.pixels = QRect(screen.right() - 219, screen.bottom() - 219, 160, 160);
    place.points = QRectF(screen.width() - 220, 60, 160, 160);
    return place;
}

// Each burst of the microphone in a recording with both sound sources
// against the system sound's burst played with it: where each begins in the
// file, less where each was played.
void expectLinedUp(const QString& path, const Take& system, const Take& microphone)
{
    SCOPED_TRACE(path.toStdString());
    const auto systemBursts = avsync::burstsIn(path, kSystemTone);
    const auto microphoneBursts = avsync::burstsIn(path, kMicrophoneTone);
    const std::size_t events = system.burstNs.size();
    ASSERT_EQ(microphone.burstNs.size(), events);
    ASSERT_EQ(systemBursts.size(), events);
    ASSERT_EQ(microphoneBursts.size(), events);
    for (std::size_t j = 0; j < events; ++j) {
        const double apartMs = (microphoneBursts[j].begin - systemBursts[j].begin) * 1e3
                               - double(microphone.burstNs[j] - system.burstNs[j]) / 1e6;
        std::printf("%s burst %zu: microphone %+.1f ms against the system sound\n",
                    qPrintable(QFileInfo(path).fileName()), j, apartMs);
        EXPECT_LE(std::abs(apartMs), 15.0) << "burst " << j;
    }
}

// While a recording runs: a flash with a burst into each sound source.
void flashAndBurstBoth(Take& system, Take& microphone, avsync::Flasher& flasher, avsync::BurstPlayer& systemPlayer,
                       avsync::BurstPlayer& microphonePlayer, int events, double burstSeconds)
{
    system.flashNs = avsync::flashAndBurst(
        flasher, {{&systemPlayer, kSystemTone}, {&microphonePlayer, kMicrophoneTone}}, events, burstSeconds);
    const auto last = [events](const std::vector<std::int64_t>& placed) {
        return std::vector<std::int64_t>(placed.end() - std::min<std::ptrdiff_t>(events, std::ptrdiff_t(placed.size())),
                                         placed.end());
    };
    system.burstNs = last(systemPlayer.placedNs());
    microphone.burstNs = last(microphonePlayer.placedNs());
}

} // namespace

// A minute of sound against the picture: each burst begins in the file where
// its flash does, within 15 ms to the end, without drifting and not some
// milliseconds off throughout. The sound comes from a private sound server of
// this test, so no other test's sound interferes and none waits for the
// minute; it plays through to an output as a recording's routing does (which
// is what made the sound drift).
TEST(AvSyncDesktop, SoundStaysWithThePictureForAMinute)
{
    // The flash window shows over the desktop; the recording grabs it.
    testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared);
    testenv::DesktopLock screen(QStringLiteral("screen"), testenv::DesktopLock::Mode::Shared);
    testenv::PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    testenv::UsingPulseServer usingServer(server.address());
    // What the user hears while recording system sound: the recorded sink
    // played through to a real output, as the coordinator's routing does.
    const auto privatePactl = [&](const QStringList& arguments) {
        return pactl(QStringList{QStringLiteral("-s"), server.address()} + arguments);
    };
    privatePactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=Output")});
    privatePactl({QStringLiteral("load-module"), QStringLiteral("module-loopback"), QStringLiteral("source=Private.monitor"),
                  QStringLiteral("sink=Output"), QStringLiteral("source_dont_move=true"),
                  QStringLiteral("sink_dont_move=true")});
    avsync::BurstPlayer player(QStringLiteral("Private"));
    QString why;
    ASSERT_TRUE(player.start(&why)) << why.toStdString();

    const FlashPlace place = flashPlace();
    avsync::Flasher flasher(place.pixels);
    Take take;
    take.path = QDir(testenv::home()).filePath(QStringLiteral("sync.mp4"));
    RecorderFinish reports;
    ZTScreenRecorder recorder;
    recorder.setDelegate(&reports);
    recorder.setScreenDisplayId(place.display.displayId);
    recorder.setRecordRect(place.points);
    recorder.setOutputFrameRate(30);
    recorder.setCapturesCursor(false);
    recorder.setScaleFactor(1.0);
    recorder.setInputAudioDevices(
        QList<platform::AudioCaptureDevice>{{QStringLiteral("Private.monitor"), QStringLiteral("Private")}});
    ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(take.path)));
    constexpr int kEvents = 58;
    flashAndBurst(take, flasher, player, kEvents, kSystemTone, 0.05);
    recorder.stopRecording();
    ASSERT_TRUE(spinUntil([&] { return reports.finished.load(); }, 60000));

    const auto flashes = avsync::flashesIn(take.path);
    const auto onsets = avsync::burstsIn(take.path, kSystemTone);
    ASSERT_EQ(flashes.size(), std::size_t(kEvents));
    ASSERT_EQ(onsets.size(), std::size_t(kEvents));
    ASSERT_EQ(take.burstNs.size(), std::size_t(kEvents));
    const std::int64_t start = avsync::fileStartNs(flashes, take.flashNs);
    double worstLate = 0.0;
    std::vector<double> offsets;
    for (int j = 0; j < kEvents; ++j) {
        const double onset = onsets[std::size_t(j)].begin;
        const double offsetMs = (double(start) + onset * 1e9 - double(take.burstNs[std::size_t(j)])) / 1e6;
        const double flashMs = double(take.flashNs[std::size_t(j)] - take.burstNs[std::size_t(j)]) / 1e6;
        std::printf("burst %2d at %5.1f s: sound %+6.1f ms against the picture (flash shown %+.1f ms)\n", j, onset,
                    offsetMs, flashMs);
        if (j >= kEvents - 10)
            worstLate = std::max(worstLate, std::abs(offsetMs));
        offsets.push_back(offsetMs);
        EXPECT_LT(std::abs(offsetMs), 30.0) << "burst " << j;
    }
    EXPECT_LE(worstLate, 15.0) << "sound and picture parted by the end";
    // No drift: after the first ten seconds the offsets do not grow (the
    // slope of a straight line through them), and are not off by a fixed
    // amount either.
    double sumT = 0, sumO = 0, sumTT = 0, sumTO = 0;
    int n = 0;
    for (int j = 10; j < kEvents; ++j, ++n) {
        const double t = onsets[std::size_t(j)].begin / 60.0; // minutes
        sumT += t;
        sumO += offsets[std::size_t(j)];
        sumTT += t * t;
        sumTO += t * offsets[std::size_t(j)];
    }
    const double slope = (n * sumTO - sumT * sumO) / (n * sumTT - sumT * sumT);
    std::printf("drift: %+.1f ms a minute\n", slope);
    EXPECT_LE(std::abs(slope), 4.0) << "the sound drifts against the picture";
    std::nth_element(offsets.begin(), offsets.begin() + kEvents / 2, offsets.end());
    EXPECT_LE(std::abs(offsets[kEvents / 2]), 8.0) << "the sound is off by a fixed amount";
}

// The largest level of `frequency` in any 20 ms of the recording's sound.
double loudestStretchOf(const QString& path, double frequency)
{
    const mediaprobe::Samples samples = mediaprobe::decodeAudio(path, 48000, 1);
    constexpr int kWindow = 960;
    double loudest = 0.0;
    for (std::size_t at = 0; at + kWindow <= samples.data.size(); at += kWindow / 4) {
        double re = 0.0, im = 0.0, weight = 0.0;
        for (int i = 0; i < kWindow; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / kWindow);
            const double v = samples.data[at + std::size_t(i)] * hann;
            re += v * std::cos(2 * M_PI * frequency * double(at + std::size_t(i)) / 48000.0);
            im += v * std::sin(2 * M_PI * frequency * double(at + std::size_t(i)) / 48000.0);
            weight += hann;
        }
        loudest = std::max(loudest, 2.0 * std::sqrt(re * re + im * im) / weight);
    }
    return loudest;
}

// A pause and the stop take the sound at the instants they were asked, to
// the millisecond, wherever the sound then was on its way: a burst playing
// into the pause is in the file up to the pause's instant, one that played
// only while paused is not in it at all, one after the resume begins as far
// after the pause's cut as it began after the end of the pause (the resume
// moved to the next frame time, so that the pause lasts whole frames), and
// one playing into the stop is there up to the end of the last frame before
// the stop (less than a frame time after it). A second device that delivers nothing
// (a microphone that stalled: a pipe nobody writes to) makes the live mix
// hold the sound back as long as it waits for a device, seconds behind the
// picture, from the start on.
TEST(AvSyncDesktop, APauseAndTheStopCutTheSoundAtTheirInstants)
{
    testenv::DesktopLock screen(QStringLiteral("screen"), testenv::DesktopLock::Mode::Shared);
    testenv::PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    testenv::UsingPulseServer usingServer(server.address());
    avsync::BurstPlayer player(QStringLiteral("Private"));
    QString why;
    ASSERT_TRUE(player.start(&why)) << why.toStdString();
    QTemporaryDir pipeFolder;
    ASSERT_TRUE(pipeFolder.isValid());
    ASSERT_FALSE(pactl({QStringLiteral("-s"), server.address(), QStringLiteral("load-module"),
                        QStringLiteral("module-pipe-source"), QStringLiteral("source_name=Stalled"),
                        QStringLiteral("file=") + pipeFolder.filePath(QStringLiteral("stalled.fifo")),
                        QStringLiteral("format=float32le"), QStringLiteral("rate=48000"), QStringLiteral("channels=1")})
                     .isEmpty());

    const FlashPlace place = flashPlace();
    const QString path = QDir(testenv::home()).filePath(QStringLiteral("cut.mp4"));
    RecorderFinish reports;
    ZTScreenRecorder recorder;
    recorder.setDelegate(&reports);
    recorder.setScreenDisplayId(place.display.displayId);
    recorder.setRecordRect(place.points);
    recorder.setOutputFrameRate(30);
    recorder.setScaleFactor(1.0);
    recorder.setInputAudioDevices(QList<platform::AudioCaptureDevice>{
        {QStringLiteral("Private.monitor"), QStringLiteral("Private")}, {QStringLiteral("Stalled"), QStringLiteral("Stalled")}});
    const std::int64_t startNs = avsync::monotonicNowNs();
    ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(path)));
    ASSERT_EQ(recorder.openedAudioInputs().size(), 2);
    // After the sound's clock has settled on the source's rate.
    const std::int64_t pauseNs = avsync::monotonicNowNs() + 4'000'000'000;
    // 30.48 frame times at 30 frames a second: the pause lasts 31, 17.3 ms
    // longer than asked (well clear of a whole frame time either way).
    const std::int64_t resumeNs = pauseNs + 1'016'000'000;
    const double pauseEndsLaterMs = 31 * 1000.0 / 30 - 1016.0;
    const std::int64_t stopNs = resumeNs + 1'000'000'000;
    player.burstAt(pauseNs - 200'000'000, 440.0, 0.4);      // into the pause: 200 ms of it recorded
    player.burstAt(resumeNs - 250'000'000, 1000.0, 0.24);   // while paused, to 10 ms before the resume
    player.burstAt(resumeNs + 30'000'000, 2000.0, 0.2);     // 30 ms after the resume
    player.burstAt(stopNs - 100'000'000, 3000.0, 0.3);      // into the stop: 100 ms of it and the last frame's rest recorded
    avsync::waitUntil(pauseNs);
    recorder.pauseRecording();
    avsync::waitUntil(resumeNs);
    recorder.resumeRecording();
    avsync::waitUntil(stopNs);
    recorder.stopRecording();
    ASSERT_TRUE(spinUntil([&] { return reports.finished.load(); }, 60000));

    const auto intoPause = avsync::burstsIn(path, 440.0);
    const auto afterResume = avsync::burstsIn(path, 2000.0);
    const auto intoStop = avsync::burstsIn(path, 3000.0);
    ASSERT_EQ(intoPause.size(), 1u);
    ASSERT_EQ(afterResume.size(), 1u);
    ASSERT_EQ(intoStop.size(), 1u);
    const double intoPauseMs = (intoPause[0].end - intoPause[0].begin) * 1e3;
    const double afterCutMs = (afterResume[0].begin - intoPause[0].end) * 1e3;
    const double afterResumeMs = (afterResume[0].end - afterResume[0].begin) * 1e3;
    const double intoStopMs = (intoStop[0].end - intoStop[0].begin) * 1e3;
    std::printf("into the pause %.1f ms, after its cut %.1f ms, after the resume %.1f ms, into the stop %.1f ms\n",
                intoPauseMs, afterCutMs, afterResumeMs, intoStopMs);
    // The sound's capture times lie a few milliseconds from where the player
    // placed the bursts (the server's timing), the same at every cut.
    const double offsetMs = intoPauseMs - 200.0;
    EXPECT_LT(std::abs(offsetMs), 15.0);
    // Exactly the time paused is left out: 200 ms before the pause, 30 ms
    // after the resume less what the pause took of them, however the offset
    // splits them.
    EXPECT_NEAR(intoPauseMs + afterCutMs, 230.0 - pauseEndsLaterMs, 3.0);
    EXPECT_NEAR(afterResumeMs, 200.0, 3.0);
    EXPECT_LT(loudestStretchOf(path, 1000.0), 0.05) << "sound of the pause is in the recording";
    // The picture does not wait for the held-back sound, at the start nor
    // after the resume: the file lasts from the start to the stop, less the
    // pause, and goes on to the stop a second after the resume (the burst
    // after the resume shows where that lies in the file).
    const auto frames = mediaprobe::packets(path);
    ASSERT_GE(frames.size(), 2);
    const double endSeconds = frames.back().pts + frames.back().duration;
    // The sound goes on to where the last frame before the stop ends, less
    // than a frame time after the stop's instant, and ends with it.
    EXPECT_GE(intoStopMs - 100.0 - offsetMs, -4.0);
    EXPECT_LE(intoStopMs - 100.0 - offsetMs, 1000.0 / 30 + 4.0);
    EXPECT_NEAR(intoStop[0].end, endSeconds, 0.005);
    EXPECT_NEAR(endSeconds, double(stopNs - startNs - (resumeNs - pauseNs)) / 1e9 - pauseEndsLaterMs / 1e3, 0.2);
    EXPECT_GT(endSeconds, afterResume[0].begin + 0.8);
    // Its fragments hold the sound seconds behind the picture: another
    // player reads both tracks of the file all the same.
    const mediaprobe::GstreamerDecode video = mediaprobe::decodeWithGstreamer(path);
    EXPECT_TRUE(video.ok) << video.error.toStdString();
    EXPECT_FALSE(mediaprobe::run(QStringLiteral("gst-launch-1.0"),
                                 {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + path,
                                  QStringLiteral("!"), QStringLiteral("qtdemux"), QStringLiteral("name=d"),
                                  QStringLiteral("d.audio_0"), QStringLiteral("!"), QStringLiteral("avdec_aac"),
                                  QStringLiteral("!"), QStringLiteral("fakesink")})
                     .isNull());
}

// With both sound sources, the microphone lies where the system sound does
// in the recording, five recordings out of five. The microphone is a source
// of its own (the monitor of a sink of the test's, made the default input),
// each burst of it played with one of the system sound's (of another tone).
// (A microphone on a clock of its own is av_sync_bench's: PipeWire's pipe
// source holds back what it is fed without saying so.)
TEST(AvSyncDesktop, MicrophoneAndSystemSoundLineUpInTheRecording)
{
    testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared); // the flash window
    testenv::DesktopLock sound(QStringLiteral("sound"));
    testenv::DesktopLock screen(QStringLiteral("screen"), testenv::DesktopLock::Mode::Shared);
    pulsetools::VirtualDevice virtualDevice;
    AppSettings::setBoolBeepOnStartOrStopRecord(false);
    AppSettings::setFPSName(QStringLiteral("30"));
    AppSettings::setBoolCaptureMouseCursor(false);
    const QString microphoneSink = QStringLiteral("SyncMicrophone");
    struct SinkBack {
        QString module;
        ~SinkBack() { pactl({QStringLiteral("unload-module"), module}); }
    } sinkBack{pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                      QStringLiteral("sink_name=") + microphoneSink,
                      QStringLiteral("sink_properties=device.description=") + microphoneSink})};
    ASSERT_FALSE(sinkBack.module.isEmpty());
    avsync::BurstPlayer microphone(microphoneSink);
    QString why;
    ASSERT_TRUE(microphone.start(&why)) << why.toStdString();
    // A new null sink of PulseAudio's renders seconds ahead until it is
    // suspended once: then in the short blocks the player asks for, so that
    // the player knows where its bursts play (PipeWire's run at once).
    if (!testenv::onPipeWire()) {
        pactl({QStringLiteral("suspend-sink"), microphoneSink, QStringLiteral("1")});
        pactl({QStringLiteral("suspend-sink"), microphoneSink, QStringLiteral("0")});
    }
    struct DefaultSourceBack {
        QString name = pactl({QStringLiteral("get-default-source")});
        ~DefaultSourceBack() { pactl({QStringLiteral("set-default-source"), name}); }
    } defaultSourceBack;
    pactl({QStringLiteral("set-default-source"), microphoneSink + QStringLiteral(".monitor")});
    AppSettings::setSelectedAudioDevice(RecordAudioSource::Both);
    avsync::BurstPlayer system(pulsetools::kVirtualDevice);
    ASSERT_TRUE(system.start(&why)) << why.toStdString();

    // The square is on the primary display here: the coordinator records a
    // region of the display the settings name, the primary one by default.
    const QRect pixels(1700, 860, 160, 160);
    const QRectF region(1700, 60, 160, 160);
    avsync::Flasher flasher(pixels);
    constexpr int kEvents = 3;
    constexpr double kBurstSeconds = 0.05;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        Take take;
        Take microphoneTake;
        take.path = QDir(testenv::home()).filePath(QStringLiteral("both%1.mp4").arg(run));
        FinishCounter delegate;
        auto manager = std::make_unique<RecordManager>();
        manager->setDelegate(&delegate);
        platform::Error error;
        ASSERT_TRUE(manager->startRegionRecord(QUrl::fromLocalFile(take.path), region, false, &error))
            << error.localizedDescription().toStdString();
        flashAndBurstBoth(take, microphoneTake, flasher, system, microphone, kEvents, kBurstSeconds);
        manager->stopRecord();
        ASSERT_TRUE(spinUntil([&] { return delegate.finishes() == 1; }, 60000));
        EXPECT_FALSE(delegate.failed());
        manager.reset();

        expectLinedUp(take.path, take, microphoneTake);
    }

    // The part kept after a writer error holds both the same way.
    std::vector<std::shared_ptr<ZTAVRecorder>> handedOut;
    FinishCounter delegate;
    auto manager = std::make_unique<RecordManager>(RecordManager::RecorderSource{
        [&]() -> std::shared_ptr<ZTAVRecorder> {
            handedOut.push_back(std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getScreenRecorder()));
            return handedOut.back();
        },
        [] { return std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getCameraRecorder()); },
        [](ZTAVRecorder* recorder) { RecorderRelease(recorder); }});
    manager->setDelegate(&delegate);
    Take take;
    Take microphoneTake;
    take.path = QDir(testenv::home()).filePath(QStringLiteral("kept.mp4"));
    ASSERT_TRUE(manager->startRegionRecord(QUrl::fromLocalFile(take.path), region, false));
    flashAndBurstBoth(take, microphoneTake, flasher, system, microphone, kEvents, kBurstSeconds);
    manager->AVRecorderUpdateRecorderStatus(
        handedOut.front().get(), statusCode(RecorderStatus::WriterError),
        {{QString::fromLatin1(kAVRecorderErrorDomainKey), QString::fromLatin1(kAVRecorderErrorWriteBufferDataFailed)}});
    ASSERT_TRUE(spinUntil([&] { return delegate.finishes() == 1; }, 60000));
    manager->stopRecord();
    ASSERT_TRUE(spinUntil([&] { return delegate.finishes() == 2; }, 60000));
    manager.reset();
    expectLinedUp(take.path, take, microphoneTake);
}
