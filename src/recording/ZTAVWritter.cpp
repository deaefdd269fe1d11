#include "recording/ZTAVWritter.h"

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

} // namespace

struct ZTAVWritter::FinishSlot {
    std::mutex mutex; // guards block
    FinishBlock block;
};

ZTAVWritter::ZTAVWritter(const QString& path)
    : mAVFilePath(path)
    , finishBlock(std::make_shared<FinishSlot>())
{
}

ZTAVWritter::~ZTAVWritter() = default;

qint64 ZTAVWritter::writeWithSampleBuffer(const platform::SampleBuffer& buffer, bool isVideo)
{
    if (!buffer.dataIsReady())
        return WriteResult::Appended;

    if (isVideo && writerStatus() == Mp4AssetWriter::Unknown) {
        if (!mAVWritter || !mAVWritter->startWriting(frameRateOf(buffer))) {
            Log(QStringLiteral("start write error %1").arg(describe(mAVWritter)));
            return WriteResult::StartFailed;
        }
        mAVWritter->startSessionAtSourceTime(buffer.presentationTimeStamp());
    }

    if (writerStatus() == Mp4AssetWriter::Failed) {
        Log(QStringLiteral("write error %1").arg(describe(mAVWritter)));
        mAVWritter->cancelWriting();
        return WriteResult::WriterFailed;
    }

    const bool hasInput = isVideo ? mAVVideoWritterInput : mAVAudioWritterInput;
    const auto type = isVideo ? platform::MediaType::Video : platform::MediaType::Audio;
    if (mAVWritter && hasInput && mAVWritter->isReadyForMoreMediaData(type))
        mAVWritter->appendSampleBuffer(buffer);
    return WriteResult::Appended;
}

void ZTAVWritter::stopWritingWithFinishWrittingWithBlock(FinishBlock block)
{
    {
        std::lock_guard lock(finishBlock->mutex);
        finishBlock->block = std::move(block);
    }
    // A writer whose thread failed after the caller last saw it writing is
    // finished too: the callback must still come (with the failure).
    const int status = mAVWritter ? mAVWritter->status() : Mp4AssetWriter::Unknown;
    if (status != Mp4AssetWriter::Writing && status != Mp4AssetWriter::Failed)
        return;

    mAVWritter->finishWriting([slot = finishBlock](Mp4AssetWriter::Status status, const QString& description) {
        FinishBlock callback;
        {
            std::lock_guard lock(slot->mutex);
            // Taken out, so a callback holding this writer does not keep it
            // alive through its own slot.
            callback = std::move(slot->block);
            slot->block = FinishBlock();
        }
        if (!callback)
            return;
        if (status == Mp4AssetWriter::Completed) {
            callback(true, {});
            return;
        }
        Log(description);
        callback(false, {{kAVRecorderErrorDomainKey, description}});
    });
}

bool ZTAVWritter::isRecording() const
{
    return mAVWritter && mAVWritter->status() == Mp4AssetWriter::Writing;
}

MediaTime ZTAVWritter::startTime() const
{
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

bool ZTAVWritter::isReadyForMoreMediaData(bool isVideo) const
{
    const bool hasInput = isVideo ? mAVVideoWritterInput : mAVAudioWritterInput;
    return mAVWritter && hasInput
           && mAVWritter->isReadyForMoreMediaData(isVideo ? platform::MediaType::Video : platform::MediaType::Audio);
}
