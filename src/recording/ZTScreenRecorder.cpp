#include "recording/ZTScreenRecorder.h"

#include "platform/DispatchQueue.h"
#include "platform/capture/ScreenCaptureGeometry.h"
#include "platform/capture/ScreenCaptureSource.h"
#include "platform/media/LiveAudioMix.h"
#include "platform/pulse/PulseAudioCaptureSource.h"
#include "recording/CaptureWritingSteps.h"
#include "shared/CommLog.h"

#include <algorithm>
#include <cmath>

using platform::DisplayDescription;
using platform::SampleBuffer;

namespace {

// Truncates like a conversion to an integer, forgiving the rounding error of
// products such as 100.5 * 2.
// Pixel edges: a value within a millionth of a whole number is that number.
int wholePixelAtOrAfter(double edge)
{
    return static_cast<int>(std::ceil(edge - 1e-6));
}

int wholePixelAtOrBefore(double edge)
{
    return static_cast<int>(std::floor(edge + 1e-6));
}

} // namespace

ZTScreenRecorder::ZTScreenRecorder() = default;

ZTScreenRecorder::~ZTScreenRecorder()
{
    // A recorder being destroyed reports nothing more, and nothing queued
    // reaches it. The steps may outlive it (see below): cut their link first,
    // waiting for a report in progress.
    if (m_steps)
        m_steps->detachRecorder();
    setDelegate(nullptr);
    m_accepting->store(false);
    stopSources();
    if (!mCaptureQueue)
        return;
    if (!mCaptureQueue->isCurrent()) {
        // Let the buffers already queued run out before the steps go.
        mCaptureQueue->sync([] {});
        m_steps.reset();
        mCaptureQueue.reset();
        return;
    }
    // Released from a task on its own queue: that thread cannot join itself,
    // so a pool thread ends the queue once the current task is done.
    std::shared_ptr<platform::SerialQueue> queue(std::move(mCaptureQueue));
    std::shared_ptr<CaptureWritingSteps> steps(std::move(m_steps));
    platform::GlobalQueue::async([queue, steps]() mutable {
        queue->sync([] {});
        steps.reset();
        queue.reset();
    });
}

void ZTScreenRecorder::setInputAudioDevices(const std::optional<QList<platform::AudioCaptureDevice>>& devices)
{
    mIsNoAudio = !devices.has_value();
    mCaptureAudioDevices = devices;
}

std::optional<QList<platform::AudioCaptureDevice>> ZTScreenRecorder::inputAudioDevices() const
{
    return mCaptureAudioDevices;
}

void ZTScreenRecorder::setCapturesCursor(bool captures)
{
    m_capturesCursor.store(captures);
    std::lock_guard lock(m_sourcesMutex);
    if (mScreenInput)
        mScreenInput->setCapturesCursor(captures);
}

bool ZTScreenRecorder::capturesCursor() const
{
    return m_capturesCursor.load();
}

void ZTScreenRecorder::setMaximumScreenInputFramerate(float framesPerSecond)
{
    const platform::MediaTime duration =
        platform::ScreenCaptureGeometry::frameDuration(static_cast<int>(framesPerSecond));
    if (duration.isValid())
        m_minFrameDuration = duration;
}

void ZTScreenRecorder::setOutputSize(float width, float height)
{
    m_captureVideoSettings.insert(kVideoSettingsWidthKey, width);
    m_captureVideoSettings.insert(kVideoSettingsHeightKey, height);
}

QString ZTScreenRecorder::displayNameFromDisplayID(quint32 displayId)
{
    for (const DisplayDescription& display : platform::Displays::activeDisplays())
        if (display.displayId == displayId)
            return display.productName;
    return QString();
}

QRect ZTScreenRecorder::capturePixelRect(const QRectF& recordRect, const DisplayDescription& display, double scale)
{
    if (scale <= 0)
        scale = 1.0;
    // The record rectangle is local to its display: the display's own pixel
    // rectangle is the origin of the conversion.
    const platform::CoordinateSpace space{display.pixelRect, scale, {}};
    const QRectF pixels = space.pixelRectFromSpecRect(recordRect);
    // At a fractional scale an edge may fall inside a pixel, which the
    // boundary just outside the region paints in part: only the pixels wholly
    // inside the rectangle are recorded.
    const int left = wholePixelAtOrAfter(pixels.left());
    const int top = wholePixelAtOrAfter(pixels.top());
    const int right = wholePixelAtOrBefore(pixels.left() + pixels.width());
    const int bottom = wholePixelAtOrBefore(pixels.top() + pixels.height());
    const QRect requested(left, top, std::max(0, right - left), std::max(0, bottom - top));
    return platform::ScreenCaptureGeometry::clippedEvenRect(requested, display.pixelRect);
}

quint32 ZTScreenRecorder::displayIdForRecordRect(const QRectF& recordRect, const QRectF& mainFrame,
                                                 const QList<DisplayDescription>& displays)
{
    const QRectF search = recordRect.translated(mainFrame.x(), 0);
    for (const DisplayDescription& display : displays)
        if (display.frame.intersects(search))
            return display.displayId;
    return 0;
}

