#include "recording/ZTScreenRecorder.h"

#include "platform/DispatchQueue.h"
#include "platform/MonotonicClock.h"
#include "platform/capture/ScreenCaptureGeometry.h"
#include "platform/capture/ScreenCaptureSource.h"
#include "platform/media/LiveAudioMix.h"
#include "platform/pulse/PulseAudioCaptureSource.h"
#include "recording/CaptureWritingSteps.h"
#include "recording/PauseTimeline.h"
#include "shared/CommLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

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

using platform::monotonicNowNs;

// How long a stop waits for the sound of a device that has not delivered up
// to it (one that delivers late, or stalled): more than the mix waits.
constexpr std::int64_t kStopWaitNs = platform::LiveAudioMix::kLongestWaitNs + 1'000'000'000;
// How long the meter keeps the last level while no sound comes: a device
// may deliver in blocks as long as the mix waits for (some hand over two
// seconds at once), and the meter would be silent between them; one that
// stops delivering reads silence after this.
constexpr std::int64_t kLevelHoldNs = platform::LiveAudioMix::kLongestWaitNs + 500'000'000;

std::int64_t endNs(const SampleBuffer& buffer)
{
    const auto& chunk = buffer.audioChunk();
    if (!chunk || chunk->format.sampleRate <= 0)
        return buffer.presentationTimeStamp().nanoseconds();
    return buffer.presentationTimeStamp().nanoseconds()
           + std::int64_t(std::llround(chunk->frameCount * 1e9 / chunk->format.sampleRate));
}

} // namespace

// One recording's sound: the mix of its devices and where its pauses and
// stop fall (for its picture too). The timeline has its own lock; the rest
// is the capture queue's (set up before the sources start).
struct ZTScreenRecorder::SoundTake {
    SoundTake(int inputs, std::int64_t longestWaitNs)
        : mix(inputs, longestWaitNs)
        , inputEndNs(std::size_t(std::max(0, inputs)), INT64_MIN)
        , reportedLeftOut(std::size_t(std::max(0, inputs)), false)
    {
    }

    platform::LiveAudioMix mix;
    PauseTimeline timeline;
    bool timed = false;            // the recording has sound: the timeline places everything (set before the picture starts)
    std::vector<int> opened;       // the devices that opened (indices), once the mix began
    QStringList names;             // every device's name, by index
    std::vector<std::int64_t> inputEndNs; // where each device's last buffer ended
    std::vector<bool> reportedLeftOut;
    SoundFeed feed;                // what the mix leaves out of feedIndex goes there
    int feedIndex = -1;
    bool stopping = false;
    std::int64_t stopAtNs = 0;
    bool finished = false;

    // What the timeline gives out, into the writing steps.
    static void write(CaptureWritingSteps& steps, const std::vector<SampleBuffer>& placed)
    {
        for (const SampleBuffer& buffer : placed)
            steps.processSampleBuffer(buffer, buffer.type() == platform::MediaType::Video);
    }

    // The mix's runs, placed by the timeline, into the writing steps.
    void passOn(CaptureWritingSteps& steps, const std::vector<SampleBuffer>& mixed)
    {
        for (const SampleBuffer& buffer : mixed)
            write(steps, timeline.place(buffer));
    }

    // What the mix could not take: to the feed, and said once per device.
    void handOnLeftOut()
    {
        for (const SampleBuffer& buffer : mix.takeLeftOut())
            if (feed)
                feed.take(buffer);
        for (int index : opened) {
            if (reportedLeftOut[std::size_t(index)] || mix.framesLeftOut(index) == 0)
                continue;
            reportedLeftOut[std::size_t(index)] = true;
            CommLog::W(QStringLiteral("Live mix: the sound of \"%1\" comes later than the mix waits for; what it "
                                      "cannot take %2.")
                           .arg(names.value(index))
                           .arg(index == feedIndex ? QStringLiteral("goes into the microphone track")
                                                   : QStringLiteral("is left out")));
        }
    }

    // Every device that opened has delivered up to the stop.
    bool soundReachedStop() const
    {
        for (int index : opened)
            if (inputEndNs[std::size_t(index)] < stopAtNs)
                return false;
        return true;
    }
};

// The capture queue, for a task that comes later (a stop's deadline); null
// once the recorder goes.
struct ZTScreenRecorder::QueueLink {
    std::mutex mutex; // guards queue
    platform::SerialQueue* queue = nullptr;

    void async(std::function<void()> task)
    {
        std::lock_guard lock(mutex);
        if (queue)
            queue->async(std::move(task));
    }
};

ZTScreenRecorder::ZTScreenRecorder()
    : m_longestSoundWaitNs(platform::LiveAudioMix::kLongestWaitNs)
{
}

