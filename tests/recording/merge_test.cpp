// The microphone-track merge on real files made by the ffmpeg program: the
// video must come through bit for bit, both tones must be in the one audio
// track at their own strength, and a failure must leave everything as it was.
#include "platform/media/AudioTrackMerge.h"
#include "recording/FFAVEditor.h"
#include "shared/CommLog.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/MediaProbe.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <vector>

#include <signal.h>
#include <sys/resource.h>

using platform::AudioTrackMerge;

namespace {

constexpr double kVideoSeconds = 4.0;

void runTool(const QString& program, const QStringList& arguments)
{
    QString standardError;
    if (mediaprobe::run(program, arguments, 60000, &standardError).isNull())
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << standardError.toStdString();
}

// The tones have ffmpeg's sine amplitude of 1/8, times `gain`.
void makeRecording(const QString& path, bool withAudio, bool withVideo = true, double gain = 1.0)
{
    QStringList args{"-v", "error", "-y"};
    if (withVideo)
        args << "-f" << "lavfi" << "-i" << "testsrc=size=320x240:rate=30";
    if (withAudio)
        args << "-f" << "lavfi" << "-i" << "sine=frequency=440:sample_rate=48000";
    args << "-t" << QString::number(kVideoSeconds);
    if (withVideo)
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p";
    if (withAudio)
        args << "-af" << QString("volume=%1").arg(gain) << "-c:a" << "aac" << "-b:a" << "128k" << "-ac" << "2";
    args << path;
    runTool("ffmpeg", args);
}

void makeTrack(const QString& path, double seconds, double gain = 1.0)
{
    runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100", "-t",
                       QString::number(seconds), "-af", QString("volume=%1").arg(gain), "-ac", "2", "-c:a", "aac",
                       "-b:a", "128k", path});
}

QByteArray sha256(const QString& path)
{
    return QCryptographicHash::hash(testfiles::readFile(path), QCryptographicHash::Sha256).toHex();
}

struct Probe {
    int videoStreams = 0;
    int audioStreams = 0;
    QString audioCodec;
    int sampleRate = 0;
    int channels = 0;
    double videoDuration = 0;
    double audioDuration = 0;
    double formatDuration = 0;
};

Probe probe(const QString& path)
{
    const mediaprobe::ProbeResult result = mediaprobe::probe(path);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    Probe probe;
    probe.formatDuration = result.duration;
    const auto video = result.streamsOfType("video");
    const auto audio = result.streamsOfType("audio");
    probe.videoStreams = int(video.size());
    probe.audioStreams = int(audio.size());
    if (!video.isEmpty())
        probe.videoDuration = video.first().duration;
    if (!audio.isEmpty()) {
        probe.audioCodec = audio.first().codecName;
        probe.sampleRate = audio.first().sampleRate;
        probe.channels = audio.first().channels;
        probe.audioDuration = audio.first().duration;
    }
    return probe;
}

// The file's audio at its own rate and channel count.
mediaprobe::Samples decoded(const QString& path)
{
    const Probe info = probe(path);
    return mediaprobe::decodeAudio(path, info.sampleRate, info.channels);
}

// Amplitude of one frequency in the first channel over [from, from + 0.5 s);
// -1 when the audio ends before.
double toneAmplitude(const mediaprobe::Samples& samples, double frequency, double from)
{
    const size_t begin = size_t(from * samples.sampleRate) * size_t(samples.channels);
    const size_t length = size_t(samples.sampleRate / 2) * size_t(samples.channels);
    if (samples.channels <= 0 || begin + length > samples.data.size())
        return -1.0;
    const std::vector<float> window(samples.data.begin() + qsizetype(begin),
                                    samples.data.begin() + qsizetype(begin + length));
    return mediaprobe::toneAmplitude(window, samples.channels, 0, samples.sampleRate, frequency);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct Outcome {
    AudioTrackMerge::Status status = AudioTrackMerge::Status::Waiting;
    QString error;
};

Outcome mergeDirectly(const QString& recording, const QString& track)
{
    auto merge = AudioTrackMerge::create(recording, track);
    merge->start();
    merge->waitUntilFinished();
    return {merge->status(), merge->errorDescription()};
}

class MergeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_recording = m_folder.filePath("Screen Capture 2.mp4");
        m_track = m_folder.filePath("Screen Capture 2.m4a");
    }

    QTemporaryDir m_folder{testenv::home() + "/Movies-XXXXXX"};
    QString m_recording;
    QString m_track;
};

