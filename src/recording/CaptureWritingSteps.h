#pragma once
// What the screen and the camera recorder do with every sample buffer once
// their own drop rules have let it through: measure the level of the sound
// (what the recording records, both sources mixed where there are two), make
// the writer when the recorder's rule allows it, measure pause gaps, move
// later buffers earlier by the total pause length, hand them to the writer
// and report Started or WriterError (RecorderStatus); and the recorder's
// stopWriting (Finishing, then the finish report, always).
// Each recorder owns one instance and forwards its calls to it.
//
// Threading:
//   - processSampleBuffer runs on the recorder's serial capture queue only.
//   - pauseRecording / resumeRecording / isPaused: any thread (atomics).
//   - beginRecording: before capture starts, or on the capture queue (a
//     restart after a writer error); never while a buffer is being processed
//     on another thread.
//   - stopWriting: any thread, the capture queue's own too; the finish
//     itself runs as a task on the capture queue, so no buffer can reach a
//     writer that is finishing, and buffers processed after stopWriting was
//     called are dropped. Status 4 is reported on the calling thread, the
//     finish report on the writer's completion thread (or a pool thread when
//     there was nothing to finish).
//   - isRecording / recordingDuration / hasWriter: any thread (a mutex guards
//     the writer pointer and the last presentation time).
//   - soundLevel: any thread (the meter is thread-safe).
// The capture queue must outlive the instance (recorders keep it for life).
// Every report goes through a link to the recorder that is held across the
// delegate call; detachRecorder (the recorder's destructor calls it first,
// the destructor here too) cuts that link, waiting for a report in progress,
// so no report ever reaches a recorder that is gone.

#include "platform/media/AudioLevelMeter.h"
#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"
#include "recording/AVRecorderDelegate.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class SerialQueue;
}
class ZTAVRecorder;
class ZTAVWritter;

class CaptureWritingSteps {
public:
    // What a writer is made with. Width and height in pixels (odd sizes are
    // rounded down to even by the writer); channels 0 and rate 0.0 mean a
    // recording without an audio track.
    struct WriterParameters {
        int width = 0;
        int height = 0;
        qint32 channels = 0;
        double sampleRate = 0.0;
    };

    // Asked for every buffer while there is no writer: the parameters to make
    // it with now, or nothing to drop the buffer. `noAudio` is mIsNoAudio.
    // Runs on the capture queue.
    using WriterRule = std::function<std::optional<WriterParameters>(
        const platform::SampleBuffer& buffer, bool isVideo, bool noAudio)>;

    // Makes a writer (tests give a fake; the default makes ZTAVVideoWritter).
    using WriterFactory = std::function<std::shared_ptr<ZTAVWritter>(
        const QString& path, int width, int height, qint32 channels, double sampleRate)>;

    // `recorder` is the sender of every report and the source of the delegate
    // (read at each report); `captureQueue` is the recorder's serial queue.
    CaptureWritingSteps(ZTAVRecorder* recorder, platform::SerialQueue& captureQueue, WriterRule writerRule,
                        WriterFactory writerFactory = {});
    ~CaptureWritingSteps();
    CaptureWritingSteps(const CaptureWritingSteps&) = delete;
    CaptureWritingSteps& operator=(const CaptureWritingSteps&) = delete;

    // No report reaches the recorder after this returns; a report running on
    // another thread is waited for. The delegate may release the recorder
    // from inside a report (the link's lock is recursive). Any thread.
    void detachRecorder();

    // The extra drop rule of the camera recorder: buffers are taken only while
    // this answers true. Unset: always taken.
    void setAcceptsBuffers(std::function<bool()> acceptsBuffers);

    // A new recording into `outputFileURL`: drops any writer and resets
    // presentationTimeStamp, _discont, _timeOffset, the last times,
    // mIsBeginRecording and bIsPaused.
    void beginRecording(const QUrl& outputFileURL);
    QUrl outputFileURL() const;

