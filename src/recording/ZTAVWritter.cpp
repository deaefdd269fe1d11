/*
 * Passes sample buffers to the asset writer and finishes its file once, on request or right after
 * a failure. The first ready video buffer starts the writing; from then on the asset writer's
 * status decides whether a buffer is appended, dropped or answered with an error. A finish and the
 * caller's callback may come in either order, so both meet in FinishSlot: whichever comes second
 * sees to it that the callback runs. The slot is shared with the completion, which therefore never
 * needs this object.
 */
#include "recording/ZTAVWritter.h"

#include "platform/DispatchQueue.h"
#include "platform/media/Mp4AssetWriter.h"
#include "recording/AVRecorderDelegate.h"
#include "shared/Log.h"

using platform::MediaTime;
using platform::Mp4AssetWriter;

namespace {

// The text a missing error object prints as.
QString describe(const std::shared_ptr<Mp4AssetWriter>& writer)
{
    return writer ? writer->errorDescription() : QStringLiteral("(null)");
}

// The rate the rate control plans for, from a video buffer's duration.
double frameRateOf(const platform::SampleBuffer& buffer)
{
    const double seconds = buffer.duration().seconds();
    return seconds > 0.0 ? 1.0 / seconds : 0.0;
}

// None leaves the switch by its break and shares the last return with any value outside the enum.
QString fileStateText(Mp4AssetWriter::FileState state)
{
    switch (state) {
    case Mp4AssetWriter::FileState::Finished:
        return QStringLiteral("finished");
    case Mp4AssetWriter::FileState::Unfinished:
        return QStringLiteral("unfinished");
    case Mp4AssetWriter::FileState::None:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

// The states follow one another: asked, then done with success and info filled in. A block stored
// before done is taken by the completion; one that comes after is called by the stop itself.
struct ZTAVWritter::FinishSlot {
    std::mutex mutex; // guards everything below
    FinishBlock block;
    bool asked = false; // the asset writer was asked to finish
    bool done = false;  // and has finished, with:
    bool success = false;
    QVariantMap info;
};

ZTAVWritter::ZTAVWritter(const QString& path)
    : mAVFilePath(path)
    , finishBlock(std::make_shared<FinishSlot>())
{
}

ZTAVWritter::~ZTAVWritter() = default;

WriteResult ZTAVWritter::writeWithSampleBuffer(const platform::SampleBuffer& buffer, bool isVideo)
{
    // Checked before the start, so a buffer without data cannot set the time at which the session
    // begins.
    if (!buffer.dataIsReady())
        return WriteResult::Appended;

    // Only video starts the writer. Without an asset writer the status stays Unknown, so each
    // ready video buffer comes through here and returns StartFailed.
    if (isVideo && writerStatus() == Mp4AssetWriter::Unknown) {
        if (!mAVWritter || !mAVWritter->startWriting(frameRateOf(buffer))) {
            Log(QStringLiteral("start write error %1").arg(describe(mAVWritter)));
            return WriteResult::StartFailed;
        }
        // The first video buffer's timestamp becomes the session's start: with a first frame
        // stamped 5.0 s, the session starts at 5.0 s.
        mAVWritter->startSessionAtSourceTime(buffer.presentationTimeStamp());
        // Stays false when the start fails, which later tells a failure with something to finish
        // from one without.
        m_writingStarted.store(true);
    }

    if (writerStatus() == Mp4AssetWriter::Failed) {
        if (m_failureReported)
            return WriteResult::Appended; // dropped: the failure was reported
        // Set before the finish is asked for; later buffers take the quiet return above instead of
        // reporting again.
        m_failureReported = true;
        Log(QStringLiteral("write error %1").arg(describe(mAVWritter)));
        // Everything written before the failure is kept: finish it now.
        if (m_writingStarted.load())
            startFinish();
        return WriteResult::WriterFailed;
    }

    const bool hasInput = isVideo ? mAVVideoWritterInput : mAVAudioWritterInput;
    const auto type = isVideo ? platform::MediaType::Video : platform::MediaType::Audio;
    // A full queue means the buffer is dropped, because waiting here would hold up the capture
    // queue. Just video refused while still writing is counted; dropped sound is not.
    if (mAVWritter && hasInput && mAVWritter->isReadyForMoreMediaData(type))
        mAVWritter->appendSampleBuffer(buffer);
    else if (isVideo && hasInput && isRecording())
        m_videoFramesDropped.fetch_add(1);
    return WriteResult::Appended;
}

// With nothing to finish, the block is stored but not called, so a caller that waits for it should
// ask hasFileToFinish first.
void ZTAVWritter::stopWritingWithFinishWrittingWithBlock(FinishBlock block)
{
    bool done = false;
    bool success = false;
    QVariantMap info;
    {
        // Storing the block and reading done under one lock keeps the callback from being lost or
        // called twice when the completion runs at the same moment.
        std::lock_guard lock(finishBlock->mutex);
        finishBlock->block = std::move(block);
        done = finishBlock->done;
        if (done) {
            success = finishBlock->success;
            info = finishBlock->info;
            block = std::move(finishBlock->block);
            // A moved-from std::function has no specified content, so it is emptied explicitly.
            finishBlock->block = FinishBlock();
        }
    }
    if (done) {
        // Finished after a failure already: the callback comes as a finish
        // would, from another thread.
        if (block)
            platform::GlobalQueue::async([block, success, info] { block(success, info); });
        return;
    }
    // A writer whose thread failed after the caller last saw it writing is
    // finished too: the callback must still come (with the failure).
    if (hasFileToFinish())
        startFinish();
}

// The asset writer must exist here. Both callers see to that: they come after a successful start,
// or after hasFileToFinish found a writer.
void ZTAVWritter::startFinish()
{
    {
        std::lock_guard lock(finishBlock->mutex);
        if (finishBlock->asked)
            return;
        // Set before finishWriting and never reset, so a stop after a failure cannot ask for a
        // second finish.
        finishBlock->asked = true;
    }
    // Weak, so that the completion held by the asset writer does not keep that same writer alive.
    std::weak_ptr<Mp4AssetWriter> asset = mAVWritter;
    mAVWritter->finishWriting([slot = finishBlock, asset](Mp4AssetWriter::Status status, const QString& description) {
        const bool success = status == Mp4AssetWriter::Completed;
        QVariantMap info;
        if (!success) {
            // If the asset writer is already gone its file state cannot be asked, and the file is
            // reported as unfinished.
            const auto writer = asset.lock();
            info = {{kAVRecorderErrorDomainKey, description},
                    {kAVRecorderFileStateKey,
                     fileStateText(writer ? writer->fileState() : Mp4AssetWriter::FileState::Unfinished)}};
            Log(description);
        }
        FinishBlock callback;
        {
            std::lock_guard lock(slot->mutex);
            slot->done = true;
            slot->success = success;
            slot->info = info;
            // Taken out, so a callback holding this writer does not keep it
            // alive through its own slot.
            callback = std::move(slot->block);
            slot->block = FinishBlock();
        }
        // Called after the lock is released, since the callback may stop this writer again and
        // would need the same mutex.
        if (callback)
            callback(success, info);
    });
}

// Stays true after the finish is done, as a stop still gets its callback then. A writer that
// failed before it started writing gives false.
bool ZTAVWritter::hasFileToFinish() const
{
    {
        std::lock_guard lock(finishBlock->mutex);
        if (finishBlock->asked)
            return true;
    }
    return isRecording() || (writerStatus() == Mp4AssetWriter::Failed && m_writingStarted.load());
}

bool ZTAVWritter::isRecording() const
{
    return mAVWritter && mAVWritter->status() == Mp4AssetWriter::Writing;
}

MediaTime ZTAVWritter::startTime() const
{
    // Returned as a copy made under the lock, so a reader cannot see a half-written time.
    std::lock_guard lock(m_mutex);
    return m_startTime;
}

void ZTAVWritter::setStartTime(const MediaTime& time)
{
    std::lock_guard lock(m_mutex);
    m_startTime = time;
}

int ZTAVWritter::writerStatus() const
{
    return mAVWritter ? mAVWritter->status() : Mp4AssetWriter::Unknown;
}

qint64 ZTAVWritter::videoFramesWritten() const
{
    return mAVWritter ? mAVWritter->videoFramesWritten() : 0;
}

qint64 ZTAVWritter::videoFramesCopied() const
{
    return mAVWritter ? mAVWritter->videoFramesCopied() : 0;
}

// The same test that writeWithSampleBuffer makes before it appends; false without an asset writer
// or without an input of that kind.
bool ZTAVWritter::isReadyForMoreMediaData(bool isVideo) const
{
    const bool hasInput = isVideo ? mAVVideoWritterInput : mAVAudioWritterInput;
    return mAVWritter && hasInput
           && mAVWritter->isReadyForMoreMediaData(isVideo ? platform::MediaType::Video : platform::MediaType::Audio);
}
