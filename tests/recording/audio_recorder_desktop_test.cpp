// The microphone recorder against the test desktop's sound server: its
// default source "Mic" plays a 1000 Hz sine.

#include "recording/ZTAudioRecorder.h"

#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/RecorderReports.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using MicrophoneReports = testreports::RecorderReports;

const platform::AudioCaptureDevice kMic{QStringLiteral("Mic"), QStringLiteral("Mic")};

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

} // namespace

TEST(ZTAudioRecorderDesktop, RecordsAnM4aWithThePauseLeftOut)
{
    // Its level and tone: no other test may change the microphone meanwhile.
    testenv::DesktopLock lock(QStringLiteral("sound"));
    const QString path = QDir(testenv::home()).filePath(QStringLiteral("Screen Capture 1.m4a"));
    MicrophoneReports reports;
    ZTAudioRecorder recorder;
    recorder.setDelegate(&reports);
    recorder.setAudioDevice(kMic);

    QElapsedTimer wall;
    wall.start();
    platform::Error error;
    ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(path), &error)) << error.localizedDescription().toStdString();
    EXPECT_TRUE(recorder.isRecording());
    ASSERT_TRUE(reports.waitFor(QStringLiteral("status 2")));

    // The level of what is recorded: a sine of amplitude 0.5 is about -9 dB,
    // which the meter turns into 20 * 10^(-0.45), about 7.1. The test sine
    // source delivers in bursts up to 2 s apart, so wait for its first one.
    sleepSeconds(1.0);
    for (int i = 0; i < 50 && (reports.levels().empty() || reports.levels().back() == 0.0f); ++i) {
        recorder.updateAudioLevelTimer();
        sleepSeconds(0.1);
    }
    ASSERT_FALSE(reports.levels().empty());
    EXPECT_NEAR(reports.levels().back(), 7.1f, 1.5f);

    recorder.pauseRecording();
    EXPECT_TRUE(recorder.isPaused());
    QElapsedTimer pause;
    pause.start();
    sleepSeconds(1.5);
    recorder.resumeRecording();
    const double pausedFor = pause.elapsed() / 1000.0;
    EXPECT_FALSE(recorder.isPaused());
    sleepSeconds(1.0);
    recorder.stopRecording();
    const double recordedFor = wall.elapsed() / 1000.0 - pausedFor;
    EXPECT_FALSE(recorder.isRecording());

    ASSERT_TRUE(reports.waitFor(QStringLiteral("finish ") + path));
    EXPECT_EQ(reports.events(), (QStringList{QStringLiteral("status 2"), QStringLiteral("status 4"),
                                             QStringLiteral("finish ") + path}));
    EXPECT_FALSE(recorder.lastError().has_value());
    EXPECT_NEAR(recorder.recordingDuration(), std::floor(recordedFor), 1.0); // whole seconds
    EXPECT_EQ(recorder.recordedFileSize(), QFileInfo(path).size());

    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_EQ(probe.formatTags.value(QStringLiteral("major_brand")).toString(), QStringLiteral("M4A "));
    ASSERT_EQ(probe.streams.size(), 1);
    const mediaprobe::StreamInfo& audio = probe.streams.front();
    EXPECT_EQ(audio.codecName, QStringLiteral("aac"));
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(probe.duration, recordedFor, 0.3);

    // The microphone's tone is in the file, on both channels. (Its full
    // level measures about 0.35; under a heavily loaded machine parts of the
    // take have come out as filled silence, which lowers the average. No tone
    // at all measures near 0.)
    const mediaprobe::Samples samples = mediaprobe::decodeAudio(path, 44100, 2);
    ASSERT_GT(samples.frameCount(), 44100);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_GT(mediaprobe::toneAmplitude(samples.data, 2, channel, 44100, 1000.0), 0.05) << "channel " << channel;
}

TEST(ZTAudioRecorderDesktop, AnUnwritableFolderGivesAnErrorAndStillEnds)
{
    // Root may write anywhere; a path through a plain file cannot be created by anyone.
    const QString blocker = QDir(testenv::home()).filePath(QStringLiteral("not-a-folder"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + QStringLiteral("/track.m4a");
    MicrophoneReports reports;
    ZTAudioRecorder recorder;
    recorder.setDelegate(&reports);
    recorder.setAudioDevice(kMic);

    platform::Error error;
    EXPECT_FALSE(recorder.startRecording(QUrl::fromLocalFile(path), &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_TRUE(error.localizedDescription().contains(path)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(reports.waitFor(QStringLiteral("finish ") + path));
    EXPECT_EQ(reports.events(), (QStringList{QStringLiteral("status 4"), QStringLiteral("finish ") + path}));
    ASSERT_TRUE(recorder.lastError().has_value());

    // A stop afterwards has nothing more to end.
    recorder.stopRecording();
    sleepSeconds(0.1);
    EXPECT_EQ(reports.events().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ZTAudioRecorderDesktop, AMissingMicrophoneStillGivesAFile)
{
    const QString path = QDir(testenv::home()).filePath(QStringLiteral("silent.m4a"));
    MicrophoneReports reports;
    ZTAudioRecorder recorder;
    recorder.setDelegate(&reports);
    recorder.setAudioDevice(platform::AudioCaptureDevice{QStringLiteral("No_Such_Mic"), QStringLiteral("Gone")});
    ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(reports.waitFor(QStringLiteral("status 2")));
    ASSERT_TRUE(recorder.lastError().has_value());
    EXPECT_EQ(recorder.lastError()->domain, QStringLiteral("PulseAudioErrorDomain"));
    recorder.stopRecording();
    ASSERT_TRUE(reports.waitFor(QStringLiteral("finish ") + path));
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST(ZTAudioRecorderDesktop, ReleasingTheRecorderInsideItsFinishReport)
{
    // The coordinator lets go of a recorder when it hears the finish.
    struct Releaser : MicrophoneReports {
        std::unique_ptr<ZTAudioRecorder> recorder;
        void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder* r, const QString& path) override
        {
            recorder.reset();
            MicrophoneReports::AVRecorderDidFinishRecorderWithOutputFilePath(r, path);
        }
    } reports;
    const QString path = QDir(testenv::home()).filePath(QStringLiteral("released.m4a"));
    reports.recorder = std::make_unique<ZTAudioRecorder>();
    reports.recorder->setDelegate(&reports);
    reports.recorder->setAudioDevice(kMic);
    ASSERT_TRUE(reports.recorder->startRecording(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(reports.waitFor(QStringLiteral("status 2")));
    sleepSeconds(0.5);
    reports.recorder->stopRecording();
    ASSERT_TRUE(reports.waitFor(QStringLiteral("finish ") + path));
    EXPECT_TRUE(mediaprobe::probe(path).ok);
}
