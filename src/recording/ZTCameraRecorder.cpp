/*
 * Runs one camera, shows its frames as a live preview and writes them, with sound from one record
 * stream, to a movie file. Camera and sound buffers both arrive on the one serial capture queue
 * and meet in captureOutput, which publishes each video frame to the preview and passes buffers on
 * to the writing steps while the matching output is attached. The session lock guards devices,
 * preset and sources; the capture queue reads the attached flags as atomics instead. A recording
 * detaches the outputs, resets the steps on the capture queue, opens the sound and attaches the
 * outputs last.
 */
#include "recording/ZTCameraRecorder.h"

#include "platform/DispatchQueue.h"
#include "platform/pulse/PulseAudioCaptureSource.h"
#include "recording/CaptureWritingSteps.h"
#include "shared/CommLog.h"
#include "shared/Log.h"

#include <cstdlib>
#include <limits>

using platform::SampleBuffer;

namespace {

// What the medium preset aims at: the classic webcam size.
constexpr int kMediumWidth = 640;
constexpr int kMediumHeight = 480;

qint64 area(const QSize& size)
{
    // Widening the first factor before multiplying keeps the product from overflowing int for very
    // large sizes.
    return qint64(size.width()) * size.height();
}

} // namespace

// --- PreviewFeed --------------------------------------------------------------

int ZTCameraRecorder::PreviewFeed::subscribe(Handler handler)
{
    // Handlers are held by shared pointer so that publish can copy the list cheaply under the lock
    // and call them after releasing it. Tokens count upwards, so an old token does not name a
    // later subscriber.
    std::lock_guard lock(m_mutex);
    const int token = m_nextToken++;
    m_handlers.emplace(token, std::make_shared<Handler>(std::move(handler)));
    return token;
}

void ZTCameraRecorder::PreviewFeed::unsubscribe(int token)
{
    // An unknown or already removed token is harmless. A publish that copied its list just before
    // this can still call the handler once more, so what the handler captures must outlive that
    // call.
    std::lock_guard lock(m_mutex);
    m_handlers.erase(token);
}

void ZTCameraRecorder::PreviewFeed::publish(const QImage& image)
{
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(m_mutex);
        // The image is kept even with no subscriber, so latestFrame has something to return to a
        // view that opens between two frames.
        m_latest = image;
        ++m_published;
        for (const auto& [token, handler] : m_handlers)
            handlers.push_back(handler);
    }
    // Outside the lock: a handler may unsubscribe.
    for (const auto& handler : handlers)
        (*handler)(image);
}

QImage ZTCameraRecorder::PreviewFeed::latestFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

std::uint64_t ZTCameraRecorder::PreviewFeed::publishedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_published;
}

// --- Making the recorder --------------------------------------------------------

std::shared_ptr<ZTCameraRecorder> ZTCameraRecorder::init()
{
    std::shared_ptr<ZTCameraRecorder> recorder(new ZTCameraRecorder);
    if (!recorder->initCaptureSession())
        return nullptr;
    return recorder;
}

ZTCameraRecorder::ZTCameraRecorder()
    : mCaptureQueue(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kCameraRecordQueueLabel)))
{
    // The camera's writer rule: the first video frame gives the size; with
    // sound the writer waits for the first audio buffer after that frame.
    auto rule = [this](const SampleBuffer& buffer, bool isVideo,
                       bool noAudio) -> std::optional<CaptureWritingSteps::WriterParameters> {
        QSizeF size;
        {
            // The first frame's size is latched for the whole take. With sound, a 1280x720 frame
            // stores the size but returns nothing, and the next audio buffer returns 1280x720 with
            // its channels and rate. Audio that comes before any frame finds the size empty and
            // returns nothing. Without sound, that first frame returns the parameters itself.
            std::lock_guard lock(m_sizeMutex);
            if (isVideo && m_cameraVideoSize.isEmpty() && buffer.videoFrame())
                m_cameraVideoSize = QSizeF(buffer.videoFrame()->width, buffer.videoFrame()->height);
            size = m_cameraVideoSize;
        }
        if (size.isEmpty())
            return std::nullopt;
        CaptureWritingSteps::WriterParameters parameters;
        parameters.width = static_cast<int>(size.width());
        parameters.height = static_cast<int>(size.height());
        if (isVideo)
            return noAudio ? std::optional(parameters) : std::nullopt;
        const platform::AudioStreamDescription format = buffer.streamDescription();
        parameters.channels = format.channelsPerFrame;
        parameters.sampleRate = format.sampleRate;
        return parameters;
    };
    m_steps = std::make_unique<CaptureWritingSteps>(this, *mCaptureQueue, std::move(rule));
    // mIsRecording is atomic because it is set by the threads that start and stop a recording and
    // is read here on behalf of the writing steps.
    m_steps->setAcceptsBuffers([this] { return mIsRecording.load(); });
}

