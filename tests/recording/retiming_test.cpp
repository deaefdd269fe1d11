// The per-buffer steps over a fake writer: pause gaps, the running offset,
// which buffers reach the writer and with which times, the status reports and
// the stop; plus media-time arithmetic and the level formula.

#include "platform/DispatchQueue.h"
#include "platform/media/Mp4AssetWriter.h"
#include "recording/CaptureWritingSteps.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVWritter.h"
#include "support/SyntheticMedia.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using platform::MediaTime;
using platform::SampleBuffer;

namespace {

MediaTime ms(std::int64_t milliseconds)
{
    // Times are built in nanoseconds, so ms(5) is 5000000/1000000000. The steps thus have to mix
    // this scale with the audio sample rate when they add durations.
    return MediaTime::make(milliseconds * 1000000, 1000000000);
}

std::int64_t toMs(const MediaTime& t)
{
    return t.convertScale(1000).value;
}

// What a writer was handed.
struct Handed {
    bool isVideo;
    std::int64_t ptsMs;
    bool operator==(const Handed&) const = default;
};

// Failed comparisons print short marks such as V15 or A40 in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Handed& h)
{
    return out << (h.isVideo ? "V" : "A") << h.ptsMs;
}

// Stands in for the real writer and keeps a log of what it was given. Its answers, the moment its
// file appears and the moment its finish completes are all set by the test.
class FakeWritter : public ZTAVWritter {
public:
    explicit FakeWritter(const QString& path)
        : ZTAVWritter(path)
    {
    }

    WriteResult writeWithSampleBuffer(const SampleBuffer& buffer, bool isVideo) override
    {
        // The buffer is logged before the result is chosen, so a write that is scripted to fail
        // still counts as handed over.
        handed.push_back({isVideo, toMs(buffer.presentationTimeStamp())});
        // The count already includes this buffer, so 1 means the file appears during the first
        // write. The steps look for this file when they decide whether to report the start.
        if (createFileAtWrite == static_cast<int>(handed.size()))
            testfiles::writeFile(outputFilePath(), "data");
        if (isVideo)
            ++videoWritten;
        // Only video starts the writer. One that has received nothing but audio stays unstarted,
        // which the stop below treats differently.
        if (started == false && isVideo)
            started = true;
        // Scripted results are used up in order, one per write; once they run out, writes succeed
        // again.
        return nextResults.empty() ? WriteResult::Appended : takeResult();
    }
    void stopWritingWithFinishWrittingWithBlock(FinishBlock block) override
    {
        ++stopCalls;
        if (holdFinish) {
            heldFinish = std::move(block); // the test completes the finish
            return;
        }
        // A writer that was not started drops the block without calling it. The steps must then
        // report the finish without waiting for this callback, or the delegate would hear nothing.
        if (started && !failed && block)
            block(true, {});
    }
    bool isRecording() const override { return started && !failed; }
    int writerStatus() const override
    {
        return failed ? platform::Mp4AssetWriter::Failed
                      : (started ? platform::Mp4AssetWriter::Writing : platform::Mp4AssetWriter::Unknown);
    }
    qint64 videoFramesWritten() const override { return videoWritten; }

    WriteResult takeResult()
    {
        // The list must not be empty here; the caller checks that first.
        const WriteResult r = nextResults.front();
        nextResults.erase(nextResults.begin());
        return r;
    }

