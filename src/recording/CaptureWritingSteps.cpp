#include "recording/CaptureWritingSteps.h"

#include "platform/DispatchQueue.h"
#include "platform/media/Mp4AssetWriter.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVVideoWritter.h"

#include <QFile>
#include <QFileInfo>

using platform::MediaTime;
using platform::Mp4AssetWriter;
using platform::SampleBuffer;

namespace {

std::shared_ptr<ZTAVWritter> makeVideoWritter(const QString& path, int width, int height, qint32 channels,
                                              double sampleRate)
{
    return ZTAVVideoWritter::initWithOutputFilePath(path, width, height, channels, sampleRate);
}

// A file without a single video frame is of no use to anyone; a stop must not
// leave one behind.
void removeFileWithoutVideo(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink())
        QFile::remove(path);
}

// What a failed finish leaves, as the error its report carries.
platform::Error finishError(const QVariantMap& info)
{
    const QString state = info.value(QString::fromLatin1(kAVRecorderFileStateKey)).toString();
    const qint64 code = state == QLatin1String("finished")     ? RecorderFinishError::StoppedEarly
                        : state == QLatin1String("unfinished") ? RecorderFinishError::Unfinished
                                                               : RecorderFinishError::NothingKept;
    return platform::Error::make(QString::fromLatin1(kAVRecorderErrorDomainKey), code,
                                 info.value(QString::fromLatin1(kAVRecorderErrorDomainKey)).toString());
}

} // namespace

struct CaptureWritingSteps::RecorderLink {
    // Guards recorder and is held across every report, so the recorder's
    // destructor (detachRecorder) cannot run during one. Recursive: the
    // delegate may release the recorder from inside a report.
    std::recursive_mutex mutex;
    ZTAVRecorder* recorder = nullptr; // null once detached

    void reportStatus(qint64 status, const QVariantMap& info)
    {
        std::lock_guard lock(mutex);
        if (recorder)
            if (AVRecorderDelegate* delegate = recorder->delegate())
                delegate->AVRecorderUpdateRecorderStatus(recorder, status, info);
    }

    void reportFinish(const QString& path, const platform::Error* error = nullptr)
    {
        // A recorder destroyed before its file was finished hears nothing more.
        std::lock_guard lock(mutex);
        if (recorder)
            if (AVRecorderDelegate* delegate = recorder->delegate())
                delegate->AVRecorderDidFinishRecorderWithOutputFilePath(recorder, path, error);
    }
};

CaptureWritingSteps::CaptureWritingSteps(ZTAVRecorder* recorder, platform::SerialQueue& captureQueue,
                                         WriterRule writerRule, WriterFactory writerFactory)
    : m_link(std::make_shared<RecorderLink>())
    , m_captureQueue(captureQueue)
    , m_writerRule(std::move(writerRule))
    , m_writerFactory(writerFactory ? std::move(writerFactory) : WriterFactory(makeVideoWritter))
{
    m_link->recorder = recorder;
}

CaptureWritingSteps::~CaptureWritingSteps()
{
    detachRecorder();
}

void CaptureWritingSteps::detachRecorder()
{
    std::lock_guard lock(m_link->mutex);
    m_link->recorder = nullptr;
}

void CaptureWritingSteps::setAcceptsBuffers(std::function<bool()> acceptsBuffers)
{
    m_acceptsBuffers = std::move(acceptsBuffers);
}

void CaptureWritingSteps::beginRecording(const QUrl& outputFileURL)
{
    {
        std::lock_guard lock(m_mutex);
        mAVVideoWritter.reset();
        presentationTimeStamp = MediaTime::zero();
        m_fileStartTime = MediaTime::invalid();
        m_outputFileURL = outputFileURL;
    }
    mIsBeginRecording = false;
    bIsPaused.store(false);
    _discont.store(false);
    _timeOffset = MediaTime::invalid();
    // The last times belong to the recording that used them: a pause early in
    // the next one must not measure its gap against them.
    _lastVideo = MediaTime::invalid();
    _lastAudio = MediaTime::invalid();
    m_soundLevel.reset();
    m_stopped.store(false);
}