ZTCameraRecorder::~ZTCameraRecorder()
{
    // A finish still on its way (writer thread) must not reach a recorder
    // being destroyed; a report in progress is waited for.
    m_steps->detachRecorder();
    {
        std::lock_guard lock(m_sessionMutex);
        // Clearing the flags before the sources stop means that frames still waiting in the queue
        // reach the preview at most, not the writing steps.
        m_videoOutputAttached.store(false);
        m_audioOutputAttached.store(false);
        m_sessionRunning = false;
        stopVideoSourceLocked();
        closeRecordStreamLocked();
    }
    // Frames already queued still run and reach this object: let them.
    runOnCaptureQueue([] {});
}

bool ZTCameraRecorder::initCaptureSession(platform::Error* error)
{
    ZTAVRecorder::initCaptureSession(error);
    std::lock_guard lock(m_sessionMutex);
    stopVideoSourceLocked();
    // The old camera is dropped before the default one is looked up, so a failed call leaves the
    // session without a camera. init then gives up the recorder and returns null.
    mVideoDeviceInput.reset();
    m_sessionPresetName = sessionPreset();
    const auto device = platform::defaultCameraDevice();
    if (!device || !platform::cameraDeviceIsAvailable(*device))
        return false;
    mVideoDeviceInput = *device;
    return true;
}

void ZTCameraRecorder::runOnCaptureQueue(const std::function<void()>& task)
{
    // A sync onto the serial queue from one of its own tasks would wait for itself for ever, so a
    // caller already on the queue runs the task directly. In both cases the task has finished when
    // this returns.
    if (mCaptureQueue->isCurrent())
        task();
    else
        mCaptureQueue->sync(task);
}

// --- Preview --------------------------------------------------------------------

void ZTCameraRecorder::publishPreview(const SampleBuffer& buffer)
{
    const std::shared_ptr<const platform::VideoFrame>& frame = buffer.videoFrame();
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    // BGRX in memory is 0xffRRGGBB as a native word: Qt's RGB32. The image
    // shares the frame's pixels and keeps the frame alive.
    auto* keep = new std::shared_ptr<const platform::VideoFrame>(frame);
    // QImage does not copy the pixels. The heap-allocated shared pointer is deleted by the cleanup
    // function once the last copy of the image is gone, so subscribers may keep the image after
    // the capture source has moved on.
    const QImage image(
        frame->pixels.data(), frame->width, frame->height, frame->stride, QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<const platform::VideoFrame>*>(info); }, keep);
    m_previewFeed->publish(image);
}

// --- Session --------------------------------------------------------------------

QSize ZTCameraRecorder::requestedFrameSize() const
{
    // Also called by functions that already hold this lock, so the mutex must allow the same
    // thread to lock it again. An empty size means there is no camera or the preset picks no size
    // from its list.
    std::lock_guard lock(m_sessionMutex);
    if (!mVideoDeviceInput)
        return {};
    return frameSizeForSessionPreset(m_sessionPresetName, mVideoDeviceInput->frameSizes).value_or(QSize());
}

void ZTCameraRecorder::stopVideoSourceLocked()
{
    if (m_videoSource) {
        m_videoSource->stop();
        m_videoSource.reset();
    }
}

void ZTCameraRecorder::startVideoSourceLocked()
{
    // Does nothing while a source exists, so a change of size or camera must call
    // stopVideoSourceLocked first. On failure m_videoSource stays null, which is how callers learn
    // of it.
    if (!m_sessionRunning || !mVideoDeviceInput || m_videoSource)
        return;
    auto source = platform::CameraCaptureSource::create(*mVideoDeviceInput);
    source->setFrameSize(requestedFrameSize());
    source->setFrameRate(outputFrameRate());
    platform::Error error;
    if (!source->start(*mCaptureQueue, [this](const SampleBuffer& buffer) { captureOutput(buffer, true); },
                       &error)) {
        CommLog::E(QStringLiteral("Start camera capture failed: %1").arg(error.localizedDescription()));
        return;
    }
    m_videoSource = std::move(source);
}