    std::vector<Handed> handed;
    std::vector<WriteResult> nextResults;
    int createFileAtWrite = 1; // the write (1-based) after which the file exists; 0: never
    bool started = false;
    bool failed = false;
    int stopCalls = 0;
    qint64 videoWritten = 0;
    bool holdFinish = false;
    FinishBlock heldFinish;
};

struct Report {
    qint64 status;
    QString info;
};

// Reports may arrive on the capture queue or a completion thread while the test thread reads them,
// so the callbacks and the two helpers take the mutex.
class RecordingDelegate : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap& info) override
    {
        std::lock_guard lock(mutex);
        reports.push_back({status, info.value(kAVRecorderErrorDomainKey).toString()});
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString& path) override
    {
        std::lock_guard lock(mutex);
        finishedPaths.push_back(path);
        finished.notify_all();
    }
    bool waitForFinish()
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a finish that came before the wait began. The time limit turns
        // a lost report into a failed test instead of a hang.
        return finished.wait_for(lock, std::chrono::seconds(30), [this] { return !finishedPaths.empty(); });
    }
    std::vector<qint64> statuses()
    {
        std::lock_guard lock(mutex);
        std::vector<qint64> list;
        for (const auto& r : reports)
            list.push_back(r.status);
        return list;
    }

    std::mutex mutex; // guards reports and finishedPaths
    std::condition_variable finished;
    std::vector<Report> reports;
    std::vector<QString> finishedPaths;
};

// With sound on, the first rule waits for an audio buffer, whose format the writer needs; without
// sound it takes the first video buffer. The second rule makes the writer from whichever buffer
// comes first.
enum class Rule { FirstAudioWithSound, AnyFirstBuffer };

// One recorder's worth of steps over a fake writer.
struct Harness {
    explicit Harness(Rule rule, bool noAudio)
        : queue("test.capture.queue")
        , steps(&recorder, queue, makeRule(rule),
                [this](const QString& path, int, int, qint32 channels, double) {
                    writer = std::make_shared<FakeWritter>(path);
                    // The setting is copied when the writer is made. A test must therefore change
                    // it after building the harness but before the first buffer that makes a
                    // writer.
                    writer->createFileAtWrite = createFileAtWrite;
                    ++writersMade;
                    madeWithChannels = channels;
                    return writer;
                })
    {
        recorder.setDelegate(&delegate);
        path = QDir(testenv::home()).filePath("out.mp4");
        steps.beginRecording(QUrl::fromLocalFile(path));
        steps.setNoAudio(noAudio);
    }

    // Returning nothing means that no writer is made yet and the buffer is dropped. With sound on
    // and the first rule, a video buffer matches neither branch, while an audio buffer supplies
    // its own channel count and sample rate.
    static CaptureWritingSteps::WriterRule makeRule(Rule rule)
    {
        return [rule](const SampleBuffer& buffer, bool isVideo, bool noAudio)
                   -> std::optional<CaptureWritingSteps::WriterParameters> {
            if (rule == Rule::AnyFirstBuffer || (noAudio && isVideo))
                return CaptureWritingSteps::WriterParameters{320, 240, noAudio ? 0 : 2, noAudio ? 0.0 : 48000.0};
            if (!noAudio && !isVideo) {
                const auto format = buffer.streamDescription();
                return CaptureWritingSteps::WriterParameters{320, 240, format.channelsPerFrame, format.sampleRate};
            }
            return std::nullopt;
        };
    }

    // The frame is tiny and black because these tests look at times, not pixels. The default
    // length of 10 ms matters, since pause gaps are measured from the end of the last buffer: a
    // frame at 10 ends at 20.
    void video(std::int64_t atMs, std::int64_t durationMs = 10)
    {
        auto frame = synthetic::solidFrame(4, 4, 0, 0, 0);
        steps.processSampleBuffer(SampleBuffer::video(frame, ms(atMs), ms(durationMs)), true);
    }
    void audio(std::int64_t atMs, int frames = 960) // 960 frames at 48 kHz: 20 ms
    {
        auto chunk = synthetic::sineChunk(48000, 2, frames, 440, 0);
        steps.processSampleBuffer(SampleBuffer::audio(chunk, ms(atMs)), false);
    }

    ZTAVRecorder recorder;
    RecordingDelegate delegate;
    platform::SerialQueue queue;
    std::shared_ptr<FakeWritter> writer;
    int writersMade = 0;
    int createFileAtWrite = 1;
    qint32 madeWithChannels = -1;
    // Declared after the recorder, the queue and the counters its writer factory changes, so those
    // exist before the steps are built and outlive them.
    CaptureWritingSteps steps;
    QString path;
};

