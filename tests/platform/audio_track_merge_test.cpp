// The microphone-track merge on real files made by the ffmpeg program: the
// video must come through bit for bit, both tones must be in the one audio
// track at their own strength, and a failure must leave everything as it was.
#include "platform/media/AudioTrackMerge.h"
#include "support/MergeFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <future>
#include <vector>


using platform::AudioTrackMerge;

namespace {

using namespace mergefiles;

// How a merge ended; the error text stays empty after a success.
struct Outcome {
    AudioTrackMerge::Status status = AudioTrackMerge::Status::Waiting;
    QString error;
};

// Runs a merge to its end on the calling thread's time: start() gets no callback, and status and
// error are read only after waitUntilFinished(), when they no longer change.
Outcome mergeDirectly(const QString& recording, const QString& track)
{
    auto merge = AudioTrackMerge::create(recording, track);
    merge->start();
    merge->waitUntilFinished();
    return {merge->status(), merge->errorDescription()};
}

class MergeTest : public MergeFolder {};

// --- Success ------------------------------------------------------------------------

TEST_F(MergeTest, TrackLengthAndRecordingWithoutAudio)
{
    // The microphone track carries a 1000 Hz tone and the recording's own sound a 440 Hz one, so
    // each can be found in the mix by its frequency. micAtThreeSeconds tells whether the track is
    // long enough to be heard at 3 s; the one of 2 s is not.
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
        // Only the video stream is hashed, since the file as a whole changes when its audio is
        // replaced.
        const QString videoBefore = mediaprobe::streamHash(m_recording);

        const Outcome outcome = mergeDirectly(m_recording, m_track);
        ASSERT_EQ(outcome.status, AudioTrackMerge::Status::Completed) << outcome.error.toStdString();
        // A finished merge takes the track file away and leaves no temporary file, so the
        // recording stands alone in the folder.
        EXPECT_EQ(entries(m_folder.path()), QStringList{"Screen Capture 2.mp4"});
        EXPECT_EQ(mediaprobe::streamHash(m_recording), videoBefore);

        const Probe merged = probe(m_recording);
        EXPECT_EQ(merged.videoStreams, 1);
        ASSERT_EQ(merged.audioStreams, 1);
        EXPECT_EQ(merged.sampleRate, c.expectedRate);
        // One AAC frame holds 1024 samples, about 23.2 ms at 44100 Hz and 21.3 ms at 48000 Hz.
        // Audio can only end on a frame boundary, so its length may differ from the video's by
        // that much, plus 1 ms for rounding.
        const double frame = 1024.0 / c.expectedRate;
        EXPECT_LE(merged.audioDuration, merged.videoDuration + frame + 1e-3);
        // The 2 s track needs this lower bound: the rest must be filled with silence up to the
        // video's end, not left out.
        EXPECT_GE(merged.audioDuration, merged.videoDuration - frame - 1e-3);
        EXPECT_LE(merged.formatDuration, merged.videoDuration + frame + 1e-3);

        const mediaprobe::Samples mixed = decoded(m_recording);
        // A tone counts as present above 0.05 and as absent below 0.005; the tenfold gap leaves
        // room for coding noise.
        EXPECT_GT(toneAmplitude(mixed, 1000, 0.5), 0.05);
        if (c.micAtThreeSeconds)
            EXPECT_GT(toneAmplitude(mixed, 1000, 3.0), 0.05);
        else
            EXPECT_LT(toneAmplitude(mixed, 1000, 3.0), 0.005);
        if (c.recordingHasAudio)
            EXPECT_GT(toneAmplitude(mixed, 440, 3.0), 0.05);
        else
            EXPECT_LT(toneAmplitude(mixed, 440, 1.0), 0.005);
        // The merge already removed the track, so this empties the folder for the next case, whose
        // listing must again show one file.
        QFile::remove(m_recording);
    }
}

