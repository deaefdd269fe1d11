/*
 * Draws a test pattern on a thread of its own and delivers it at a steady rate. start fixes size
 * and rate and launches run, which sleeps until the next frame is due, draws it with makeFrame and
 * hands it to FrameDelivery. stop sets a flag under the shared mutex, wakes the thread and joins
 * it. Frames already queued by then can still reach the handler.
 */
#include "platform/camera/SyntheticCameraCaptureSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

// Colour bars as BGRX words (0xXXRRGGBB in memory order B, G, R, X).
constexpr std::uint32_t kBars[] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                                   0xFFC000C0, 0xFFC00000, 0xFF0000C0, 0xFF101010};

} // namespace

CameraDevice SyntheticCameraCaptureSource::device()
{
    CameraDevice device;
    device.uniqueID = QString::fromLatin1(kSyntheticCameraUniqueID);
    device.localizedName = QString::fromLatin1(kSyntheticCameraName);
    device.frameSizes = {QSize(1280, 720), QSize(640, 480), QSize(320, 240)};
    return device;
}

SyntheticCameraCaptureSource::SyntheticCameraCaptureSource(CameraDevice device)
    : CameraCaptureSource(std::move(device))
{
}

SyntheticCameraCaptureSource::~SyntheticCameraCaptureSource()
{
    stop();
}

std::shared_ptr<VideoFrame> SyntheticCameraCaptureSource::makeFrame(int width, int height, std::uint64_t frameNumber)
{
    auto frame = std::make_shared<VideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->stride = width * 4;
    frame->sequenceNumber = frameNumber;
    frame->pixels.resize(static_cast<std::size_t>(frame->stride) * height);

    std::vector<std::uint32_t> bars(width);
    const int barCount = static_cast<int>(std::size(kBars));
    // At width 1280 each of the eight bars is 160 pixels wide: x = 159 gives 159 * 8 / 1280 = 0, x
    // = 160 gives 1.
    for (int x = 0; x < width; ++x)
        bars[x] = kBars[std::min(barCount - 1, x * barCount / std::max(1, width))];

    const int band = std::max(2, height / 12);
    // Band and block positions follow from the frame number alone, so the same size and number
    // give the same picture. At 1280x720 the band drops 3 rows a frame and wraps after 240 frames;
    // the block moves 8 pixels and wraps after 160.
    const int bandTop = static_cast<int>((frameNumber * 3) % static_cast<std::uint64_t>(std::max(1, height)));
    const int block = std::max(2, std::min(width, height) / 6);
    const int blockLeft = static_cast<int>((frameNumber * 8) % static_cast<std::uint64_t>(std::max(1, width)));
    const int blockTop = (height - block) / 2;

    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(frame->pixels.data() + static_cast<std::size_t>(y) * frame->stride);
        const bool inBand = y >= bandTop && y < bandTop + band;
        if (inBand)
            std::fill(row, row + width, 0xFF808080u);
        else
            std::memcpy(row, bars.data(), static_cast<std::size_t>(width) * 4);
        // Drawn after the band, so the block stays white where they cross. Its right end is cut at
        // the edge: at blockLeft 1272 of 1280, 8 pixels remain.
        if (y >= blockTop && y < blockTop + block)
            std::fill(row + blockLeft, row + std::min(width, blockLeft + block), 0xFFFFFFFFu);
    }
    return frame;
}

bool SyntheticCameraCaptureSource::start(SerialQueue& queue, SampleBufferHandler handler, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (m_running) {
        setError(error, Error::make(QStringLiteral("CameraCaptureErrorDomain"), 1,
                                    QStringLiteral("The camera is already running.")));
        return false;
    }
    QSize size = frameSize();
    // device() is this class's static function here, not the base's accessor, so the fallback is
    // 1280x720 whatever sizes the constructor's device holds.
    if (size.isEmpty())
        size = device().frameSizes.first();
    // A previous stop leaves this set; run would return at once if it were not cleared before the
    // thread starts.
    m_stopping = false;
    m_running = true;
    m_thread = std::thread(&SyntheticCameraCaptureSource::run, this,
                           std::make_unique<FrameDelivery>(queue, std::move(handler)), size, frameRate());
    return true;
}

void SyntheticCameraCaptureSource::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_stopping = true;
    }
    m_wake.notify_all();
    // Joined without the mutex, because run needs it to look at m_stopping and could not finish
    // otherwise.
    m_thread.join();
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool SyntheticCameraCaptureSource::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void SyntheticCameraCaptureSource::run(std::unique_ptr<FrameDelivery> delivery, QSize size, int rate)
{
    using clock = std::chrono::steady_clock; // CLOCK_MONOTONIC
    const auto interval = std::chrono::nanoseconds(1000000000LL / rate);
    const MediaTime duration = MediaTime::make(1, rate);
    auto next = clock::now();
    std::uint64_t frameNumber = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                return;
        }
        ++frameNumber;
        auto frame = makeFrame(size.width(), size.height(), frameNumber);
        delivery->deliver(std::move(frame), MediaTime::fromNanoseconds(monotonicNanoseconds()), duration);
        // Steps from the planned time, not from now, so drawing time does not add up. At 30 frames
        // a second the step is 33333333 ns.
        next += interval;
        const auto now = clock::now();
        if (next < now)
            next = now; // fell behind: carry on from now rather than bursting
    }
}

} // namespace platform