QUrl CaptureWritingSteps::outputFileURL() const
{
    std::lock_guard lock(m_mutex);
    return m_outputFileURL;
}

void CaptureWritingSteps::pauseRecording()
{
    bIsPaused.store(true);
    _discont.store(true);
}

void CaptureWritingSteps::resumeRecording()
{
    bIsPaused.store(false);
}

SampleBuffer CaptureWritingSteps::adjustTime(const SampleBuffer& buffer, const MediaTime& offset)
{
    std::vector<platform::SampleTimingInfo> timing = buffer.timingInfo();
    for (auto& entry : timing) {
        if (entry.presentationTimeStamp.isValid())
            entry.presentationTimeStamp = entry.presentationTimeStamp - offset;
        if (entry.decodeTimeStamp.isValid())
            entry.decodeTimeStamp = entry.decodeTimeStamp - offset;
    }
    return buffer.copyWithNewTiming(std::move(timing));
}

void CaptureWritingSteps::processSampleBuffer(const SampleBuffer& buffer, bool isVideo)
{
    if (m_stopped.load())
        return;
    if (m_acceptsBuffers && !m_acceptsBuffers())
        return;
    if (!isVideo)
        if (const auto& chunk = buffer.audioChunk())
            m_soundLevel.feed(chunk->samples.data(), chunk->frameCount, chunk->format.channelsPerFrame);
    if (bIsPaused.load())
        return;

    std::shared_ptr<ZTAVWritter> writer;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        writer = mAVVideoWritter;
        path = m_outputFileURL.toLocalFile();
    }
    if (!writer) {
        if (m_writerRule) {
            if (const auto parameters = m_writerRule(buffer, isVideo, mIsNoAudio.load())) {
                writer = m_writerFactory(path, parameters->width, parameters->height, parameters->channels,
                                         parameters->sampleRate);
                std::lock_guard lock(m_mutex);
                mAVVideoWritter = writer;
            }
        }
        if (!writer)
            return;
    }

    if (_discont.load()) {
        // With sound the gap is measured on audio: video waits for it.
        if (!mIsNoAudio.load() && isVideo)
            return;
        _discont.store(false);
        MediaTime t = buffer.presentationTimeStamp();
        const MediaTime last = isVideo ? _lastVideo : _lastAudio;
        if (last.isValid()) {
            if (_timeOffset.isValid())
                t = t - _timeOffset;
            const MediaTime gap = t - last;
            _timeOffset = _timeOffset.value == 0 ? gap : _timeOffset + gap;
        }
        _lastVideo = MediaTime::invalid();
        _lastAudio = MediaTime::invalid();
    }

    const bool retimed = _timeOffset.isValid() && _timeOffset.value > 0;
    const SampleBuffer handed = retimed ? adjustTime(buffer, _timeOffset) : buffer;

    MediaTime end = handed.presentationTimeStamp();
    const MediaTime duration = handed.duration();
    if (duration.isValid() && duration.value > 0)
        end = end + duration;
    (isVideo ? _lastVideo : _lastAudio) = end;
    {
        // One step for both, so the duration thread never sees a new end
        // against a start time not yet set.
        std::lock_guard lock(m_mutex);
        presentationTimeStamp = end;
        if (writer->startTime().value == 0)
            writer->setStartTime(presentationTimeStamp);
    }

    // The file's time 0 is its first video frame.
    const bool starting = isVideo && writer->writerStatus() == Mp4AssetWriter::Unknown;
    const WriteResult result = writer->writeWithSampleBuffer(handed, isVideo);
    if (starting && writer->writerStatus() == Mp4AssetWriter::Writing) {
        std::lock_guard lock(m_mutex);
        m_fileStartTime = handed.presentationTimeStamp();
    }
    switch (result) {
    case WriteResult::StartFailed:
        report(RecorderStatus::WriterError, {{kAVRecorderErrorDomainKey, QString(kAVRecorderErrorInitFailed)}});
        return;
    case WriteResult::WriterFailed:
        report(RecorderStatus::WriterError,
               {{kAVRecorderErrorDomainKey, QString(kAVRecorderErrorWriteBufferDataFailed)}});
        return;
    case WriteResult::Appended:
        if (!mIsBeginRecording && QFileInfo::exists(path)) {
            mIsBeginRecording = true;
            report(RecorderStatus::Started, {});
        }
        return;
    }
}

