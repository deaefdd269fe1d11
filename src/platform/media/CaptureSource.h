#pragma once
// The typed interface between capture and recorders: a source (screen, camera,
// sound-server record stream, or a synthetic one in tests) delivers sample
// buffers of one media type, one at a time, as tasks on the serial queue the
// recorder gives it. Recorders never see X11, V4L2 or PulseAudio.
//
// Threading: start/stop/isRunning may be called from any thread, but not
// concurrently for one source. The handler runs on the given queue only.

#include "platform/Error.h"
#include "platform/media/SampleBuffer.h"

#include <functional>
#include <vector>

namespace platform {

class SerialQueue;
class AudioLevelMeter;

using SampleBufferHandler = std::function<void(const SampleBuffer&)>;

class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    virtual MediaType mediaType() const = 0;
    // Begins delivering buffers: each one is handed to `handler` as a task on
    // `queue`, which must outlive the source's running. False, with the error
    // filled in, when the device cannot be opened.
    virtual bool start(SerialQueue& queue, SampleBufferHandler handler, Error* error = nullptr) = 0;
    // After stop returns no new buffer is queued; tasks already queued still run.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

class AudioCaptureSource : public CaptureSource {
public:
    MediaType mediaType() const override { return MediaType::Audio; }
    // Measures what the source delivered; read by the level meter's timer.
    virtual AudioLevelMeter& levelMeter() = 0;
};

} // namespace platform
