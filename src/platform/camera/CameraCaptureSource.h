#pragma once
// A camera as a video capture source: frames of the chosen size in BGRX
// (VideoFrame), stamped in CLOCK_MONOTONIC nanoseconds (timescale 1e9, the
// clock the sound server's record streams use too), handed to the handler
// as tasks on the recorder's serial queue. A queue that falls behind loses
// frames rather than piling them up.
//
// Threading: as CaptureSource. setFrameSize/setFrameRate apply at the next
// start; call them while stopped.

#include "platform/camera/CameraDevice.h"
#include "platform/media/CaptureSource.h"

#include <QSize>
#include <atomic>
#include <memory>

namespace platform {

class CameraCaptureSource : public CaptureSource {
public:
    // The source for a listed device: the synthetic camera or a V4L2 node.
    // Nothing is opened until start.
    static std::unique_ptr<CameraCaptureSource> create(const CameraDevice& device);

    MediaType mediaType() const override { return MediaType::Video; }
    const CameraDevice& device() const { return m_device; }

    // The size to ask the device for; an empty size takes the largest the
    // device offers. A device may answer with another size: frames carry the
    // size they really have.
    void setFrameSize(const QSize& size) { m_frameSize = size; }
    QSize frameSize() const { return m_frameSize; }
    void setFrameRate(int framesPerSecond) { m_frameRate = framesPerSecond > 0 ? framesPerSecond : 30; }
    int frameRate() const { return m_frameRate; }

protected:
    explicit CameraCaptureSource(CameraDevice device) : m_device(std::move(device)) {}

    // Posts one frame to the queue unless too many are still waiting there.
    // Called from the source's own thread. The counter is shared with the
    // queued tasks, which may run after the source is gone.
    class FrameDelivery {
    public:
        FrameDelivery(SerialQueue& queue, SampleBufferHandler handler);
        void deliver(std::shared_ptr<const VideoFrame> frame, MediaTime pts, MediaTime duration);

    private:
        static constexpr int kMaxQueuedFrames = 3;
        SerialQueue& m_queue;
        const std::shared_ptr<const SampleBufferHandler> m_handler;
        const std::shared_ptr<std::atomic<int>> m_queued = std::make_shared<std::atomic<int>>(0);
    };

    // CLOCK_MONOTONIC now, in nanoseconds.
    static std::int64_t monotonicNanoseconds();

private:
    const CameraDevice m_device;
    QSize m_frameSize;
    int m_frameRate = 30;
};

} // namespace platform
