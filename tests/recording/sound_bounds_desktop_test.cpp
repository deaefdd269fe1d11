// The sound of region recordings through the coordinator on the test
// desktop, for every sound choice and two kinds of microphone: the
// desktop's own "Mic" (small runs, on time) and the server's sine source
// (blocks of up to two seconds, ahead of their time). The sound begins
// within one frame of the picture and ends within one AAC frame of it, the
// microphone's tone without a gap; and the level the panel's meter shows
// moves with the microphone alone.

#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/PulseTools.h"
#include "support/SineSourceMicrophone.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using pulsetools::pactl;
using testsound::SineSourceMicrophone;

class Reports : public RecorderManagerDelegate {
public:
    Reports() { m_clock.start(); }
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl&, double, bool,
                                                        const platform::Error* error) override
    {
        std::lock_guard lock(m_mutex);
        ++m_finishes;
        m_failed = m_failed || error;
    }
    void RecorderManagerUpdateAudioLevel(RecordManager*, float level) override
    {
        std::lock_guard lock(m_mutex);
        m_levels.push_back({m_clock.elapsed(), level});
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
    struct Level {
        qint64 atMs; // since the reports began
        float level;
    };
    std::vector<Level> levels()
    {
        std::lock_guard lock(m_mutex);
        return m_levels;
    }
    void restartClock()
    {
        std::lock_guard lock(m_mutex);
        m_clock.restart();
        m_levels.clear();
    }

private:
    std::mutex m_mutex; // guards everything below
    QElapsedTimer m_clock;
    int m_finishes = 0;
    bool m_failed = false;
    std::vector<Level> m_levels;
};

class SoundBoundsDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        AppSettings::setFPSName(QStringLiteral("30"));
        folder = QDir(testenv::home()).filePath(QStringLiteral("Movies"));
        QDir().mkpath(folder);
    }

    // A region recording of `milliseconds` with the sound choice `source`;
    // the file's path once the finish is reported.
    QString record(const QString& name, qint64 source, int milliseconds, Reports& reports)
    {
        AppSettings::setSelectedAudioDevice(source);
        RecordManager manager;
        manager.setDelegate(&reports);
        const QString path = QDir(folder).filePath(name);
        platform::Error error;
        EXPECT_TRUE(manager.startRegionRecord(QUrl::fromLocalFile(path), QRectF(0, 0, 640, 360), true, &error))
            << error.localizedDescription().toStdString();
        reports.restartClock();
        testenv::spinFor(milliseconds);
        manager.stopRecord();
        EXPECT_TRUE(testenv::spinUntil([&] { return reports.finishes() > 0; }, 60000));
        EXPECT_FALSE(reports.failed());
        return path;
    }

    testenv::DesktopLock lock{QStringLiteral("sound")};
    pulsetools::VirtualDevice virtualDevice;
    QString folder;
};

// The share of 100-ms windows of the first channel that hold the tone.
double shareWithTone(const mediaprobe::Samples& samples, double frequency)
{
    if (samples.channels <= 0 || samples.sampleRate < 10)
        return 0.0;
    const std::size_t window = std::size_t(samples.sampleRate / 10) * std::size_t(samples.channels);
    int windows = 0, withTone = 0;
    for (std::size_t begin = 0; begin + window <= samples.data.size(); begin += window) {
        const std::vector<float> piece(samples.data.begin() + std::ptrdiff_t(begin),
                                       samples.data.begin() + std::ptrdiff_t(begin + window));
        ++windows;
        withTone += mediaprobe::toneAmplitude(piece, samples.channels, 0, samples.sampleRate, frequency) > 0.05;
    }
    return windows > 0 ? double(withTone) / windows : 0.0;
}

