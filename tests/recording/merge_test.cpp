// The coordinator's merge (FFAVEditor) on real files made by the ffmpeg
// program: it reports the recording's path after a merge and after a failure
// alike, with progress only before, and logs what happened.
#include "recording/FFAVEditor.h"
#include "platform/SystemLog.h"
#include "shared/CommLog.h"
#include "support/MergeFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

using namespace mergefiles;

class MergeTest : public MergeFolder {};

// The merge writes its result over m_recording, so what the recording held before is measured
// first and compared with the same path afterwards.
TEST_F(MergeTest, MergedRecordingKeepsTheVideoAndHoldsBothTonesAtFullStrength)
{
    makeRecording(m_recording, true);
    makeTrack(m_track, kVideoSeconds);
    const QString videoBefore = mediaprobe::streamHash(m_recording);
    const auto permissionsBefore = QFileInfo(m_recording).permissions();
    const double ownAmplitude = toneAmplitude(decoded(m_recording), 440, 1.0);
    const double micAmplitude = toneAmplitude(decoded(m_track), 1000, 1.0);
    // Both tones must be clearly there in the inputs: with silent ones, the comparisons after the
    // merge would have silence to match and would pass on it.
    ASSERT_GT(ownAmplitude, 0.05);
    ASSERT_GT(micAmplitude, 0.05);

    // The callbacks may run on another thread, so this guards the flags and the progress list they
    // share with the test.
    std::mutex mutex;
    std::vector<float> progress;
    bool completed = false;
    bool progressAfterCompletion = false;
    std::promise<QString> finished;
    FFAVEditor::ExportMergeVideo(
        m_recording, m_track,
        [&](const QString& path) {
            {
                // The lock ends before the promise is set, so the waiting test does not wake up to
                // a held mutex. A promise takes one value only: a second completion would throw.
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

    // Any other file left in the folder, such as a temporary one, fails here.
    EXPECT_EQ(entries(m_folder.path()), QStringList{"Screen Capture 2.mp4"});
    EXPECT_EQ(mediaprobe::streamHash(m_recording), videoBefore);
    EXPECT_EQ(QFileInfo(m_recording).permissions(), permissionsBefore);

    const Probe merged = probe(m_recording);
    EXPECT_EQ(merged.videoStreams, 1);
    ASSERT_EQ(merged.audioStreams, 1);
    EXPECT_EQ(merged.audioCodec, "aac");
    EXPECT_EQ(merged.sampleRate, 48000); // the recording's own audio format wins
    EXPECT_EQ(merged.channels, 2);
    // Sound may outlast the picture by one AAC frame, 1024 samples or about 21.3 ms at 48 kHz,
    // plus 1 ms for rounding.
    EXPECT_LE(merged.audioDuration, merged.videoDuration + 1024.0 / 48000 + 1e-3);

    const mediaprobe::Samples mixed = decoded(m_recording);
    // Three places, so that a tone that drops out or fades later is noticed. A mix that halved its
    // inputs would be 50 % off, well outside the 15 % allowed.
    for (double from : {0.5, 1.0, 3.0}) {
        // Summed at gain 1: each tone keeps its own strength.
        EXPECT_NEAR(toneAmplitude(mixed, 440, from), ownAmplitude, ownAmplitude * 0.15) << from;
        EXPECT_NEAR(toneAmplitude(mixed, 1000, from), micAmplitude, micAmplitude * 0.15) << from;
        // 700 Hz is in neither input, so strength there would be noise or distortion from the mix.
        EXPECT_LT(toneAmplitude(mixed, 700, from), 0.01) << from;
    }

    std::lock_guard lock(mutex);
    EXPECT_FALSE(progressAfterCompletion);
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_GE(progress[i], 0.0f);
        EXPECT_LE(progress[i], 1.0f);
        // Equal values in a row pass, and so does a merge that reported no progress.
        if (i > 0)
            EXPECT_GE(progress[i], progress[i - 1]);
    }
    const QString log = testfiles::readText(CommLog::LogFile());
    // One entry of four lines, as the log writes them.
    EXPECT_TRUE(log.contains(platform::logEntryText("Start Megre:{\nVideo Path : " + m_recording + "\n Audio Path : "
                                                    + m_track + "\n}")))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Completed"));
    EXPECT_FALSE(log.contains("Merge error :"));
}

// No track is made here, so m_track names a missing file and the merge must fail.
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
    // The failed merge must leave the recording the same byte for byte.
    EXPECT_EQ(sha256(m_recording), recordingHash);
    const QString log = testfiles::readText(CommLog::LogFile());
    EXPECT_TRUE(log.contains("Merge error :The microphone track " + m_track + " does not exist."));
    // "Completed" is logged after a failure too; only the "Merge error :" entry tells the two
    // outcomes apart.
    EXPECT_TRUE(log.contains("Completed"));
}

} // namespace
