// Sound against picture in whole recordings through the coordinator: a
// window flashes and a short burst plays into the virtual device at the same
// instants, and the file must show both together (support/AvSync.h). A
// recording with both sound sources must also hold the microphone track in
// step with the system sound.

#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "support/AvSync.h"
#include "support/DesktopLock.h"
#include "support/SoundDesktop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

namespace {

using sounddesktop::pactl;

// The flashing window, in X pixels of the primary display (1920x1080 at the
// origin), and the same square as the region recorded (points, y up).
const QRect kFlashRect(200, 200, 160, 160);
const QRectF kRegion(200, 1080 - 360, 160, 160);

constexpr double kSystemTone = 440.0;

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

void spinUntil(std::int64_t ns)
{
    while (avsync::monotonicNowNs() < ns - 2'000'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
    }
    avsync::waitUntil(ns);
}

// What one recording with flashes and bursts gives: the file and the
// instants of each flash and of each burst.
struct Take {
    QString path;
    std::vector<std::int64_t> flashNs;
    std::vector<std::int64_t> burstNs;
};

class AvSyncDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        AppSettings::setFPSName(QStringLiteral("30"));
        AppSettings::setBoolCaptureMouseCursor(false);
        folder = QDir(testenv::home()).filePath(QStringLiteral("Movies"));
        QDir().mkpath(folder);
    }

    // Records the flashing square with the current audio source; a flash and
    // a burst (of `tone`, 0 for noise) every second, at a phase of the frame
    // clock that changes every time.
    Take record(const QString& name, int events, avsync::BurstPlayer& player, double tone, double burstSeconds)
    {
        Take take;
        take.path = QDir(folder).filePath(name);
        avsync::Flasher flasher(kFlashRect);
        FinishCounter delegate;
        auto manager = std::make_unique<RecordManager>();
        manager->setDelegate(&delegate);
        platform::Error error;
        EXPECT_TRUE(manager->startRegionRecord(QUrl::fromLocalFile(take.path), kRegion, false, &error))
            << error.localizedDescription().toStdString();
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<std::int64_t> phase(0, 33'000'000);
        std::int64_t next = avsync::monotonicNowNs() + 1'500'000'000; // the recording settles first
        for (int i = 0; i < events; ++i) {
            const std::int64_t at = next + phase(random);
            spinUntil(at - 150'000'000);
            player.burstAt(at, tone, burstSeconds);
            spinUntil(at);
            const std::int64_t before = avsync::monotonicNowNs();
            flasher.setLit(true);
            take.flashNs.push_back((before + avsync::monotonicNowNs()) / 2);
            spinUntil(at + 100'000'000);
            flasher.setLit(false);
            next += 1'000'000'000;
        }
        spinUntil(next);
        manager->stopRecord();
        QElapsedTimer waited;
        waited.start();
        while (delegate.finishes() == 0 && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        EXPECT_EQ(delegate.finishes(), 1);
        EXPECT_FALSE(delegate.failed());
        manager.reset();
        const std::vector<std::int64_t> placed = player.placedNs();
        take.burstNs.assign(placed.end() - std::min<std::ptrdiff_t>(events, std::ptrdiff_t(placed.size())), placed.end());
        return take;
    }

    testenv::DesktopLock lock{QStringLiteral("sound")};
    sounddesktop::VirtualDevice virtualDevice;
    QString folder;
};

// A minute of system sound: each burst begins in the file where its flash
// does, within 15 ms to the end, and not some milliseconds off throughout.
TEST_F(AvSyncDesktopTest, SystemSoundStaysWithThePictureForAMinute)
{
    AppSettings::setSelectedAudioDevice(RecordAudioSource::SystemSound);
    avsync::BurstPlayer system(QString::fromLatin1(sounddesktop::VirtualDevice::kName));
    QString why;
    ASSERT_TRUE(system.start(&why)) << why.toStdString();
    constexpr int kEvents = 58;
    const Take take = record(QStringLiteral("sync.mp4"), kEvents, system, kSystemTone, 0.05);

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
        std::printf("burst %2d at %5.1f s: sound %+6.1f ms against the picture (flash shown %+.1f ms)\n", j,
                    onset, offsetMs, flashMs);
        if (j >= kEvents - 10)
            worstLate = std::max(worstLate, std::abs(offsetMs));
        offsets.push_back(offsetMs);
        EXPECT_LT(std::abs(offsetMs), 30.0) << "burst " << j;
    }
    EXPECT_LE(worstLate, 15.0) << "sound and picture parted by the end";
    std::nth_element(offsets.begin(), offsets.begin() + kEvents / 2, offsets.end());
    EXPECT_LE(std::abs(offsets[kEvents / 2]), 6.0) << "the sound is off by a fixed amount";
}

// With both sound sources, the microphone track lies where the system sound
// does in the merged recording, five recordings out of five. The microphone
// here is the virtual device itself (made the default input), so both tracks
// carry each burst (of noise: two copies of a tone could cancel out): apart
// by d, the merged burst lasts d longer than it was.
TEST_F(AvSyncDesktopTest, MicrophoneAndSystemSoundLineUpInTheMergedRecording)
{
    struct DefaultSourceBack {
        QString name = pactl({QStringLiteral("get-default-source")});
        ~DefaultSourceBack() { pactl({QStringLiteral("set-default-source"), name}); }
    } defaultSourceBack;
    pactl({QStringLiteral("set-default-source"), QString::fromLatin1(sounddesktop::VirtualDevice::kName) + QStringLiteral(".monitor")});
    AppSettings::setSelectedAudioDevice(RecordAudioSource::Both);
    avsync::BurstPlayer system(QString::fromLatin1(sounddesktop::VirtualDevice::kName));
    QString why;
    ASSERT_TRUE(system.start(&why)) << why.toStdString();
    constexpr int kEvents = 3;
    constexpr double kBurstSeconds = 0.05;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const Take take = record(QStringLiteral("both%1.mp4").arg(run), kEvents, system, 0.0, kBurstSeconds);
        const auto bursts = avsync::burstsIn(take.path, 0.0);
        ASSERT_EQ(bursts.size(), std::size_t(kEvents));
        for (int j = 0; j < kEvents; ++j) {
            const double apartMs = (bursts[std::size_t(j)].end - bursts[std::size_t(j)].begin - kBurstSeconds) * 1e3;
            std::printf("run %d burst %d: microphone and system sound %.1f ms apart\n", run, j, apartMs);
            EXPECT_LE(std::abs(apartMs), 25.0) << "burst " << j;
        }
    }
}

} // namespace
