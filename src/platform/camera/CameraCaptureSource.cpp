/*
 * Picks the source class for a camera and passes its frames from the capturing thread to the
 * recorder's queue. Each delivery wraps the frame in a SampleBuffer and posts a task that calls
 * the handler. A counter shared with those tasks limits how many frames wait, and a frame over the
 * limit is dropped before anything is posted.
 */
#include "platform/camera/CameraCaptureSource.h"

#include "platform/DispatchQueue.h"
#include "platform/MonotonicClock.h"
#include "platform/camera/SyntheticCameraCaptureSource.h"
#include "platform/camera/V4L2CameraCaptureSource.h"


namespace platform {

std::unique_ptr<CameraCaptureSource> CameraCaptureSource::create(const CameraDevice& device)
{
    if (device.isSynthetic())
        return std::make_unique<SyntheticCameraCaptureSource>(device);
    return std::make_unique<V4L2CameraCaptureSource>(device);
}

std::int64_t CameraCaptureSource::monotonicNanoseconds()
{
    return monotonicNowNs();
}

CameraCaptureSource::FrameDelivery::FrameDelivery(SerialQueue& queue, SampleBufferHandler handler)
    : m_queue(queue)
    , m_handler(std::make_shared<const SampleBufferHandler>(std::move(handler)))
{
}

void CameraCaptureSource::FrameDelivery::deliver(std::shared_ptr<const VideoFrame> frame, MediaTime pts,
                                                 MediaTime duration)
{
    if (m_queued->load() >= kMaxQueuedFrames)
        return; // the recorder is behind: a late frame is worth less than a fresh one
    m_queued->fetch_add(1);
    SampleBuffer buffer = SampleBuffer::video(std::move(frame), pts, duration);
    m_queue.async([handler = m_handler, queued = m_queued, buffer = std::move(buffer)] {
        // Counted down before the handler runs, so the limit covers waiting frames only: with one
        // frame in the handler, three more may wait.
        queued->fetch_sub(1);
        (*handler)(buffer);
    });
}

} // namespace platform
