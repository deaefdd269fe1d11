#pragma once
// The test camera: a moving test pattern (colour bars, a white block that
// walks across the picture, a grey band that walks down it) at the asked size
// and frame rate, from a thread of its own. Stands in for a webcam where none
// exists (tests, CI).
//
// Threading: as CaptureSource.

#include "platform/camera/CameraCaptureSource.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

class SyntheticCameraCaptureSource final : public CameraCaptureSource {
public:
    // The device it is listed as, with the sizes it offers (1280x720,
    // 640x480, 320x240).
    static CameraDevice device();

    explicit SyntheticCameraCaptureSource(CameraDevice device);
    ~SyntheticCameraCaptureSource() override; // stops

    bool start(SerialQueue& queue, SampleBufferHandler handler, Error* error = nullptr) override;
    void stop() override;
    bool isRunning() const override;

    // One frame of the pattern, as the source makes it (for tests).
    static std::shared_ptr<VideoFrame> makeFrame(int width, int height, std::uint64_t frameNumber);

private:
    void run(std::unique_ptr<FrameDelivery> delivery, QSize size, int rate);

    mutable std::mutex m_mutex; // guards m_stopping and m_running; m_wake waits on it
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_running = false;
    std::thread m_thread; // start/stop only
};

} // namespace platform