// A scripted capture: 'V'/'A' at a time, 'P' pause, 'R' resume.
struct Event {
    char kind;
    std::int64_t atMs = 0;
};

struct RetimingCase {
    const char* name;
    Rule rule;
    bool noAudio;
    std::vector<Event> events;
    std::vector<Handed> expected;
    std::optional<std::int64_t> expectedOffsetMs; // nothing: the offset stays invalid
};

// Test output names the case instead of dumping its bytes.
void PrintTo(const RetimingCase& c, std::ostream* os)
{
    *os << c.name;
}

class RetimingTable : public ::testing::TestWithParam<RetimingCase> {};

// The gap runs from the end of the last written buffer to the first one after the resume. Without
// sound, video at 10 ends at 20, so a frame at 100 gives an offset of 80 and is written at 20; the
// next, at 110, goes to 30. With sound, audio measures the gap and video waits for it.
TEST_P(RetimingTable, HandsTheWriterTheExpectedTimes)
{
    const RetimingCase& c = GetParam();
    Harness h(c.rule, c.noAudio);
    for (const Event& e : c.events) {
        switch (e.kind) {
        case 'V': h.video(e.atMs); break;
        case 'A': h.audio(e.atMs); break;
        case 'P': h.steps.pauseRecording(); break;
        case 'R': h.steps.resumeRecording(); break;
        }
    }
    ASSERT_TRUE(h.writer);
    EXPECT_EQ(h.writersMade, 1);
    // Comparing the whole list checks order and number as well as times, so a buffer let through
    // during a pause fails here too.
    EXPECT_EQ(h.writer->handed, c.expected);
    // A computed offset of zero or below is still valid and is reported, though it moves no
    // buffer: a frame at 15 after an end of 20 gives -5 and stays at 15. Invalid means that no gap
    // was measured at all.
    if (c.expectedOffsetMs) {
        ASSERT_TRUE(h.steps.timeOffset().isValid());
        EXPECT_EQ(toMs(h.steps.timeOffset()), *c.expectedOffsetMs);
    } else {
        EXPECT_FALSE(h.steps.timeOffset().isValid());
    }
}

// Video buffers last 10 ms, audio buffers 20 ms.
INSTANTIATE_TEST_SUITE_P(
    Steps, RetimingTable,
    ::testing::Values(
        RetimingCase{"TwoPausesWithSoundAddUp",
                     Rule::FirstAudioWithSound,
                     false,
                     {{'V', 0}, // before the writer exists: dropped
                      {'A', 0}, {'V', 5}, {'A', 20}, {'V', 15},
                      {'P'}, {'A', 40}, {'V', 45}, {'R'},
                      {'V', 100}, // waits for audio after the pause
                      {'A', 105}, // gap 105 - 40 = 65
                      {'V', 110},
                      {'P'}, {'A', 200}, {'R'},
                      {'A', 300}, // (300 - 65) - 60 = 175 more
                      {'V', 305}},
                     {{false, 0}, {true, 5}, {false, 20}, {true, 15}, {false, 40}, {true, 45}, {false, 60}, {true, 65}},
                     240},
        RetimingCase{"PauseBeforeAnyAudioAddsNoGap",
                     Rule::AnyFirstBuffer,
                     false,
                     {{'V', 0}, {'V', 10}, {'P'}, {'R'}, {'V', 50}, {'A', 60}, {'V', 70}},
                     {{true, 0}, {true, 10}, {false, 60}, {true, 70}},
                     std::nullopt},
        RetimingCase{"WithoutSoundVideoMeasuresTheGap",
                     Rule::FirstAudioWithSound,
                     true,
                     {{'V', 0}, {'V', 10}, {'P'}, {'V', 20}, {'R'}, {'V', 100}, {'V', 110}},
                     {{true, 0}, {true, 10}, {true, 20}, {true, 30}},
                     80},
        RetimingCase{"NegativeOffsetLeavesBuffersUnchanged",
                     Rule::FirstAudioWithSound,
                     true,
                     {{'V', 0}, {'V', 10}, {'P'}, {'R'}, {'V', 15}, {'V', 25}},
                     {{true, 0}, {true, 10}, {true, 15}, {true, 25}},
                     -5},
        RetimingCase{"ZeroOffsetLeavesBuffersUnchangedAndTheNextGapReplacesIt",
                     Rule::FirstAudioWithSound,
                     true,
                     {{'V', 0}, {'V', 10}, {'P'}, {'R'}, {'V', 20}, {'V', 30}, {'P'}, {'R'}, {'V', 100}},
                     {{true, 0}, {true, 10}, {true, 20}, {true, 30}, {true, 40}},
                     60}),
    [](const ::testing::TestParamInfo<RetimingCase>& info) { return std::string(info.param.name); });