void ZTCameraRecorder::startCaptureRuning()
{
    std::lock_guard lock(m_sessionMutex);
    if (m_sessionRunning)
        return;
    // Set before the start because startVideoSourceLocked refuses to work for a stopped session.
    // It stays set even without a camera, so a camera chosen later starts at once in
    // setCameraDevice.
    m_sessionRunning = true;
    startVideoSourceLocked();
}

void ZTCameraRecorder::stopCaptureRuning()
{
    std::lock_guard lock(m_sessionMutex);
    if (!m_sessionRunning)
        return;
    // Stops the camera alone; a record stream in use stays open until the recording stops.
    m_sessionRunning = false;
    stopVideoSourceLocked();
}

bool ZTCameraRecorder::isCaptureRunning() const
{
    std::lock_guard lock(m_sessionMutex);
    // The session flag alone is not enough: it stays true when the camera failed to start or none
    // is chosen.
    return m_sessionRunning && m_videoSource && m_videoSource->isRunning();
}

QList<platform::CameraDevice> ZTCameraRecorder::cameraDevices()
{
    const QList<platform::CameraDevice> devices = platform::cameraCaptureDevices();
    for (const auto& device : devices)
        Log(QStringLiteral("camera device name : %1").arg(device.localizedName));
    return devices;
}

void ZTCameraRecorder::setCameraDevice(const std::optional<platform::CameraDevice>& device)
{
    std::lock_guard lock(m_sessionMutex);
    // Devices are compared by localized name, so choosing the current camera again does not
    // interrupt the preview or a recording.
    if (device && mVideoDeviceInput && mVideoDeviceInput->localizedName == device->localizedName)
        return;
    m_configurationChanges.fetch_add(1);
    // The current camera is given up before the new one is checked, so an unavailable choice
    // leaves the session with no camera rather than with the old one.
    stopVideoSourceLocked();
    mVideoDeviceInput.reset();
    if (!device)
        return;
    if (!platform::cameraDeviceIsAvailable(*device)) {
        CommLog::E(QStringLiteral("The camera %1 cannot be used.").arg(device->localizedName));
        return;
    }
    mVideoDeviceInput = *device;
    if (m_sessionRunning) {
        startVideoSourceLocked();
        if (!m_videoSource)
            mVideoDeviceInput.reset(); // it would not start: the session is left without it
    }
}

std::optional<platform::CameraDevice> ZTCameraRecorder::currentCameraDevice() const
{
    std::lock_guard lock(m_sessionMutex);
    return mVideoDeviceInput;
}

void ZTCameraRecorder::setAudioDevice(const std::optional<platform::AudioCaptureDevice>& device)
{
    std::lock_guard lock(m_sessionMutex);
    if (device && mAudioDeviceInput && mAudioDeviceInput->localizedName == device->localizedName)
        return;
    // Takes effect when a recording next opens its stream; one that is already running keeps its
    // device.
    mAudioDeviceInput = device;
}

std::optional<platform::AudioCaptureDevice> ZTCameraRecorder::currentAudioDevice() const
{
    std::lock_guard lock(m_sessionMutex);
    return mAudioDeviceInput;
}

void ZTCameraRecorder::setInputAudioDevices(const std::optional<QList<platform::AudioCaptureDevice>>& devices)
{
    std::lock_guard lock(m_sessionMutex);
    // No value means recording without sound. An empty list still asks for sound and falls back to
    // the device set by setAudioDevice.
    mCaptureAudioDevices = devices;
}

std::optional<QList<platform::AudioCaptureDevice>> ZTCameraRecorder::inputAudioDevices() const
{
    std::lock_guard lock(m_sessionMutex);
    return mCaptureAudioDevices;
}

// --- Quality --------------------------------------------------------------------