bool ZTScreenRecorder::initCaptureSession(platform::Error* error)
{
    ZTAVRecorder::initCaptureSession(error);
    stopSources();
    {
        std::lock_guard lock(m_sourcesMutex);
        mScreenInput.reset();
        m_audioInputs.clear();
    }

    const QList<DisplayDescription> displays = platform::Displays::activeDisplays();
    if (mCaptureScreenId == 0) {
        if (displays.isEmpty()) {
            CommLog::E(QStringLiteral("Screen recorder: no active display"));
            return false;
        }
        const std::optional<DisplayDescription> main = platform::Displays::mainDisplay();
        const QRectF mainFrame = main ? main->frame : QRectF();
        mCaptureScaleFactor = main ? main->scaleFactor : 1.0;
        mRecordScreenFrame = mainFrame;
        mCaptureScreenId = displayIdForRecordRect(mCaptureRegion, mainFrame, displays);
        if (mCaptureScreenId == 0) {
            CommLog::E(QStringLiteral("Screen recorder: no display holds the record rectangle"));
            return false;
        }
    }

    const DisplayDescription* display = nullptr;
    for (const DisplayDescription& d : displays)
        if (d.displayId == mCaptureScreenId)
            display = &d;
    if (!display) {
        CommLog::E(QStringLiteral("Screen recorder: display %1 is not active").arg(mCaptureScreenId));
        return false;
    }
    const QRect rect = capturePixelRect(mCaptureRegion, *display, mCaptureScaleFactor);
    if (rect.isEmpty()) {
        CommLog::E(QStringLiteral("Screen recorder: nothing of the record rectangle is on display %1")
                       .arg(mCaptureScreenId));
        return false;
    }

    platform::ScreenCaptureSource::Options options;
    options.requestedRect = rect;
    options.displayRect = display->pixelRect;
    options.framesPerSecond = m_minFrameDuration.timescale;
    options.capturesCursor = m_capturesCursor.load();

    std::lock_guard lock(m_sourcesMutex);
    m_audioInputs.clear();
    mScreenInput = std::make_unique<platform::ScreenCaptureSource>(options);
    m_captureRect = mScreenInput->captureRect();
    m_displayPixels = display->pixelRect;
    if (!mIsNoAudio && mCaptureAudioDevices) {
        for (const platform::AudioCaptureDevice& device : *mCaptureAudioDevices)
            m_audioInputs.push_back(std::make_unique<platform::PulseAudioCaptureSource>(device.uniqueID));
    }
    return true;
}

bool ZTScreenRecorder::startRecording(const QUrl& fileURL, platform::Error* /*error*/)
{
    if (!mCaptureQueue) {
        mCaptureQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("videoRecord.queue"));
        auto rule = [this](const SampleBuffer& buffer, bool isVideo,
                           bool noAudio) -> std::optional<CaptureWritingSteps::WriterParameters> {
            // The grabbed rectangle is the video size: the record rectangle
            // times the scale factor, clipped to its display, even.
            const QRect rect = m_captureRect;
            if (noAudio) {
                if (!isVideo)
                    return std::nullopt;
                return CaptureWritingSteps::WriterParameters{rect.width(), rect.height(), 0, 0.0};
            }
            if (isVideo)
                return std::nullopt; // with sound the first audio buffer makes the writer
            const platform::AudioStreamDescription format = buffer.streamDescription();
            return CaptureWritingSteps::WriterParameters{rect.width(), rect.height(), format.channelsPerFrame,
                                                         format.sampleRate};
        };
        m_steps = std::make_unique<CaptureWritingSteps>(this, *mCaptureQueue, rule);
    }
    stopSources();
    CaptureWritingSteps* steps = m_steps.get();
    const std::shared_ptr<std::atomic<bool>> accepting = m_accepting;
    const bool noAudio = mIsNoAudio;
    auto reset = [steps, fileURL, noAudio] {
        steps->beginRecording(fileURL);
        steps->setNoAudio(noAudio);
    };
    if (mCaptureQueue->isCurrent())
        reset();
    else
        mCaptureQueue->sync(reset);
    setPausedFlag(false);

    setMaximumScreenInputFramerate(static_cast<float>(outputFrameRate()));
    if (!initCaptureSession())
        return false;
    setOutputFileURL(fileURL);

    std::lock_guard lock(m_sourcesMutex);
    m_hasAudioOutput = true;
    // Every device that opens feeds the audio track, mixed as it comes.
    auto mix = std::make_shared<platform::LiveAudioMix>(int(m_audioInputs.size()));
    std::vector<int> opened;
    platform::AudioStreamDescription trackFormat;
    QStringList openedNames;
    for (std::size_t i = 0; i < m_audioInputs.size(); ++i) {
        auto& source = m_audioInputs[i];
        const int index = int(i);
        const auto handler = [steps, accepting, mix, index](const SampleBuffer& buffer) {
            if (!accepting->load())
                return;
            for (const SampleBuffer& mixed : mix->take(index, buffer))
                steps->processSampleBuffer(mixed, false);
        };
        platform::Error error;
        if (source->start(*mCaptureQueue, handler, &error)) {
            if (opened.empty())
                trackFormat = source->format();
            opened.push_back(index);
            openedNames.append(source->sourceName());
        } else {
            CommLog::W(QStringLiteral("Screen recorder: audio device \"%1\" skipped: %2")
                           .arg(source->sourceName(), error.localizedDescription()));
        }
    }
    m_openedAudioInputs = openedNames;
    // The mix knows its inputs once all have opened; what came before waits
    // in it. On the capture queue, behind those buffers.
    mCaptureQueue->async([steps, accepting, mix, opened, trackFormat] {
        const std::vector<SampleBuffer> kept = mix->begin(opened, trackFormat);
        if (accepting->load())
            for (const SampleBuffer& mixed : kept)
                steps->processSampleBuffer(mixed, false);
    });
    if (!mIsNoAudio && opened.empty()) {
        // No audio buffer would ever make the writer: record the picture alone.
        CommLog::W(QStringLiteral("Screen recorder: no audio device could be opened, recording without sound"));
        steps->setNoAudio(true);
    }

    mScreenInput->setFailureHandler([this, accepting](const platform::Error& error) {
        if (accepting->load())
            onCaptureFailure(error);
    });
    platform::Error error;
    const auto videoHandler = [steps, accepting](const SampleBuffer& buffer) {
        if (accepting->load())
            steps->processSampleBuffer(buffer, true);
    };
    if (!mScreenInput->start(*mCaptureQueue, videoHandler, &error)) {
        CommLog::E(QStringLiteral("Screen recorder: the screen cannot be captured: %1").arg(error.localizedDescription()));
        for (auto& source : m_audioInputs)
            source->stop();
        m_audioInputs.clear();
        mScreenInput.reset();
        return false;
    }
    return true;
}