TEST(CaptureWritingSteps, PauseBeforeAnyAudioInvalidatesBothLastTimes)
{
    Harness h(Rule::AnyFirstBuffer, false);
    h.video(0);
    h.steps.pauseRecording();
    h.steps.resumeRecording();
    h.video(50); // dropped: waits for audio
    // The dropped frame changes nothing, so the end time from before the pause is still there.
    EXPECT_TRUE(h.steps.lastVideo().isValid());
    h.audio(60);
    EXPECT_FALSE(h.steps.lastVideo().isValid());
    // With no earlier audio to measure from, the audio buffer at 60 clears both last times. It is
    // then written and sets its own end, 60 + 20 = 80, while the video time stays cleared.
    EXPECT_EQ(toMs(h.steps.lastAudio()), 80);
}

TEST(CaptureWritingSteps, MakesTheWriterAtTheFirstAudioBufferWithItsFormat)
{
    Harness h(Rule::FirstAudioWithSound, false);
    h.video(0);
    EXPECT_EQ(h.writersMade, 0);
    h.audio(5);
    EXPECT_EQ(h.writersMade, 1);
    EXPECT_EQ(h.madeWithChannels, 2);
    h.audio(25);
    EXPECT_EQ(h.writersMade, 1);
}

TEST(CaptureWritingSteps, PausedAndRefusedBuffersNeverReachTheWriter)
{
    Harness h(Rule::AnyFirstBuffer, true);
    bool accepting = false;
    // The check is asked again for each buffer, so flipping the flag takes effect at once. A
    // refused buffer does not even make the writer.
    h.steps.setAcceptsBuffers([&accepting] { return accepting; });
    h.video(0);
    EXPECT_EQ(h.writersMade, 0);
    accepting = true;
    h.video(10);
    h.steps.pauseRecording();
    EXPECT_TRUE(h.steps.isPaused());
    h.video(20);
    ASSERT_TRUE(h.writer);
    EXPECT_EQ(h.writer->handed, (std::vector<Handed>{{true, 10}}));
}

TEST(CaptureWritingSteps, ReportsStartedOnceWhenTheFileFirstExists)
{
    Harness h(Rule::AnyFirstBuffer, true);
    // The first write leaves no file, so nothing is reported after it. The second creates the file
    // and brings the one report; the two writes after that find it already given.
    h.createFileAtWrite = 2; // the file appears with the second write
    h.video(0);
    EXPECT_TRUE(h.delegate.statuses().empty());
    h.video(10);
    h.video(20);
    h.video(30);
    EXPECT_EQ(h.delegate.statuses(), (std::vector<qint64>{statusCode(RecorderStatus::Started)}));
    EXPECT_TRUE(h.steps.isBeginRecording());
}

TEST(CaptureWritingSteps, WriterFailuresReportStatusZeroWithTheirReason)
{
    Harness h(Rule::AnyFirstBuffer, true);
    h.video(0);
    // The writer exists only after the first buffer, so the results can be scripted only now. That
    // first write succeeded and gave the Started report, which is why the failures are at
    // positions 1 and 2.
    h.writer->nextResults = {WriteResult::StartFailed, WriteResult::WriterFailed};
    h.video(10);
    h.video(20);
    ASSERT_EQ(h.delegate.reports.size(), 3u);
    EXPECT_EQ(h.delegate.reports[0].status, statusCode(RecorderStatus::Started));
    EXPECT_EQ(h.delegate.reports[1].status, statusCode(RecorderStatus::WriterError));
    EXPECT_EQ(h.delegate.reports[1].info, kAVRecorderErrorInitFailed);
    EXPECT_EQ(h.delegate.reports[2].info, kAVRecorderErrorWriteBufferDataFailed);
}