TEST_F(SoundBoundsDesktop, TheSoundBeginsAndEndsWithThePictureWithEverySoundChoice)
{
    struct Case {
        qint64 source;
        bool sineSource; // the microphone is the server's sine source
    };
    const Case cases[] = {
        {RecordAudioSource::None, false},       {RecordAudioSource::SystemSound, false},
        {RecordAudioSource::Microphone, false}, {RecordAudioSource::Both, false},
        {RecordAudioSource::Microphone, true},  {RecordAudioSource::Both, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound choice " << c.source << (c.sineSource ? ", the sine source" : ""));
        if (c.sineSource && !SineSourceMicrophone::available())
            continue;
        std::optional<SineSourceMicrophone> sine;
        if (c.sineSource) {
            sine.emplace();
            ASSERT_TRUE(sine->loaded());
        }
        Reports reports;
        const QString path =
            record(QStringLiteral("choice%1%2.mp4").arg(c.source).arg(c.sineSource ? "-sine" : ""), c.source, 3000, reports);

        const auto info = mediaprobe::probe(path);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        const auto videos = info.streamsOfType(QStringLiteral("video"));
        const auto audios = info.streamsOfType(QStringLiteral("audio"));
        ASSERT_EQ(videos.size(), 1);
        ASSERT_EQ(audios.size(), c.source == RecordAudioSource::None ? 0 : 1);
        if (audios.isEmpty())
            continue;
        const double pictureStart = videos[0].startTime;
        const double pictureEnd = videos[0].startTime + videos[0].duration;
        const double soundStart = audios[0].startTime;
        const double soundEnd = audios[0].startTime + audios[0].duration;
        std::printf("sound choice %lld%s: picture %.4f to %.4f s, sound %.4f to %.4f s\n", (long long)c.source,
                    c.sineSource ? " (sine source)" : "", pictureStart, pictureEnd, soundStart, soundEnd);
        EXPECT_LE(std::abs(soundStart - pictureStart), 1.0 / 30.0);
        ASSERT_GT(audios[0].sampleRate, 0);
        EXPECT_LE(std::abs(soundEnd - pictureEnd), 1024.0 / audios[0].sampleRate);
        if (c.source == RecordAudioSource::Microphone || c.source == RecordAudioSource::Both) {
            // The tone from the first 100 ms to the last: none of it silent
            // at the start or missing at the end.
            const auto samples = mediaprobe::decodeAudio(path, audios[0].sampleRate, audios[0].channels);
            EXPECT_EQ(shareWithTone(samples, SineSourceMicrophone::kFrequency), 1.0);
        }
    }
}

// The level the coordinator hands on ten times a second, which the panel's
// meter draws: with the microphone alone it is the microphone's, every
// time, also where the microphone delivers in blocks of seconds.
TEST_F(SoundBoundsDesktop, TheMeterShowsTheMicrophoneAlone)
{
    for (const bool sineSource : {false, true}) {
        SCOPED_TRACE(sineSource ? "the sine source" : "the desktop's microphone");
        if (sineSource && !SineSourceMicrophone::available())
            continue;
        std::optional<SineSourceMicrophone> sine;
        if (sineSource) {
            sine.emplace();
            ASSERT_TRUE(sine->loaded());
        }
        Reports reports;
        record(QStringLiteral("meter%1.mp4").arg(sineSource ? "-sine" : ""), RecordAudioSource::Microphone, 6000,
               reports);
        // From 3 s on (the first block has come by then); the reports end
        // with the stop.
        int shown = 0, grey = 0;
        for (const Reports::Level& level : reports.levels()) {
            if (level.atMs < 3000 || level.atMs > 5800)
                continue;
            // The tone is at about -9 dB: 7 on this scale. Silence is 0.
            (level.level > 1.0f ? shown : grey) += 1;
        }
        std::printf("%s: %d reports with the level, %d grey\n", sineSource ? "sine source" : "desktop microphone",
                    shown, grey);
        EXPECT_GT(shown, 10);
        EXPECT_EQ(grey, 0);
    }
}

} // namespace
