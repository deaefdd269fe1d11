#pragma once
// A video capture source over the X server in $DISPLAY: grabs one rectangle
// of the root window at a fixed frame rate (MIT-SHM, plain GetImage where the
// server has no SHM), draws the pointer into it when asked, and delivers each
// frame as a video sample buffer of YUV 4:2:0 (PixelFormat::I420), converted
// straight from where the X server put the pixels.
//
//  - Timing: a thread of its own wakes at absolute CLOCK_MONOTONIC deadlines
//    1/fps apart; woken so late that the next tick is due as well, it grabs
//    for the newest one and the older ones are skipped, never made up. A
//    frame's presentation time is its tick's on CLOCK_MONOTONIC (the clock
//    the sound-server sources stamp with; the grab follows within a fraction
//    of a millisecond unless the machine is busy), so frames lie exactly on
//    the frame rate's grid; its duration is 1/fps.
//  - Frames come from a small pool that is reused once the writer has let go
//    of them; when every pooled frame is still in use the tick is dropped.
//  - The root window's damage (XDamage) and the pointer's position and shape
//    tell whether anything in the rectangle changed. A tick where nothing did
//    hands on the previous frame again (with its own sequence number),
//    without a grab; once a second the picture is grabbed and compared all
//    the same. Each grabbed frame is compared with the previous one in
//    16x16 blocks as it is converted (`unchangedBlocks`, so the encoder can
//    skip what stayed); one whose pixels (pointer included) all equal the
//    previous frame's is marked `sameAsPrevious`, so a writer can skip it.
//  - When the display goes away (a RandR change leaves the rectangle on no
//    display, the X connection breaks, or grabs keep failing) the source stops
//    by itself and calls the failure handler once.
//
// Threading: start/stop/isRunning from any thread, not concurrently for one
// source. setCapturesCursor and capturesCursor from any thread (the capture
// thread reads the flag at every frame). The sample handler and the failure
// handler run on the queue given to start, in order with the frames.

#include "platform/media/CaptureSource.h"
#include "platform/media/MediaTime.h"

#include <QRect>
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// The screen source's errors: domain "ScreenCaptureErrorDomain", these codes.
inline constexpr const char* kScreenCaptureErrorDomain = "ScreenCaptureErrorDomain";
enum class ScreenCaptureError : qint64 {
    NoDisplay = 1,              // no X display, no connection to it, or no such screen
    UnsupportedPixelFormat = 2, // the screen is not 32 bits per pixel
    RectangleNotOnScreen = 3,   // the rectangle is empty or off the screen
    ConnectionLost = 4,         // while capturing
    DisplayGone = 5,            // the recorded display went away while capturing
    GrabFailed = 6,             // the screen cannot (or can no longer) be grabbed
    AlreadyRunning = 7,
    InvalidFrameRate = 8,
};

class ScreenCaptureSource final : public CaptureSource {
public:
    struct Options {
        // The rectangle to grab and the display it belongs to, in X11 root
        // pixels. The grab is the part on the display, rounded down to even.
        QRect requestedRect;
        QRect displayRect;
        int framesPerSecond = 30;
        bool capturesCursor = true;
    };

    using FailureHandler = std::function<void(const Error& error)>;

    explicit ScreenCaptureSource(const Options& options);
    ~ScreenCaptureSource() override; // stops
    ScreenCaptureSource(const ScreenCaptureSource&) = delete;
    ScreenCaptureSource& operator=(const ScreenCaptureSource&) = delete;

    MediaType mediaType() const override { return MediaType::Video; }
    // Connects to the X server and sets up the grab; false with the error
    // filled in when there is no server, the rectangle is empty or the
    // server's pixel format is not 32 bits per pixel. Set the failure handler
    // before.
    bool start(SerialQueue& queue, SampleBufferHandler handler, Error* error = nullptr) override;
    // Joins the capture thread; after it returns no new frame is queued.
    void stop() override;
    bool isRunning() const override;

    void setFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }
    void setCapturesCursor(bool captures) { m_capturesCursor.store(captures); }
    bool capturesCursor() const { return m_capturesCursor.load(); }

    // What is grabbed: the requested rectangle clipped to its display, even.
    QRect captureRect() const { return m_captureRect; }
    int framesPerSecond() const { return m_framesPerSecond; }
    MediaTime frameDuration() const;

    // Frames grabbed and frames skipped (late ticks, pool exhausted) so far.
    std::uint64_t framesDelivered() const { return m_delivered.load(); }
    std::uint64_t ticksSkipped() const { return m_skipped.load(); }

private:
    struct Capture;

    const QRect m_captureRect;
    const int m_framesPerSecond;
    std::atomic<bool> m_capturesCursor;
    FailureHandler m_failureHandler; // set before start
    std::atomic<std::uint64_t> m_delivered{0};
    std::atomic<std::uint64_t> m_skipped{0};
    std::unique_ptr<Capture> m_capture; // null when not started
};

} // namespace platform