TEST(CaptureWritingSteps, DurationRunsFromTheFileStartToTheEndOfTheLastBuffer)
{
    Harness h(Rule::AnyFirstBuffer, true);
    EXPECT_DOUBLE_EQ(h.steps.recordingDuration(), 0.0);
    h.video(1000);
    h.video(3500);
    // The first frame's 10 ms count: a 60.03 s file is not 60.02 s long.
    EXPECT_NEAR(h.steps.recordingDuration(), 2.51, 1e-9);
}

TEST(CaptureWritingSteps, StopWithoutWriterStillReportsFinishing)
{
    Harness h(Rule::FirstAudioWithSound, false);
    h.video(0); // no audio yet: no writer
    h.steps.stopWriting();
    ASSERT_TRUE(h.delegate.waitForFinish());
    // The Finishing status comes before the finish call, so it is already in the list once the
    // wait returns. The path is passed on even though no file was written.
    EXPECT_EQ(h.delegate.statuses(), (std::vector<qint64>{statusCode(RecorderStatus::Finishing)}));
    EXPECT_EQ(h.delegate.finishedPaths, (std::vector<QString>{h.path}));
}

TEST(CaptureWritingSteps, StopOfAWriterThatNeverStartedLeavesWhatStandsAtThePath)
{
    Harness h(Rule::FirstAudioWithSound, false);
    h.audio(0); // makes the writer; audio alone never starts it
    // The audio write has already made the fake's file, so this replaces its content. As the
    // writer did not start, the stop must not treat the file as its own and remove it.
    testfiles::writeFile(h.path, "someone else's");
    h.steps.stopWriting();
    ASSERT_TRUE(h.delegate.waitForFinish());
    EXPECT_EQ(testfiles::readFile(h.path), "someone else's");
    EXPECT_EQ(h.writer->stopCalls, 1);
}

TEST(CaptureWritingSteps, StopFinishesOnTheCaptureQueueAndDropsLaterBuffers)
{
    Harness h(Rule::AnyFirstBuffer, true);
    h.video(0);
    h.video(10);
    h.steps.stopWriting();
    h.steps.stopWriting(); // a second stop does nothing
    // This frame comes right after the stop, perhaps before the queued finish has run, and must
    // still be dropped.
    h.video(20);
    ASSERT_TRUE(h.delegate.waitForFinish());
    EXPECT_EQ(h.writer->handed.size(), 2u);
    EXPECT_EQ(h.writer->stopCalls, 1);
    EXPECT_EQ(h.delegate.statuses(), (std::vector<qint64>{statusCode(RecorderStatus::Started), statusCode(RecorderStatus::Finishing)}));
    EXPECT_EQ(h.delegate.finishedPaths.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(h.path)); // it holds video
}

// Lets a finish report in and holds it there until opened.
class GateDelegate : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64, const QVariantMap&) override {}
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString&) override
    {
        std::unique_lock lock(mutex);
        ++finishes;
        entered = true;
        changed.notify_all();
        // Waiting gives up the mutex, so the test can open the gate while the report is still in
        // progress. The flag is read afterwards, inside the report: true would mean that the
        // detach had returned too early.
        changed.wait(lock, [this] { return open; });
        detachedDuringReport = detached.load();
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void openGate()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }

    std::mutex mutex; // guards the fields below but `detached`
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    int finishes = 0;
    bool detachedDuringReport = false;
    // Set by the detaching thread without the mutex, hence atomic.
    std::atomic<bool> detached{false};
};