TEST_F(MergeTest, LoudTracksAreClampedNotScaledDown)
{
    // With both tones at 0.875 the sum passes full scale, which the mixer has to cut off at 1.0.
    makeRecording(m_recording, true, true, 7.0); // peaks of 0.875 each
    makeTrack(m_track, kVideoSeconds, 7.0);
    const Outcome outcome = mergeDirectly(m_recording, m_track);
    ASSERT_EQ(outcome.status, AudioTrackMerge::Status::Completed) << outcome.error.toStdString();

    const mediaprobe::Samples mixed = decoded(m_recording);
    ASSERT_FALSE(mixed.data.empty());
    float peak = 0;
    for (float sample : mixed.data)
        peak = std::max(peak, std::abs(sample));
    // Lossy coding can push decoded samples a little past 1.0, hence the margin of 0.1.
    EXPECT_LE(peak, 1.1f);  // the sum reaches 1.75 unclamped
    EXPECT_GE(peak, 0.95f); // a mixer that halves the inputs stays near 0.875
}

// --- Failures ------------------------------------------------------------------------

TEST_F(MergeTest, FailureLeavesTheRecordingAndTheTrackAsTheyWere)
{
    // prepare() builds the broken pair of files at the two paths it is given; the checks after it
    // are the same for every case.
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
             // A fixed formula gives the same bytes in each run, starting 13, 252, so a failure
             // can be repeated.
             QByteArray garbage;
             for (int i = 0; i < 50000; ++i)
                 garbage.append(char((i * 7919 + 13) & 0xff));
             testfiles::writeFile(track, garbage);
         }},
        {"track without audio",
         [](const QString& recording, const QString& track) {
             makeRecording(recording, true);
             // Built under another name and then moved to the track's path, so that the track is a
             // readable media file that merely has no sound.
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
        // The state is noted after prepare(), because the cases differ in which files exist.
        // Whether the track exists is kept apart from its hash, so that a missing track must also
        // stay missing.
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
        // Catches a half-written output file left behind in the folder.
        EXPECT_EQ(entries(m_folder.path()), before);
        QFile::remove(m_recording);
        // A failed merge keeps its track, unlike a successful one. Left here, the corrupt track
        // would block the next case, as QFile::rename does not replace an existing file.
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

    // Set only after the fixtures are written, as the limit would stop those too. The merged file
    // has to hold the whole video again, so half the recording's size is too little for it.
    testfiles::FileSizeLimit limit(QFileInfo(m_recording).size() / 2);
    ASSERT_TRUE(limit.applied());
    const Outcome outcome = mergeDirectly(m_recording, m_track);
    // Lifted before the checks, so that nothing written from here on meets the limit.
    limit.lift();

    EXPECT_EQ(outcome.status, AudioTrackMerge::Status::Failed);
    // The text is checked as well, since a merge failing for some other reason would also end as
    // Failed.
    EXPECT_TRUE(outcome.error.contains("cannot be written")) << outcome.error.toStdString();
    EXPECT_EQ(sha256(m_recording), recordingHash);
    EXPECT_EQ(sha256(m_track), trackHash);
    EXPECT_EQ(entries(m_folder.path()), before);
}

TEST_F(MergeTest, CancelledMergeChangesNothing)
{
    makeRecording(m_recording, true);
    makeTrack(m_track, kVideoSeconds);
    const QByteArray recordingHash = sha256(m_recording);
    const QStringList before = entries(m_folder.path());

    auto merge = AudioTrackMerge::create(m_recording, m_track);
    // Cancelled before it starts: start() must still report through the callback, and must not
    // begin the work.
    merge->cancel();
    // The promise carries the status out of the callback, whichever thread runs it, and get()
    // blocks until then. It can be set only once, as a second set_value() throws.
    std::promise<AudioTrackMerge::Status> finished;
    merge->start([&](AudioTrackMerge::Status status, const QString&) { finished.set_value(status); });
    EXPECT_EQ(finished.get_future().get(), AudioTrackMerge::Status::Cancelled);
    // The callback holds `finished` by reference, so the merge has to be over before this function
    // returns.
    merge->waitUntilFinished();
    EXPECT_EQ(merge->status(), AudioTrackMerge::Status::Cancelled);
    EXPECT_EQ(sha256(m_recording), recordingHash);
    // The listing still includes the track, which a completed merge would have removed.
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
    // Compared exactly: progress has to be set to 1 at the end, not just come close through
    // rounding.
    EXPECT_EQ(merge->progress(), 1.0f);
    EXPECT_TRUE(merge->errorDescription().isEmpty());
}

} // namespace