// --- Success ------------------------------------------------------------------------

TEST_F(MergeTest, MergedRecordingKeepsTheVideoAndHoldsBothTonesAtFullStrength)
{
    makeRecording(m_recording, true);
    makeTrack(m_track, kVideoSeconds);
    const QString videoBefore = mediaprobe::streamHash(m_recording);
    const auto permissionsBefore = QFileInfo(m_recording).permissions();
    const double ownAmplitude = toneAmplitude(decoded(m_recording), 440, 1.0);
    const double micAmplitude = toneAmplitude(decoded(m_track), 1000, 1.0);
    ASSERT_GT(ownAmplitude, 0.05);
    ASSERT_GT(micAmplitude, 0.05);

    std::mutex mutex;
    std::vector<float> progress;
    bool completed = false;
    bool progressAfterCompletion = false;
    std::promise<QString> finished;
    FFAVEditor::ExportMergeVideo(
        m_recording, m_track,
        [&](const QString& path) {
            {
                std::lock_guard lock(mutex);
                completed = true;
            }
            finished.set_value(path);
        },
        [&](float value) {
            std::lock_guard lock(mutex);
            progressAfterCompletion = progressAfterCompletion || completed;
            progress.push_back(value);
        });
    EXPECT_EQ(finished.get_future().get(), m_recording);

    EXPECT_EQ(entries(m_folder.path()), QStringList{"Screen Capture 2.mp4"});
    EXPECT_EQ(mediaprobe::streamHash(m_recording), videoBefore);
    EXPECT_EQ(QFileInfo(m_recording).permissions(), permissionsBefore);

    const Probe merged = probe(m_recording);
    EXPECT_EQ(merged.videoStreams, 1);
    ASSERT_EQ(merged.audioStreams, 1);
    EXPECT_EQ(merged.audioCodec, "aac");
    EXPECT_EQ(merged.sampleRate, 48000); // the recording's own audio format wins
    EXPECT_EQ(merged.channels, 2);
    EXPECT_LE(merged.audioDuration, merged.videoDuration + 1024.0 / 48000 + 1e-3);

    const mediaprobe::Samples mixed = decoded(m_recording);
    for (double from : {0.5, 1.0, 3.0}) {
        // Summed at gain 1: each tone keeps its own strength.
        EXPECT_NEAR(toneAmplitude(mixed, 440, from), ownAmplitude, ownAmplitude * 0.15) << from;
        EXPECT_NEAR(toneAmplitude(mixed, 1000, from), micAmplitude, micAmplitude * 0.15) << from;
        EXPECT_LT(toneAmplitude(mixed, 700, from), 0.01) << from;
    }

    std::lock_guard lock(mutex);
    EXPECT_FALSE(progressAfterCompletion);
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_GE(progress[i], 0.0f);
        EXPECT_LE(progress[i], 1.0f);
        if (i > 0)
            EXPECT_GE(progress[i], progress[i - 1]);
    }
    const QString log = testfiles::readText(CommLog::LogFile());
    EXPECT_TRUE(log.contains("Start Megre:{\nVideo Path : " + m_recording + "\n Audio Path : " + m_track + "\n}"));
    EXPECT_TRUE(log.contains("Completed"));
    EXPECT_FALSE(log.contains("Merge error :"));
}