TEST(CaptureWritingSteps, DetachingWaitsForAFinishReportAndSilencesLaterOnes)
{
    Harness h(Rule::AnyFirstBuffer, true);
    GateDelegate gate;
    h.recorder.setDelegate(&gate);
    h.video(0);
    // Has to come after the first frame, which makes the writer, and before the stop, which hands
    // over the block.
    h.writer->holdFinish = true;
    h.steps.stopWriting();
    // The queue is serial, so this empty task runs after the finish task queued by the stop.
    // Without it the held block might not be there yet.
    h.queue.sync([] {}); // the finish task has run and handed its callback over
    // A copy is kept because the same block is called twice: once for the report that is held up
    // and once after the detach.
    ZTAVWritter::FinishBlock finish = h.writer->heldFinish;
    ASSERT_TRUE(finish);

    // The writer's completion thread reports while the recorder is being
    // destroyed: the destruction must wait until the report is over.
    std::thread completion([finish] { finish(true, {}); });
    gate.waitUntilEntered();
    std::thread destroying([&] {
        h.steps.detachRecorder();
        gate.detached.store(true);
    });
    // A detach that did not wait would be done long before the gate opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Opening the gate must come before the joins. The report waits for the gate and the detach
    // waits for the report, so joining first would hang.
    gate.openGate();
    completion.join();
    destroying.join();
    EXPECT_FALSE(gate.detachedDuringReport);

    // A finish coming after the detach (a late completion) reaches no one.
    finish(true, {});
    EXPECT_EQ(gate.finishes, 1);
}

TEST(CaptureWritingSteps, ADelegateMayDetachFromInsideAReport)
{
    // The coordinator lets go of a recorder from inside its finish report.
    struct Releasing : RecordingDelegate {
        void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder* r, const QString& path) override
        {
            // The detach waits for running reports, but here it is called by the thread that is
            // giving one. It must not wait for itself, or the finish would never return. The base
            // call comes last, so the test wakes only after the detach is over.
            steps->detachRecorder();
            RecordingDelegate::AVRecorderDidFinishRecorderWithOutputFilePath(r, path);
        }
        CaptureWritingSteps* steps = nullptr;
    } releasing;
    // Built after the delegate and so destroyed before it; the recorder does not outlive the
    // delegate it points to.
    Harness h(Rule::AnyFirstBuffer, true);
    releasing.steps = &h.steps;
    h.recorder.setDelegate(&releasing);
    h.video(0);
    h.steps.stopWriting();
    ASSERT_TRUE(releasing.waitForFinish());
    EXPECT_EQ(releasing.finishedPaths, (std::vector<QString>{h.path}));
}

TEST(CaptureWritingSteps, BeginRecordingStartsAfresh)
{
    Harness h(Rule::AnyFirstBuffer, true);
    h.video(0);
    h.steps.pauseRecording();
    h.steps.resumeRecording();
    h.video(100);
    ASSERT_TRUE(h.steps.timeOffset().isValid());
    h.steps.stopWriting();
    // The first recording has to finish completely before the same steps begin another.
    ASSERT_TRUE(h.delegate.waitForFinish());

    h.steps.beginRecording(QUrl::fromLocalFile(h.path + ".2.mp4"));
    EXPECT_FALSE(h.steps.hasWriter());
    EXPECT_FALSE(h.steps.timeOffset().isValid());
    EXPECT_FALSE(h.steps.lastVideo().isValid());
    h.video(5000);
    EXPECT_EQ(h.writersMade, 2);
    // The first recording left an offset of 100 - 10 = 90 ms. Had it survived, this frame would be
    // written at 4910 instead of 5000.
    EXPECT_EQ(h.writer->handed, (std::vector<Handed>{{true, 5000}}));
}