    // mIsNoAudio: set when the recorder was given no audio device list.
    void setNoAudio(bool noAudio) { mIsNoAudio.store(noAudio); }
    bool isNoAudio() const { return mIsNoAudio.load(); }

    // Pause sets bIsPaused and _discont; resume clears bIsPaused only.
    void pauseRecording();
    void resumeRecording();
    bool isPaused() const { return bIsPaused.load(); }

    // The per-buffer steps. Capture queue only.
    void processSampleBuffer(const platform::SampleBuffer& buffer, bool isVideo);

    // The level of the sound handed in since the meter was last read, also
    // while paused (the user still sees what would be recorded).
    platform::AudioLevelMeter& soundLevel() { return m_soundLevel; }

    // A copy of the buffer with every timing entry's presentation and decode
    // time reduced by `offset` (invalid times stay invalid); durations and
    // the payload are shared, not copied.
    static platform::SampleBuffer adjustTime(const platform::SampleBuffer& buffer, const platform::MediaTime& offset);

    // Status 4 (when a delegate is set), then the writer is finished on the
    // capture queue and AVRecorderDidFinishRecorderWithOutputFilePath follows
    // with the output file's path and the finish's error (RecorderFinishError;
    // null for a clean recording). A writer that failed while writing has
    // finished what it wrote by then, and the report says so. Also without a
    // writer, or with one that never started: the finish is reported all the
    // same, and a file that holds no video is deleted. A second call does
    // nothing.
    void stopWriting();

    // The writer exists and is writing.
    bool isRecording() const;
    // Video frames the current writer refused (its queue was full), wrote,
    // and wrote as copies of the picture before (unchanged pictures, missed
    // ticks).
    qint64 videoFramesDropped() const;
    qint64 videoFramesWritten() const;
    qint64 videoFramesCopied() const;
    bool hasWriter() const;
    // Seconds of presentationTimeStamp minus the file's time 0 once the
    // first frame is written, before that minus the writer's start time (a
    // zero start time without a writer).
    double recordingDuration() const;
    // The capture time of the file's time 0 (the first frame written); invalid
    // before it.
    platform::MediaTime fileStartTime() const;

    // For tests and diagnostics: the timing fields as they are now. Capture
    // queue (or with the queue idle).
    platform::MediaTime timeOffset() const { return _timeOffset; }
    platform::MediaTime lastVideo() const { return _lastVideo; }
    platform::MediaTime lastAudio() const { return _lastAudio; }
    bool isBeginRecording() const { return mIsBeginRecording; }

private:
    struct RecorderLink;
    void report(RecorderStatus status, const QVariantMap& info) const;

    // Shared with finish reports still on their way, which may come after
    // this instance is gone.
    const std::shared_ptr<RecorderLink> m_link;
    platform::SerialQueue& m_captureQueue;
    const WriterRule m_writerRule;
    const WriterFactory m_writerFactory;
    std::function<bool()> m_acceptsBuffers; // set before capture starts
    platform::AudioLevelMeter m_soundLevel;

    // Guards mAVVideoWritter, presentationTimeStamp, m_fileStartTime and
    // m_outputFileURL, which other threads read (isRecording,
    // recordingDuration, fileStartTime, stopWriting).
    mutable std::mutex m_mutex;
    std::shared_ptr<ZTAVWritter> mAVVideoWritter;
    platform::MediaTime presentationTimeStamp = platform::MediaTime::zero();
    platform::MediaTime m_fileStartTime = platform::MediaTime::invalid();
    QUrl m_outputFileURL;

    std::atomic<bool> mIsNoAudio{false};
    std::atomic<bool> bIsPaused{false};
    std::atomic<bool> _discont{false};
    // Set by stopWriting: later buffers are dropped and no writer is made.
    std::atomic<bool> m_stopped{false};

    // Capture queue only.
    bool mIsBeginRecording = false;
    platform::MediaTime _timeOffset = platform::MediaTime::invalid();
    platform::MediaTime _lastVideo = platform::MediaTime::invalid();
    platform::MediaTime _lastAudio = platform::MediaTime::invalid();
};