void CaptureWritingSteps::report(RecorderStatus status, const QVariantMap& info) const
{
    m_link->reportStatus(statusCode(status), info);
}

void CaptureWritingSteps::stopWriting()
{
    if (m_stopped.exchange(true))
        return;
    report(RecorderStatus::Finishing, {});

    std::shared_ptr<ZTAVWritter> writer;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        writer = mAVVideoWritter;
        path = m_outputFileURL.toLocalFile();
    }
    auto link = m_link;
    // On the capture queue: every buffer processed before this task has
    // reached the writer, none after it does (m_stopped).
    m_captureQueue.async([writer, path, link] {
        // Writing, or finishing what it wrote before a failure: the report
        // waits for the finish and carries its outcome.
        if (writer && writer->hasFileToFinish()) {
            writer->stopWritingWithFinishWrittingWithBlock([writer, path, link](bool ok, const QVariantMap& info) {
                if (writer->videoFramesWritten() == 0)
                    removeFileWithoutVideo(path);
                if (ok) {
                    link->reportFinish(path);
                    return;
                }
                const platform::Error error = finishError(info);
                link->reportFinish(path, &error);
            });
            return;
        }
        // No writer, one that never started, or one that was cancelled:
        // nothing to finish, but the finish is reported all the same, from a
        // thread of its own as a real finish would be. Such a writer left no
        // file of its own; what stands at the path is someone else's.
        if (writer)
            writer->stopWriting();
        platform::GlobalQueue::async([link, path] { link->reportFinish(path); });
    });
}

bool CaptureWritingSteps::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return mAVVideoWritter && mAVVideoWritter->isRecording();
}

qint64 CaptureWritingSteps::videoFramesDropped() const
{
    std::lock_guard lock(m_mutex);
    return mAVVideoWritter ? mAVVideoWritter->videoFramesDropped() : 0;
}

qint64 CaptureWritingSteps::videoFramesWritten() const
{
    std::lock_guard lock(m_mutex);
    return mAVVideoWritter ? mAVVideoWritter->videoFramesWritten() : 0;
}

qint64 CaptureWritingSteps::videoFramesCopied() const
{
    std::lock_guard lock(m_mutex);
    return mAVVideoWritter ? mAVVideoWritter->videoFramesCopied() : 0;
}

bool CaptureWritingSteps::hasWriter() const
{
    std::lock_guard lock(m_mutex);
    return mAVVideoWritter != nullptr;
}

platform::MediaTime CaptureWritingSteps::fileStartTime() const
{
    std::lock_guard lock(m_mutex);
    return m_fileStartTime;
}

double CaptureWritingSteps::recordingDuration() const
{
    std::lock_guard lock(m_mutex);
    // From the file's time 0 (the start of its first frame) once that is
    // written, so that the length is what the file holds; the writer's start
    // time is the end of the first buffer, a frame later.
    MediaTime start = mAVVideoWritter ? mAVVideoWritter->startTime() : MediaTime::zero();
    if (mAVVideoWritter && m_fileStartTime.isValid())
        start = m_fileStartTime;
    return (presentationTimeStamp - (start.isValid() ? start : MediaTime::zero())).seconds();
}
