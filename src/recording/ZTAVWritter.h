#pragma once
// The sample writer of one recording: hands video and audio sample buffers to
// an MPEG-4 asset writer (H.264 video, AAC audio when the recording has sound)
// and finishes the file. Made empty by ZTAVVideoWritter's initializer when the
// asset writer cannot be made; then every video buffer fails to start.
//
// Threading: writeWithSampleBuffer from one thread at a time (the recorder's
// capture queue); stopWriting* from that same queue. Appending never waits
// for the encoder: a buffer the asset writer cannot take now is dropped. The
// finish callback runs on the asset writer's own completion thread.
// isRecording / startTime / outputFilePath may be read from any thread.

#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class Mp4AssetWriter;
}

// Results of writeWithSampleBuffer.
enum class WriteResult {
    Appended,     // appended, or dropped (not ready, no input of its kind, input busy, failed before)
    StartFailed,  // writing failed to start (first video buffer)
    WriterFailed, // the asset writer failed (once per writer); what it wrote is being finished
};

// The finish information's key for what the file is afterwards: "finished"
// (a regular file), "unfinished" (kept as it stands, for recovery) or "none".
inline constexpr const char* kAVRecorderFileStateKey = "AVRecorderFileState";

class ZTAVWritter {
public:
    // (success, information); the information is {"AVRecorderErrorDomain": description} on failure.
    using FinishBlock = std::function<void(bool success, const QVariantMap& info)>;

    virtual ~ZTAVWritter();
    ZTAVWritter(const ZTAVWritter&) = delete;
    ZTAVWritter& operator=(const ZTAVWritter&) = delete;

    // A failure of the asset writer is answered with WriterFailed once: what
    // it wrote before the failure is finished at once (a regular file, kept)
    // and later buffers are dropped.
    virtual WriteResult writeWithSampleBuffer(const platform::SampleBuffer& buffer, bool isVideo);
    // Finishes a writer that is writing (or whose writing failed) and then
    // calls the callback once; stores the callback (replacing an earlier one)
    // in every case. A finish that already ran (after a failure) calls it at
    // once, from a pool thread. On failure the information holds the
    // description and kAVRecorderFileStateKey.
    virtual void stopWritingWithFinishWrittingWithBlock(FinishBlock finishBlock);
    void stopWriting() { stopWritingWithFinishWrittingWithBlock({}); }
    // A finish of this writer will call its callback: it is writing, failed,
    // or is finishing what it wrote.
    virtual bool hasFileToFinish() const;

    // The asset writer exists and is writing.
    virtual bool isRecording() const;
    QString outputFilePath() const { return mAVFilePath; }
    platform::MediaTime startTime() const;
    void setStartTime(const platform::MediaTime& time);

    // The asset writer's status (platform::Mp4AssetWriter::Status: Unknown,
    // Writing, Completed, Failed, Cancelled); Unknown when there is none.
    virtual int writerStatus() const;
    // Video frames the asset writer has put into the file so far.
    virtual qint64 videoFramesWritten() const;
    // Video frames refused while writing because the writer's queue was full
    // (the encoder fell behind). Any thread.
    qint64 videoFramesDropped() const { return m_videoFramesDropped.load(); }
    // Video frames written as copies of the picture before (not encoded).
    qint64 videoFramesCopied() const;
    // Whether a buffer of that kind would be taken now (writing, input
    // present, queue not full). Lets a caller that may wait (tests, files
    // made offline) pace itself instead of dropping.
    virtual bool isReadyForMoreMediaData(bool isVideo) const;

protected:
    // A writer with no asset writer yet; ZTAVVideoWritter fills it in.
    explicit ZTAVWritter(const QString& path);

    std::shared_ptr<platform::Mp4AssetWriter> mAVWritter; // null when making it failed
    bool mAVVideoWritterInput = false;                     // the video input was added
    bool mAVAudioWritterInput = false;                     // the audio input was added
    const QString mAVFilePath;

private:
    // Asks the asset writer to finish, once.
    void startFinish();

    // The stored finish callback and the finish's outcome, with their own
    // lock; shared with the asset writer's completion, which may run after
    // this writer is gone.
    struct FinishSlot;
    const std::shared_ptr<FinishSlot> finishBlock;
    bool m_failureReported = false;          // capture queue only
    std::atomic<bool> m_writingStarted{false}; // the asset writer started writing
    std::atomic<qint64> m_videoFramesDropped{0};
    // Guards m_startTime (the duration thread reads it off the capture queue).
    mutable std::mutex m_mutex;
    platform::MediaTime m_startTime = platform::MediaTime::zero();
};