std::optional<QSize> ZTCameraRecorder::frameSizeForSessionPreset(const QString& preset, const QList<QSize>& sizes)
{
    // Empty sizes are dropped first, as they would otherwise win the low preset with an area of 0.
    QList<QSize> usable;
    for (const QSize& size : sizes)
        if (!size.isEmpty())
            usable.append(size);
    if (usable.isEmpty())
        return std::nullopt;
    auto byArea = [](const QSize& a, const QSize& b) { return area(a) < area(b); };
    if (preset == QLatin1String(AVCaptureSessionPresetHigh))
        return *std::max_element(usable.begin(), usable.end(), byArea);
    if (preset == QLatin1String(AVCaptureSessionPresetLow))
        return *std::min_element(usable.begin(), usable.end(), byArea);
    if (preset == QLatin1String(AVCaptureSessionPresetMedium)) {
        // Nearest to 640x480 by width and height; of equals, the larger.
        QSize best;
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (const QSize& size : usable) {
            // The distance is the sum of both differences: 640x360 gives 0 + 120 = 120 and beats
            // 320x240 with 320 + 240 = 560. For 480x480 and 800x480, both at 160, the larger area
            // decides for 800x480.
            const qint64 distance =
                std::llabs(size.width() - kMediumWidth) + std::llabs(size.height() - kMediumHeight);
            if (distance < bestDistance || (distance == bestDistance && area(size) > area(best))) {
                best = size;
                bestDistance = distance;
            }
        }
        return best;
    }
    // An unknown preset gives no size, which makes setOutputVideoQuality refuse it.
    return std::nullopt;
}

void ZTCameraRecorder::setOutputVideoQuality(const QString& preset)
{
    std::lock_guard lock(m_sessionMutex);
    if (preset == m_videoQuality)
        return;
    // Cleared before the check so that after a refused preset, asking again for the earlier one is
    // not taken for a repeat and goes through the full path.
    m_videoQuality.clear();
    if (!mVideoDeviceInput || !frameSizeForSessionPreset(preset, mVideoDeviceInput->frameSizes))
        return; // the camera does not support it: the session keeps its preset
    const QSize before = requestedFrameSize();
    m_configurationChanges.fetch_add(1);
    m_sessionPresetName = preset;
    m_videoQuality = preset;
    // The camera restarts only if the size really changes. With a single size in its list, going
    // from high to low keeps the same source running and the preview unbroken.
    if (m_videoSource && requestedFrameSize() != before) {
        stopVideoSourceLocked();
        startVideoSourceLocked();
    }
}

QString ZTCameraRecorder::outputVideoQuality() const
{
    std::lock_guard lock(m_sessionMutex);
    // Returns the preset the session uses, which after a refused request is still the previous
    // one; m_videoQuality would be empty then.
    return m_sessionPresetName;
}

// --- Recording ------------------------------------------------------------------

bool ZTCameraRecorder::startRecording(const QUrl& fileURL, platform::Error* error)
{
    bool noAudio = false;
    {
        std::lock_guard lock(m_sessionMutex);
        if (!mVideoDeviceInput)
            return false; // a session without camera takes no video output
        noAudio = !mCaptureAudioDevices.has_value();
        // Detaching first makes buffers still queued from before fall out in captureOutput, ahead
        // of the reset that is queued behind them.
        m_videoOutputAttached.store(false);
        m_audioOutputAttached.store(false);
        closeRecordStreamLocked();
    }
    // Not under the session lock: a buffer being processed may be reporting
    // to a delegate that calls back into this recorder.
    runOnCaptureQueue([&] {
        {
            std::lock_guard sizeLock(m_sizeMutex);
            // Without this reset a second take would keep the first one's size, for example
            // 640x480 after a change to a 1280x720 camera.
            m_cameraVideoSize = QSizeF();
        }
        m_steps->beginRecording(fileURL);
        m_steps->setNoAudio(noAudio);
    });
    setPausedFlag(false);
    setOutputFileURL(fileURL);
    // The audio output is detached and the queue has passed the reset task, so captureOutput is
    // not feeding the meter at this moment.
    m_levelMeter.reset();
    mIsRecording.store(true);

    std::lock_guard lock(m_sessionMutex);
    if (!m_sessionRunning) {
        // Without a running session no frame would ever come.
        m_sessionRunning = true;
        startVideoSourceLocked();
    }
    if (!noAudio) {
        openRecordStreamLocked();
        if (!m_recordStream) {
            // Better a silent video than a file that never gets a frame.
            CommLog::E(QStringLiteral("No sound source could be opened: recording the camera without sound."));
            // The video output is still detached here, so no frame of this take has yet been held
            // back waiting for sound.
            m_steps->setNoAudio(true);
        }
    }
    m_audioOutputAttached.store(m_recordStream != nullptr);
    m_videoOutputAttached.store(true);
    return true;
}