TEST(CaptureWritingSteps, AdjustTimeMovesEveryTimingEntryButNotDurations)
{
    auto frame = synthetic::solidFrame(2, 2, 1, 2, 3);
    SampleBuffer buffer = SampleBuffer::video(frame, ms(1000), ms(33))
                              .copyWithNewTiming({{ms(33), ms(1000), ms(990)}, {ms(33), ms(1033), MediaTime::invalid()}});
    // The shift is subtracted from both kinds of time stamp in each entry: 1000 - 250 = 750 and
    // 990 - 250 = 740. An invalid decode time stays invalid instead of turning into a number. The
    // source buffer keeps its times, as the last check shows.
    const SampleBuffer moved = CaptureWritingSteps::adjustTime(buffer, MediaTime::make(250, 1000));
    ASSERT_EQ(moved.timingInfo().size(), 2u);
    EXPECT_EQ(toMs(moved.timingInfo()[0].presentationTimeStamp), 750);
    EXPECT_EQ(toMs(moved.timingInfo()[0].decodeTimeStamp), 740);
    EXPECT_EQ(toMs(moved.timingInfo()[1].presentationTimeStamp), 783);
    EXPECT_FALSE(moved.timingInfo()[1].decodeTimeStamp.isValid());
    EXPECT_EQ(toMs(moved.duration()), 33);
    EXPECT_EQ(moved.videoFrame().get(), frame.get()); // the pixels are shared, not copied
    EXPECT_EQ(toMs(buffer.presentationTimeStamp()), 1000);
}

struct TimeCase {
    MediaTime a;
    MediaTime b;
    char op; // '+', '-', '<'
    double expectedSeconds;
};

TEST(MediaTimeArithmetic, IsExactAcrossTimescales)
{
    // The pairs mix scales that do not divide evenly, such as 44100 and 48000, and include a value
    // in nanoseconds too large for 32 bits.
    const std::vector<TimeCase> cases = {
        {MediaTime::make(1, 2), MediaTime::make(1, 3), '+', 5.0 / 6.0},
        {MediaTime::make(1000000000, 1000000000), MediaTime::make(500, 1000), '-', 0.5},
        {MediaTime::make(48000, 48000), MediaTime::make(90000, 90000), '+', 2.0},
        {MediaTime::make(1024, 44100), MediaTime::make(1024, 48000), '-', 1024.0 / 44100 - 1024.0 / 48000},
        {MediaTime::make(12345678901234LL, 1000000000), MediaTime::make(3, 1), '-', 12342.678901234},
    };
    for (const auto& c : cases) {
        const MediaTime r = c.op == '+' ? c.a + c.b : c.a - c.b;
        EXPECT_TRUE(r.isValid());
        EXPECT_NEAR(r.seconds(), c.expectedSeconds, 1e-9) << c.a.value << "/" << c.a.timescale << c.op << c.b.value
                                                           << "/" << c.b.timescale;
    }
    // 1/3 s lies after 333333333 ns; the same instant in two scales compares equal.
    EXPECT_TRUE(MediaTime::make(1, 3) > MediaTime::make(333333333, 1000000000));
    // Equality goes by the instant, not the fields: 1/2 and 24000/48000 cross-multiply to the same
    // 48000.
    EXPECT_TRUE(MediaTime::make(1, 2) == MediaTime::make(24000, 48000));
    // An invalid operand gives an invalid result.
    EXPECT_FALSE((MediaTime::invalid() + MediaTime::make(1, 1)).isValid());
    EXPECT_FALSE((MediaTime::make(1, 1) - MediaTime::invalid()).isValid());
}

TEST(LevelFormula, AveragesDecibelsOverChannels)
{
    EXPECT_NEAR(ZTAVRecorder::levelFromAveragePowers({0.0f}), 20.0, 1e-5);
    // The decibels are averaged first and then turned into an amplitude: -20 and 0 give -10, and
    // 20 * 10^(-10/20) is about 6.32. Averaging the amplitudes 2 and 20 instead would give 11.
    EXPECT_NEAR(ZTAVRecorder::levelFromAveragePowers({-20.0f, 0.0f}), 20.0 * std::pow(10.0, -0.5), 1e-4);
    EXPECT_NEAR(ZTAVRecorder::levelFromAveragePowers({-20.0f, 0.0f}), 6.32, 0.01);
    // With no channels there is nothing to average, so the level is zero rather than the result of
    // dividing by zero.
    EXPECT_EQ(ZTAVRecorder::levelFromAveragePowers({}), 0.0f);
}

} // namespace
