// Sound against picture in whole recordings through the coordinator: a
// window flashes and a short tone burst plays into the virtual device at the
// same instants, and the file must show both together (support/AvSync.h). A
// recording with both sound sources must also hold the microphone in step
// with the system sound: there a burst goes into each at once.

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
constexpr double kMicrophoneTone = 2000.0;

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
// instants of each flash and of each burst into each sink.
struct Take {
    QString path;
    std::vector<std::int64_t> flashNs;
    std::vector<std::int64_t> systemNs;
    std::vector<std::int64_t> microphoneNs;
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
    // a burst (into each player given) every second or so, at a phase of the
    // frame clock that changes every time.
    Take record(const QString& name, int events, avsync::BurstPlayer& system, avsync::BurstPlayer* microphone,
                const QRectF& region = kRegion)
    {
        Take take;
        take.path = QDir(folder).filePath(name);
        avsync::Flasher flasher(kFlashRect);
        FinishCounter delegate;
        auto manager = std::make_unique<RecordManager>();
        manager->setDelegate(&delegate);
        platform::Error error;
        EXPECT_TRUE(manager->startRegionRecord(QUrl::fromLocalFile(take.path), region, false, &error))
            << error.localizedDescription().toStdString();
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<std::int64_t> phase(0, 33'000'000);
        std::int64_t next = avsync::monotonicNowNs() + 1'500'000'000; // the recording settles first
        for (int i = 0; i < events; ++i) {
            const std::int64_t at = next + phase(random);
            spinUntil(at - 150'000'000);
            system.burstAt(at, kSystemTone, 0.05);
            if (microphone)
                microphone->burstAt(at, kMicrophoneTone, 0.05);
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
        take.systemNs = system.placedNs();
        if (microphone)
            take.microphoneNs = microphone->placedNs();
        return take;
    }

    testenv::DesktopLock lock{QStringLiteral("sound")};
    sounddesktop::VirtualDevice virtualDevice;
    QString folder;
};

// A minute of system sound: each burst begins in the file where its flash
// does, within 15 ms, to the end.
TEST_F(AvSyncDesktopTest, SystemSoundStaysWithThePictureForAMinute)
{
    AppSettings::setSelectedAudioDevice(RecordAudioSource::SystemSound);
    avsync::BurstPlayer system(QString::fromLatin1(sounddesktop::VirtualDevice::kName));
    QString why;
    ASSERT_TRUE(system.start(&why)) << why.toStdString();
    const int kEvents = qEnvironmentVariableIsSet("AVSYNC_EVENTS") ? qEnvironmentVariableIntValue("AVSYNC_EVENTS") : 58;
    const bool full = qEnvironmentVariableIsSet("AVSYNC_FULL");
    const Take take = record(QStringLiteral("sync.mp4"), kEvents, system, nullptr, full ? QRectF(0, 0, 1920, 1080) : kRegion);

    const auto flashes = avsync::flashesIn(take.path, full ? kFlashRect : QRect());
    const auto onsets = avsync::burstOnsetsIn(take.path, kSystemTone);
    ASSERT_EQ(flashes.size(), std::size_t(kEvents));
    ASSERT_EQ(onsets.size(), std::size_t(kEvents));
    ASSERT_EQ(take.systemNs.size(), std::size_t(kEvents));
    const std::int64_t start = avsync::fileStartNs(flashes, take.flashNs);
    double worstLate = 0.0;
    for (int j = 0; j < kEvents; ++j) {
        const double offsetMs = (double(start) + onsets[std::size_t(j)] * 1e9 - double(take.systemNs[std::size_t(j)])) / 1e6;
        const double flashMs = double(take.flashNs[std::size_t(j)] - take.systemNs[std::size_t(j)]) / 1e6;
        std::printf("burst %2d at %5.1f s: sound %+6.1f ms against the picture (flash shown %+.1f ms)\n", j,
                    onsets[std::size_t(j)], offsetMs, flashMs);
        if (j >= kEvents - 10)
            worstLate = std::max(worstLate, std::abs(offsetMs));
        EXPECT_LT(std::abs(offsetMs), 30.0) << "burst " << j;
    }
    EXPECT_LE(worstLate, 15.0) << "sound and picture parted by the end";
}

// With both sound sources, a burst played into the microphone and the
// virtual device at once lies at one place in the merged recording, five
// recordings out of five.
TEST_F(AvSyncDesktopTest, MicrophoneAndSystemSoundLineUpInTheMergedRecording)
{
    // A microphone that can be played into: a null sink's monitor made a
    // source of its own, as the default input.
    sounddesktop::Module feed(QStringLiteral("module-null-sink"),
                              {QStringLiteral("sink_name=BurstMicFeed"),
                               QStringLiteral("sink_properties=device.description=BurstMicFeed")});
    sounddesktop::Module microphoneSource(QStringLiteral("module-remap-source"),
                                          {QStringLiteral("master=BurstMicFeed.monitor"),
                                           QStringLiteral("source_name=BurstMic"),
                                           QStringLiteral("source_properties=device.description=BurstMic")});
    ASSERT_TRUE(feed.isLoaded() && microphoneSource.isLoaded());
    const QString defaultSource = pactl({QStringLiteral("get-default-source")});
    pactl({QStringLiteral("set-default-source"), QStringLiteral("BurstMic")});
    AppSettings::setSelectedAudioDevice(RecordAudioSource::Both);

    avsync::BurstPlayer system(QString::fromLatin1(sounddesktop::VirtualDevice::kName));
    avsync::BurstPlayer microphone(QStringLiteral("BurstMicFeed"));
    QString why;
    ASSERT_TRUE(system.start(&why)) << why.toStdString();
    ASSERT_TRUE(microphone.start(&why)) << why.toStdString();
    constexpr int kEvents = 3;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const Take take = record(QStringLiteral("both%1.mp4").arg(run), kEvents, system, &microphone);
        const auto systemOnsets = avsync::burstOnsetsIn(take.path, kSystemTone);
        const auto microphoneOnsets = avsync::burstOnsetsIn(take.path, kMicrophoneTone);
        ASSERT_EQ(systemOnsets.size(), std::size_t(kEvents));
        ASSERT_EQ(microphoneOnsets.size(), std::size_t(kEvents));
        for (int j = 0; j < kEvents; ++j) {
            // The two bursts were placed at one instant (to well under 1 ms).
            const double placedApartMs =
                double(take.microphoneNs[std::size_t(run * kEvents + j)] - take.systemNs[std::size_t(run * kEvents + j)]) / 1e6;
            const double apartMs = (microphoneOnsets[std::size_t(j)] - systemOnsets[std::size_t(j)]) * 1e3 - placedApartMs;
            std::printf("run %d burst %d: microphone %+6.1f ms against system sound\n", run, j, apartMs);
            EXPECT_LE(std::abs(apartMs), 25.0) << "burst " << j;
        }
    }
    pactl({QStringLiteral("set-default-source"), defaultSource});
}

} // namespace
