#pragma once
// A webcam over V4L2, through libv4l2 so that devices delivering MJPEG, YUYV
// and the like are converted by the library: frames are asked for as BGR32
// (taken as is), else as BGR24 or another format libv4l2 answers with, and
// turned into BGRX with libyuv. Streaming uses mmap'ed buffers, read on a
// thread of the source's own; frames are stamped with the driver's monotonic
// time stamp, else CLOCK_MONOTONIC at dequeue.
//
// A device node that is missing or is no capture device fails start with an
// error, never a crash.
//
// Threading: as CaptureSource.

#include "platform/camera/CameraCaptureSource.h"

#include <mutex>
#include <thread>

namespace platform {

class V4L2CameraCaptureSource final : public CameraCaptureSource {
public:
    explicit V4L2CameraCaptureSource(CameraDevice device);
    ~V4L2CameraCaptureSource() override; // stops

    bool start(SerialQueue& queue, SampleBufferHandler handler, Error* error = nullptr) override;
    void stop() override;
    bool isRunning() const override;

    // The size the device delivers since the last start; empty before.
    QSize negotiatedFrameSize() const;

private:
    struct Stream;

    mutable std::mutex m_mutex; // guards m_stream (start/stop against isRunning)
    std::unique_ptr<Stream> m_stream; // null when not running
};

// Opens the node with libv4l2 and reads what a CameraDevice holds. Nothing
// when it is no video capture device with streaming.
std::optional<CameraDevice> probeV4L2CameraDevice(const QString& path);

} // namespace platform