ZTScreenRecorder::~ZTScreenRecorder()
{
    // A recorder being destroyed reports nothing more, and nothing queued
    // reaches it. The steps may outlive it (see below): cut their link first,
    // waiting for a report in progress.
    if (m_steps)
        m_steps->detachRecorder();
    setDelegate(nullptr);
    m_accepting->store(false);
    if (m_queueLink) {
        std::lock_guard lock(m_queueLink->mutex);
        m_queueLink->queue = nullptr;
    }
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
        m_queueLink = std::make_shared<QueueLink>();
        m_queueLink->queue = mCaptureQueue.get();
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
            // With sound the first audio buffer makes the writer, or the
            // first frame once the track's format is known: the live mix may
            // give its first sound seconds after the first frame.
            const platform::AudioStreamDescription format =
                isVideo ? platform::AudioStreamDescription{m_trackRate.load(), m_trackChannels.load()}
                        : buffer.streamDescription();
            if (format.sampleRate <= 0 || format.channelsPerFrame <= 0)
                return std::nullopt;
            return CaptureWritingSteps::WriterParameters{rect.width(), rect.height(), format.channelsPerFrame,
                                                         format.sampleRate};
        };
        m_steps = std::make_unique<CaptureWritingSteps>(this, *mCaptureQueue, rule);
    }
    stopSources();
    CaptureWritingSteps* steps = m_steps.get();
    const std::shared_ptr<std::atomic<bool>> accepting = m_accepting;
    const bool noAudio = mIsNoAudio;
    m_trackRate.store(0.0);
    m_trackChannels.store(0);
    std::shared_ptr<SoundTake> previous;
    {
        std::lock_guard lock(m_sourcesMutex);
        previous = std::exchange(m_take, nullptr);
    }
    auto reset = [this, steps, fileURL, noAudio, previous] {
        // A stop still waiting for its sound ends now, before the next file.
        if (previous)
            finishSound(previous);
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
    m_heldLevelAtNs = INT64_MIN;
    // Every device that opens feeds the audio track, mixed as it comes.
    auto take = std::make_shared<SoundTake>(int(m_audioInputs.size()), m_longestSoundWaitNs);
    take->timeline.setFrameDuration(m_minFrameDuration);
    m_take = take;
    std::vector<int> opened;
    platform::AudioStreamDescription trackFormat;
    QStringList openedNames;
    for (std::size_t i = 0; i < m_audioInputs.size(); ++i)
        take->names.append(m_audioInputs[i]->sourceName());
    for (std::size_t i = 0; i < m_audioInputs.size(); ++i) {
        auto& source = m_audioInputs[i];
        const int index = int(i);
        const auto handler = [this, steps, accepting, take, index](const SampleBuffer& buffer) {
            if (!accepting->load() || take->finished)
                return;
            take->inputEndNs[std::size_t(index)] = endNs(buffer);
            take->passOn(*steps, take->mix.take(index, buffer));
            take->handOnLeftOut();
            if (take->stopping && take->soundReachedStop())
                finishSound(take);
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
    take->timed = !mIsNoAudio && !opened.empty();
    m_trackChannels.store(trackFormat.channelsPerFrame);
    m_trackRate.store(trackFormat.sampleRate);
    mCaptureQueue->async([steps, accepting, take, opened, trackFormat] {
        take->opened = opened;
        const std::vector<SampleBuffer> kept = take->mix.begin(opened, trackFormat);
        if (accepting->load())
            take->passOn(*steps, kept);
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
    const auto videoHandler = [steps, accepting, take](const SampleBuffer& buffer) {
        if (!accepting->load())
            return;
        if (!take->timed) {
            steps->processSampleBuffer(buffer, true);
            return;
        }
        // By its own time, as the sound that comes later is; it may let out
        // sound that waited for the picture to reach it.
        SoundTake::write(*steps, take->timeline.place(buffer));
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

bool ZTScreenRecorder::handOnLeftOutSound(const QString& uniqueID, SoundFeed feed)
{
    std::shared_ptr<SoundTake> take;
    {
        std::lock_guard lock(m_sourcesMutex);
        if (m_openedAudioInputs.size() < 2 || !m_openedAudioInputs.contains(uniqueID))
            return false;
        take = m_take;
    }
    const int index = take ? int(take->names.indexOf(uniqueID)) : -1;
    if (index < 0 || !feed || !mCaptureQueue)
        return false;
    mCaptureQueue->async([take, index, feed = std::move(feed)] {
        if (take->finished) {
            if (feed.end)
                feed.end();
            return;
        }
        take->feed = feed;
        take->feedIndex = index;
        take->mix.keepLeftOut(index);
    });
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
    beginStop();
}

void ZTScreenRecorder::beginStop()
{
    std::shared_ptr<SoundTake> take;
    {
        std::lock_guard lock(m_sourcesMutex);
        take = m_take;
    }
    if (!take || !take->timed || !mCaptureQueue) {
        stopSources();
        if (m_steps)
            m_steps->stopWriting();
        return;
    }
    // The stop's instant is when it was asked, before the picture ends.
    const std::int64_t atNs = monotonicNowNs();
    take->timeline.stop(atNs);
    {
        std::lock_guard lock(m_sourcesMutex);
        if (mScreenInput)
            mScreenInput->stop();
    }
    mCaptureQueue->async([this, take, atNs, accepting = m_accepting] {
        if (!accepting->load() || take->stopping || take->finished)
            return;
        take->stopping = true;
        // The screen source has stopped: every frame it gave is placed by
        // now, and the sound is cut, and waited for, where the last ends.
        const std::vector<SampleBuffer> waited = take->timeline.pictureEnded();
        if (m_steps)
            SoundTake::write(*m_steps, waited);
        take->stopAtNs = std::max(atNs, take->timeline.soundStopNs());
        if (take->soundReachedStop())
            finishSound(take);
    });
    // A device that does not get there (it stalled, or delivers later than
    // the mix waits) is not waited for longer.
    std::thread([link = m_queueLink, take, accepting = m_accepting, this] {
        std::this_thread::sleep_for(std::chrono::nanoseconds(kStopWaitNs));
        link->async([this, take, accepting] {
            if (accepting->load())
                finishSound(take);
        });
    }).detach();
}

void ZTScreenRecorder::finishSound(const std::shared_ptr<SoundTake>& take)
{
    if (take->finished)
        return;
    take->finished = true;
    if (!take->soundReachedStop())
        CommLog::W(QStringLiteral("Screen recorder: not every sound device delivered up to the stop; the recording "
                                  "ends with what they did."));
    if (m_steps) {
        // Whatever still waits for the picture (a take ended before its
        // stop reached the queue), then what the mix holds.
        SoundTake::write(*m_steps, take->timeline.pictureEnded());
        take->passOn(*m_steps, take->mix.flush());
        take->handOnLeftOut();
    }
    stopAudioSources();
    for (int index : take->opened)
        if (const std::int64_t frames = take->mix.framesLeftOut(index); frames > 0)
            CommLog::W(QStringLiteral("Live mix: %1 s of \"%2\" came too late to be mixed in%3.")
                           .arg(double(frames) / take->mix.sampleRate(), 0, 'f', 2)
                           .arg(take->names.value(index))
                           .arg(index == take->feedIndex ? QStringLiteral("; they are in the microphone track")
                                                         : QString()));
    if (take->feed.end)
        take->feed.end();
    take->feed = {};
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

void ZTScreenRecorder::stopAudioSources()
{
    std::lock_guard lock(m_sourcesMutex);
    for (auto& source : m_audioInputs)
        source->stop();
}

void ZTScreenRecorder::stopCaptureRuning()
{
    stopSources();
}

void ZTScreenRecorder::stopRecording()
{
    beginStop();
}

void ZTScreenRecorder::pauseRecording()
{
    if (ZTAVRecorder::isPaused())
        return;
    setPausedFlag(true);
    std::shared_ptr<SoundTake> take;
    {
        std::lock_guard lock(m_sourcesMutex);
        take = m_take;
    }
    if (take && take->timed)
        take->timeline.pause(monotonicNowNs());
    else if (m_steps)
        m_steps->pauseRecording();
}

void ZTScreenRecorder::resumeRecording()
{
    if (!ZTAVRecorder::isPaused())
        return;
    setPausedFlag(false);
    std::shared_ptr<SoundTake> take;
    {
        std::lock_guard lock(m_sourcesMutex);
        take = m_take;
    }
    if (take && take->timed)
        take->timeline.resume(monotonicNowNs());
    else if (m_steps)
        m_steps->resumeRecording();
}

bool ZTScreenRecorder::isPaused() const
{
    // As asked: the sound reaches the instant later.
    return ZTAVRecorder::isPaused();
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
        counts.copied = std::uint64_t(m_steps->videoFramesCopied());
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
        long long framesFed = 0;
        level = levelFromAveragePowers(m_steps->soundLevel().takeAveragePowerLevels(&framesFed));
        const std::int64_t now = monotonicNowNs();
        if (framesFed > 0) {
            m_heldLevel = level;
            m_heldLevelAtNs = now;
        } else if (m_heldLevelAtNs != INT64_MIN && now - m_heldLevelAtNs <= kLevelHoldNs) {
            level = m_heldLevel;
        }
    }
    if (AVRecorderDelegate* d = delegate())
        d->captureUpdateAudioLevel(this, level);
}