TEST_F(MergeTest, TrackLengthAndRecordingWithoutAudio)
{
    struct Case {
        const char* name;
        bool recordingHasAudio;
        double trackSeconds;
        int expectedRate;
        bool micAtThreeSeconds;
    };
    const Case cases[] = {
        {"no own audio", false, kVideoSeconds, 44100, true},
        {"longer track is cut", true, 8.0, 48000, true},
        {"shorter track leaves silence", false, 2.0, 44100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeRecording(m_recording, c.recordingHasAudio);
        makeTrack(m_track, c.trackSeconds);
        const QString videoBefore = mediaprobe::streamHash(m_recording);

        const Outcome outcome = mergeDirectly(m_recording, m_track);
        ASSERT_EQ(outcome.status, AudioTrackMerge::Status::Completed) << outcome.error.toStdString();
        EXPECT_EQ(entries(m_folder.path()), QStringList{"Screen Capture 2.mp4"});
        EXPECT_EQ(mediaprobe::streamHash(m_recording), videoBefore);

        const Probe merged = probe(m_recording);
        EXPECT_EQ(merged.videoStreams, 1);
        ASSERT_EQ(merged.audioStreams, 1);
        EXPECT_EQ(merged.sampleRate, c.expectedRate);
        const double frame = 1024.0 / c.expectedRate;
        EXPECT_LE(merged.audioDuration, merged.videoDuration + frame + 1e-3);
        EXPECT_GE(merged.audioDuration, merged.videoDuration - frame - 1e-3);
        EXPECT_LE(merged.formatDuration, merged.videoDuration + frame + 1e-3);

        const mediaprobe::Samples mixed = decoded(m_recording);
        EXPECT_GT(toneAmplitude(mixed, 1000, 0.5), 0.05);
        if (c.micAtThreeSeconds)
            EXPECT_GT(toneAmplitude(mixed, 1000, 3.0), 0.05);
        else
            EXPECT_LT(toneAmplitude(mixed, 1000, 3.0), 0.005);
        if (c.recordingHasAudio)
            EXPECT_GT(toneAmplitude(mixed, 440, 3.0), 0.05);
        else
            EXPECT_LT(toneAmplitude(mixed, 440, 1.0), 0.005);
        QFile::remove(m_recording);
    }
}

TEST_F(MergeTest, LoudTracksAreClampedNotScaledDown)
{
    makeRecording(m_recording, true, true, 7.0); // peaks of 0.875 each
    makeTrack(m_track, kVideoSeconds, 7.0);
    const Outcome outcome = mergeDirectly(m_recording, m_track);
    ASSERT_EQ(outcome.status, AudioTrackMerge::Status::Completed) << outcome.error.toStdString();

    const mediaprobe::Samples mixed = decoded(m_recording);
    ASSERT_FALSE(mixed.data.empty());
    float peak = 0;
    for (float sample : mixed.data)
        peak = std::max(peak, std::abs(sample));
    EXPECT_LE(peak, 1.1f);  // the sum reaches 1.75 unclamped
    EXPECT_GE(peak, 0.95f); // a mixer that halves the inputs stays near 0.875
}

// --- Failures ------------------------------------------------------------------------

TEST_F(MergeTest, FailureLeavesTheRecordingAndTheTrackAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<void(const QString& recording, const QString& track)> prepare;
    };
    const Case cases[] = {
        {"missing track", [](const QString& recording, const QString&) { makeRecording(recording, true); }},
        {"empty track",
         [](const QString& recording, const QString& track) {
             makeRecording(recording, true);
             testfiles::writeFile(track, QByteArray());
         }},
        {"corrupt track",
         [](const QString& recording, const QString& track) {
             makeRecording(recording, true);
             QByteArray garbage;
             for (int i = 0; i < 50000; ++i)
                 garbage.append(char((i * 7919 + 13) & 0xff));
             testfiles::writeFile(track, garbage);
         }},
        {"track without audio",
         [](const QString& recording, const QString& track) {
             makeRecording(recording, true);
             const QString videoOnly = QFileInfo(track).absolutePath() + "/video-only.mp4";
             makeRecording(videoOnly, false);
             QFile::rename(videoOnly, track);
         }},
        {"recording without video",
         [](const QString& recording, const QString& track) {
             makeRecording(recording, true, false);
             makeTrack(track, kVideoSeconds);
         }},
        {"recording is not a media file",
         [](const QString& recording, const QString& track) {
             testfiles::writeFile(recording, QByteArray("not a movie"));
             makeTrack(track, kVideoSeconds);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(m_recording, m_track);
        const QStringList before = entries(m_folder.path());
        const QByteArray recordingHash = sha256(m_recording);
        const bool trackExisted = QFileInfo::exists(m_track);
        const QByteArray trackHash = sha256(m_track);

        const Outcome outcome = mergeDirectly(m_recording, m_track);
        EXPECT_EQ(outcome.status, AudioTrackMerge::Status::Failed);
        EXPECT_FALSE(outcome.error.isEmpty());
        EXPECT_EQ(sha256(m_recording), recordingHash);
        EXPECT_EQ(QFileInfo::exists(m_track), trackExisted);
        EXPECT_EQ(sha256(m_track), trackHash);
        EXPECT_EQ(entries(m_folder.path()), before);
        QFile::remove(m_recording);
        QFile::remove(m_track);
    }
}

// Root ignores permissions, but not a file size limit: writing past it fails
// as a full disk would.
TEST_F(MergeTest, WriteFailureLeavesTheRecordingAsItWas)
{
    makeRecording(m_recording, true);
    makeTrack(m_track, kVideoSeconds);
    const QByteArray recordingHash = sha256(m_recording);
    const QByteArray trackHash = sha256(m_track);
    const QStringList before = entries(m_folder.path());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(QFileInfo(m_recording).size() / 2);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Outcome outcome = mergeDirectly(m_recording, m_track);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(outcome.status, AudioTrackMerge::Status::Failed);
    EXPECT_TRUE(outcome.error.contains("cannot be written")) << outcome.error.toStdString();
    EXPECT_EQ(sha256(m_recording), recordingHash);
    EXPECT_EQ(sha256(m_track), trackHash);
    EXPECT_EQ(entries(m_folder.path()), before);
}

TEST_F(MergeTest, FailedMergeStillCompletesWithTheRecordingsPathAndLogsTheReason)
{
    makeRecording(m_recording, true);
    const QByteArray recordingHash = sha256(m_recording);

    std::atomic<bool> completed{false};
    std::atomic<bool> progressAfterCompletion{false};
    std::promise<QString> finished;
    FFAVEditor::ExportMergeVideo(
        m_recording, m_track,
        [&](const QString& path) {
            completed = true;
            finished.set_value(path);
        },
        [&](float) {
            if (completed)
                progressAfterCompletion = true;
        });
    EXPECT_EQ(finished.get_future().get(), m_recording);
    EXPECT_FALSE(progressAfterCompletion);
    EXPECT_EQ(sha256(m_recording), recordingHash);
    const QString log = testfiles::readText(CommLog::LogFile());
    EXPECT_TRUE(log.contains("Merge error :The microphone track " + m_track + " does not exist."));
    EXPECT_TRUE(log.contains("Completed"));
}

TEST_F(MergeTest, CancelledMergeChangesNothing)
{
    makeRecording(m_recording, true);
    makeTrack(m_track, kVideoSeconds);
    const QByteArray recordingHash = sha256(m_recording);
    const QStringList before = entries(m_folder.path());

    auto merge = AudioTrackMerge::create(m_recording, m_track);
    merge->cancel();
    std::promise<AudioTrackMerge::Status> finished;
    merge->start([&](AudioTrackMerge::Status status, const QString&) { finished.set_value(status); });
    EXPECT_EQ(finished.get_future().get(), AudioTrackMerge::Status::Cancelled);
    merge->waitUntilFinished();
    EXPECT_EQ(merge->status(), AudioTrackMerge::Status::Cancelled);
    EXPECT_EQ(sha256(m_recording), recordingHash);
    EXPECT_EQ(entries(m_folder.path()), before);
}

TEST_F(MergeTest, ProgressEndsAtOneAfterSuccess)
{
    makeRecording(m_recording, false);
    makeTrack(m_track, kVideoSeconds);
    auto merge = AudioTrackMerge::create(m_recording, m_track);
    EXPECT_EQ(merge->status(), AudioTrackMerge::Status::Waiting);
    EXPECT_EQ(merge->progress(), 0.0f);
    merge->start();
    merge->waitUntilFinished();
    EXPECT_EQ(merge->status(), AudioTrackMerge::Status::Completed);
    EXPECT_EQ(merge->progress(), 1.0f);
    EXPECT_TRUE(merge->errorDescription().isEmpty());
}

} // namespace