void ZTScreenRecorder::onCaptureFailure(const platform::Error& error)
{
    // On the capture queue. The file keeps what was recorded: end the
    // recording as a stop would, after telling the delegate why.
    CommLog::E(QStringLiteral("Screen recorder: capture failed: %1").arg(error.localizedDescription()));
    if (AVRecorderDelegate* d = delegate())
        d->AVRecorderUpdateRecorderStatus(this, statusCode(RecorderStatus::WriterError),
                                          {{kAVRecorderErrorDomainKey, QString(kAVRecorderErrorCaptureSourceFailed)}});
    stopSources();
    if (m_steps)
        m_steps->stopWriting();
}

void ZTScreenRecorder::stopSources()
{
    std::lock_guard lock(m_sourcesMutex);
    if (mScreenInput)
        mScreenInput->stop();
    for (auto& source : m_audioInputs)
        source->stop();
}

void ZTScreenRecorder::stopCaptureRuning()
{
    stopSources();
}

void ZTScreenRecorder::stopRecording()
{
    stopSources();
    if (m_steps)
        m_steps->stopWriting();
}

void ZTScreenRecorder::pauseRecording()
{
    setPausedFlag(true);
    if (m_steps)
        m_steps->pauseRecording();
}

void ZTScreenRecorder::resumeRecording()
{
    setPausedFlag(false);
    if (m_steps)
        m_steps->resumeRecording();
}

bool ZTScreenRecorder::isPaused() const
{
    return m_steps ? m_steps->isPaused() : ZTAVRecorder::isPaused();
}

bool ZTScreenRecorder::isRecording() const
{
    return m_steps && m_steps->isRecording();
}

double ZTScreenRecorder::recordingDuration() const
{
    return m_steps ? m_steps->recordingDuration() : 0.0;
}

platform::MediaTime ZTScreenRecorder::fileStartTime() const
{
    return m_steps ? m_steps->fileStartTime() : platform::MediaTime::invalid();
}

QStringList ZTScreenRecorder::openedAudioInputs() const
{
    std::lock_guard lock(m_sourcesMutex);
    return m_openedAudioInputs;
}

bool ZTScreenRecorder::recordsSound() const
{
    return m_steps && !m_steps->isNoAudio();
}

ZTScreenRecorder::CaptureCounts ZTScreenRecorder::captureCounts() const
{
    CaptureCounts counts;
    if (m_steps) {
        counts.dropped = std::uint64_t(m_steps->videoFramesDropped());
        counts.written = std::uint64_t(m_steps->videoFramesWritten());
        counts.leftOut = std::uint64_t(m_steps->videoFramesLeftOut());
    }
    std::lock_guard lock(m_sourcesMutex);
    if (mScreenInput) {
        counts.delivered = mScreenInput->framesDelivered();
        counts.skipped = mScreenInput->ticksSkipped();
    }
    return counts;
}

void ZTScreenRecorder::updateAudioLevelTimer()
{
    // The level of the sound as it goes to the file: one device's, or both
    // mixed, so the meter moves with whatever the recording records.
    float level = 0.0f;
    {
        std::lock_guard lock(m_sourcesMutex);
        if (!m_hasAudioOutput || !m_steps)
            return;
        level = levelFromAveragePowers(m_steps->soundLevel().takeAveragePowerLevels());
    }
    if (AVRecorderDelegate* d = delegate())
        d->captureUpdateAudioLevel(this, level);
}