void ZTCameraRecorder::openRecordStreamLocked()
{
    // One record stream per recording: the first listed device that opens,
    // else the device chosen for the camera.
    QList<platform::AudioCaptureDevice> candidates = mCaptureAudioDevices.value_or(QList<platform::AudioCaptureDevice>());
    // The chosen device is a fallback for an empty list only. If listed devices exist but none
    // opens, it is not tried, and the take continues without sound.
    if (candidates.isEmpty() && mAudioDeviceInput)
        candidates.append(*mAudioDeviceInput);
    for (const auto& device : candidates) {
        auto stream = std::make_unique<platform::PulseAudioCaptureSource>(device.uniqueID);
        platform::Error error;
        if (stream->start(*mCaptureQueue, [this](const SampleBuffer& buffer) { captureOutput(buffer, false); },
                          &error)) {
            m_recordStream = std::move(stream);
            return;
        }
        CommLog::E(QStringLiteral("Cannot record from %1: %2").arg(device.localizedName, error.localizedDescription()));
    }
}

void ZTCameraRecorder::closeRecordStreamLocked()
{
    if (m_recordStream) {
        m_recordStream->stop();
        m_recordStream.reset();
    }
}

void ZTCameraRecorder::stopRecording()
{
    // Cleared first so that buffers are refused while the steps finish the file. The finish is
    // asked for before the session lock is taken, since a report may call back into this recorder.
    mIsRecording.store(false);
    stopWriting();
    std::lock_guard lock(m_sessionMutex);
    m_videoOutputAttached.store(false);
    m_audioOutputAttached.store(false);
    closeRecordStreamLocked();
}

void ZTCameraRecorder::stopWriting()
{
    // Only a recording that was started has something to finish and report.
    if (!m_steps->outputFileURL().isEmpty())
        m_steps->stopWriting();
}

void ZTCameraRecorder::pauseRecording()
{
    setPausedFlag(true);
    m_steps->pauseRecording();
}

void ZTCameraRecorder::resumeRecording()
{
    setPausedFlag(false);
    m_steps->resumeRecording();
}

bool ZTCameraRecorder::isRecording() const
{
    // Answered by the writing steps; mIsRecording only says whether buffers are accepted.
    return m_steps->isRecording();
}

double ZTCameraRecorder::recordingDuration() const
{
    return m_steps->recordingDuration();
}

platform::MediaTime ZTCameraRecorder::fileStartTime() const
{
    return m_steps->fileStartTime();
}

SampleBuffer ZTCameraRecorder::adjustTime(const SampleBuffer& buffer, const platform::MediaTime& offset)
{
    return CaptureWritingSteps::adjustTime(buffer, offset);
}

QSizeF ZTCameraRecorder::cameraVideoSize() const
{
    std::lock_guard lock(m_sizeMutex);
    return m_cameraVideoSize;
}

platform::AudioLevelMeter* ZTCameraRecorder::levelMeterForMeasurement()
{
    // Null tells the caller there is no sound to measure, as in a take without a record stream.
    // The meter belongs to the recorder, so the pointer must not outlive it.
    return m_audioOutputAttached.load() ? &m_levelMeter : nullptr;
}

// --- Buffers (capture queue) ----------------------------------------------------

void ZTCameraRecorder::captureOutput(const SampleBuffer& buffer, bool isVideo)
{
    if (isVideo) {
        // Comes before the attached check so that the preview runs whenever the camera does, with
        // or without a recording.
        publishPreview(buffer);
        if (!m_videoOutputAttached.load())
            return;
    } else {
        if (!m_audioOutputAttached.load())
            return;
        // The meter is fed ahead of the writing steps, so the level keeps moving for buffers the
        // steps do not write, such as those of a pause.
        if (const auto& chunk = buffer.audioChunk())
            m_levelMeter.feed(chunk->samples.data(), chunk->frameCount, chunk->format.channelsPerFrame);
    }
    m_steps->processSampleBuffer(buffer, isVideo);
}
