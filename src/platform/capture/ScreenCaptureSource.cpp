#include "platform/capture/ScreenCaptureSource.h"

#include "platform/DispatchQueue.h"
#include "platform/Displays.h"
#include "platform/MonotonicClock.h"
#include "platform/SystemLog.h"
#include "platform/capture/ScreenCaptureGeometry.h"
#include "platform/capture/StripedConversion.h"
#include "platform/media/UnchangedBlocks.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Frames in flight at most (capture queue + writer queue + the previous
// one): a quarter of a second's worth and a few more, so that the writer's
// queue is the one that bounds them, but no more than about 200 MB. Frames
// are YUV 4:2:0, 1.5 bytes a pixel: 3 MB at 1920x1080, 12 MB at 3840x2160.
constexpr std::size_t kMinPooledFrames = 10;
constexpr double kPooledSeconds = 0.25;
constexpr std::size_t kPooledFramesBeyond = 3;
constexpr std::size_t kMaxPooledBytes = 200u << 20;
// Grabs that may fail in a row before the display counts as gone.
constexpr int kMaxConsecutiveGrabFailures = 15;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> wrap(T* reply)
{
    return Reply<T>(reply, &std::free);
}

Error captureError(ScreenCaptureError code, const QString& description)
{
    return Error::make(QString::fromLatin1(kScreenCaptureErrorDomain), static_cast<qint64>(code), description);
}

// A grabbed picture: BGRX rows, as the X server wrote them.
struct Grabbed {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Blends a premultiplied ARGB image (the XFixes cursor) over BGRX pixels with
// its top-left corner at (left, top) of the picture.
void blendCursor(Grabbed& picture, const std::uint32_t* argb, int cursorWidth, int cursorHeight, int left, int top)
{
    const int x0 = std::max(0, left);
    const int y0 = std::max(0, top);
    const int x1 = std::min(picture.width, left + cursorWidth);
    const int y1 = std::min(picture.height, top + cursorHeight);
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(picture.pixels + static_cast<std::size_t>(y) * picture.stride);
        const std::uint32_t* src = argb + static_cast<std::size_t>(y - top) * cursorWidth;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t s = src[x - left];
            const std::uint32_t a = s >> 24;
            if (a == 0)
                continue;
            if (a == 255) {
                row[x] = s & 0x00ffffffu;
                continue;
            }
            const std::uint32_t d = row[x];
            std::uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t sc = (s >> shift) & 0xffu;
                const std::uint32_t dc = (d >> shift) & 0xffu;
                const std::uint32_t c = std::min<std::uint32_t>(255u, sc + (dc * (255u - a) + 127u) / 255u);
                out |= c << shift;
            }
            row[x] = out;
        }
    }
}

} // namespace

struct ScreenCaptureSource::Capture {
    ScreenCaptureSource* owner = nullptr;
    SerialQueue* queue = nullptr;
    SampleBufferHandler handler;
    FailureHandler failureHandler;
    QRect rect;
    int fps = 30;

    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    bool useShm = false;
    xcb_shm_seg_t segment = 0;
    std::uint8_t* shmAddress = nullptr;
    bool haveXfixes = false;
    bool haveRandr = false;
    std::uint8_t randrEventBase = 0;
    // Damage on the root window tells which ticks can skip the grab.
    bool haveDamage = false;
    std::uint8_t damageEventBase = 0;
    xcb_damage_damage_t damage = 0;
    std::unique_ptr<StripedConversion> conversion;
    std::size_t maxPooledFrames = kMinPooledFrames;

    std::thread thread;
    std::mutex mutex; // guards stopping
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<bool> running{false};

    // Capture thread only.
    std::vector<std::shared_ptr<VideoFrame>> pool;
    std::shared_ptr<VideoFrame> previous;
    std::uint64_t sequence = 0;
    int consecutiveFailures = 0;
    bool damaged = true; // nothing grabbed yet
    // The pointer as drawn into `previous` (none: not drawn).
    struct CursorState {
        bool drawn = false;
        int x = 0, y = 0;
        std::uint32_t serial = 0;
        bool operator==(const CursorState&) const = default;
    } previousCursor;

    ~Capture()
    {
        if (c) {
            if (useShm)
                xcb_shm_detach(c, segment);
            xcb_disconnect(c);
        }
        if (shmAddress)
            shmdt(shmAddress);
    }

    // The grab's BGRX bytes.
    std::size_t grabBytes() const { return static_cast<std::size_t>(rect.width()) * rect.height() * 4; }

    bool open(Error* error);
    bool setUpShm();
    // A grab asked of the server, its answer not yet read.
    struct GrabRequest {
        xcb_shm_get_image_cookie_t shm{};
        xcb_get_image_cookie_t plain{};
    };
    GrabRequest requestGrab();
    // Reads the answer to `request`, draws the pointer (when given) into the
    // picture and converts it into `frame`, straight from where the X server
    // put it, comparing it block by block with `previous` (when not null) on
    // the way.
    bool finishGrab(const GrabRequest& request, VideoFrame& frame, const xcb_xfixes_get_cursor_image_reply_t* cursor,
                    const VideoFrame* previous);
    bool grabInto(VideoFrame& frame, const xcb_xfixes_get_cursor_image_reply_t* cursor, const VideoFrame* previous)
    {
        return finishGrab(requestGrab(), frame, cursor, previous);
    }
    void drawCursor(Grabbed& picture, const xcb_xfixes_get_cursor_image_reply_t* cursor);
    bool pollEvents(); // false when the displays changed under the rectangle
    std::shared_ptr<VideoFrame> takePooledFrame();
    bool displaysStillHoldRect();
    void run();
    void fail(const Error& error);
};

bool ScreenCaptureSource::Capture::open(Error* error)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        setError(error, captureError(ScreenCaptureError::NoDisplay, QStringLiteral("No X display to record")));
        return false;
    }
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        setError(error, captureError(ScreenCaptureError::NoDisplay, QStringLiteral("Cannot connect to the X server")));
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        setError(error, captureError(ScreenCaptureError::NoDisplay, QStringLiteral("The X server has no such screen")));
        return false;
    }
    const xcb_screen_t* screen = it.data;
    root = screen->root;

    // Frames are BGRX: the root must be 24 or 32 bits deep, stored in 32 bits.
    int bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            bitsPerPixel = f.data->bits_per_pixel;
    if ((screen->root_depth != 24 && screen->root_depth != 32) || bitsPerPixel != 32) {
        setError(error, captureError(ScreenCaptureError::UnsupportedPixelFormat,
                                     QStringLiteral("Unsupported screen pixel format (depth %1, %2 bits per pixel)")
                                         .arg(screen->root_depth)
                                         .arg(bitsPerPixel)));
        return false;
    }
    const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (!rootRect.contains(rect)) {
        setError(error, captureError(ScreenCaptureError::RectangleNotOnScreen,
                                     QStringLiteral("The recorded rectangle is not on the screen")));
        return false;
    }

    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // XFixes requests are refused until the version has been asked.
        auto version = wrap(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        haveXfixes = version && version->major_version >= 1;
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present) {
        auto version = wrap(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        if (version) {
            haveRandr = true;
            randrEventBase = randr->first_event;
            xcb_randr_select_input(c, root,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        }
    }
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    if (damageExt && damageExt->present) {
        auto version = wrap(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        if (version) {
            damage = xcb_generate_id(c);
            xcb_generic_error_t* damageError = xcb_request_check(
                c, xcb_damage_create_checked(c, damage, root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX));
            haveDamage = damageError == nullptr;
            std::free(damageError);
            damageEventBase = damageExt->first_event;
        }
    }
    conversion = std::make_unique<StripedConversion>(rect.width(), rect.height());
    const std::size_t frameBytes = std::size_t(rect.width()) * std::size_t(rect.height()) * 3 / 2;
    const std::size_t wanted = std::size_t(std::ceil(kPooledSeconds * fps)) + kPooledFramesBeyond;
    maxPooledFrames = std::max(kMinPooledFrames, std::min(wanted, kMaxPooledBytes / std::max<std::size_t>(1, frameBytes)));
    useShm = setUpShm();
    if (!useShm)
        systemLog(QStringLiteral("Screen capture: MIT-SHM not available, using GetImage"));
    return true;
}

bool ScreenCaptureSource::Capture::setUpShm()
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present)
        return false;
    auto version = wrap(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!version)
        return false;
    const int id = shmget(IPC_PRIVATE, grabBytes(), IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    segment = xcb_generate_id(c);
    xcb_generic_error_t* attachError = xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0));
    // Marked for removal now: it goes away once both sides have detached,
    // also when this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (attachError) {
        // A server that cannot attach (another user, a remote server).
        std::free(attachError);
        shmdt(address);
        return false;
    }
    shmAddress = static_cast<std::uint8_t*>(address);
    return true;
}

ScreenCaptureSource::Capture::GrabRequest ScreenCaptureSource::Capture::requestGrab()
{
    GrabRequest request;
    const auto x = static_cast<std::int16_t>(rect.x());
    const auto y = static_cast<std::int16_t>(rect.y());
    const auto width = static_cast<std::uint16_t>(rect.width());
    const auto height = static_cast<std::uint16_t>(rect.height());
    if (useShm)
        request.shm = xcb_shm_get_image(c, root, x, y, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
    else
        request.plain = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, width, height, ~0u);
    return request;
}

bool ScreenCaptureSource::Capture::finishGrab(const GrabRequest& request, VideoFrame& frame,
                                             const xcb_xfixes_get_cursor_image_reply_t* cursor,
                                             const VideoFrame* previous)
{
    const std::size_t bytes = grabBytes();
    xcb_generic_error_t* error = nullptr;
    Grabbed picture{nullptr, rect.width(), rect.height(), rect.width() * 4};
    Reply<xcb_get_image_reply_t> plain(nullptr, &std::free);
    if (useShm) {
        auto reply = wrap(xcb_shm_get_image_reply(c, request.shm, &error));
        std::free(error);
        if (!reply)
            return false;
        // Ours until the next grab: the pointer is drawn into it, and it is
        // converted from there (no copy).
        picture.pixels = shmAddress;
    } else {
        plain = wrap(xcb_get_image_reply(c, request.plain, &error));
        std::free(error);
        if (!plain || static_cast<std::size_t>(xcb_get_image_data_length(plain.get())) < bytes)
            return false;
        picture.pixels = xcb_get_image_data(plain.get());
    }
    if (cursor)
        drawCursor(picture, cursor);
    conversion->convert(picture.pixels, picture.stride, frame, previous);
    return true;
}

void ScreenCaptureSource::Capture::drawCursor(Grabbed& picture, const xcb_xfixes_get_cursor_image_reply_t* cursor)
{
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return;
    auto* reply = const_cast<xcb_xfixes_get_cursor_image_reply_t*>(cursor);
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
    if (length < cursor->width * cursor->height)
        return;
    const int left = cursor->x - cursor->xhot - rect.x();
    const int top = cursor->y - cursor->yhot - rect.y();
    blendCursor(picture, xcb_xfixes_get_cursor_image_cursor_image(reply), cursor->width, cursor->height, left, top);
}

bool ScreenCaptureSource::Capture::pollEvents()
{
    bool displaysChanged = false;
    bool newDamage = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (haveRandr
            && (type == randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEventBase + XCB_RANDR_NOTIFY))
            displaysChanged = true;
        if (haveDamage && type == damageEventBase + XCB_DAMAGE_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            newDamage = true;
            const QRect area(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
            if (area.intersects(rect))
                damaged = true;
        }
        std::free(event);
    }
    // Repaired before the grab: whatever is drawn after this reports anew.
    if (newDamage)
        xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
    return !displaysChanged || displaysStillHoldRect();
}

std::shared_ptr<VideoFrame> ScreenCaptureSource::Capture::takePooledFrame()
{
    for (auto& frame : pool) {
        // Only the pool holds it: every reader is done with it.
        if (frame.use_count() == 1 && frame != previous) {
            std::atomic_thread_fence(std::memory_order_acquire);
            frame->sameAsPrevious = false;
            return frame;
        }
    }
    if (pool.size() >= maxPooledFrames)
        return nullptr;
    auto frame = std::make_shared<VideoFrame>(VideoFrame::i420(rect.width(), rect.height()));
    pool.push_back(frame);
    return frame;
}

bool ScreenCaptureSource::Capture::displaysStillHoldRect()
{
    const QList<DisplayDescription> displays = Displays::activeDisplays();
    return std::any_of(displays.begin(), displays.end(),
                       [this](const DisplayDescription& d) { return d.pixelRect.contains(rect); });
}

void ScreenCaptureSource::Capture::fail(const Error& error)
{
    systemLog(QStringLiteral("Screen capture stopped: %1").arg(error.localizedDescription()));
    running.store(false);
    if (failureHandler)
        queue->async([handler = failureHandler, error] { handler(error); });
}

void ScreenCaptureSource::Capture::run()
{
    using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC
    const MediaTime duration = ScreenCaptureGeometry::frameDuration(fps);
    const std::int64_t start = monotonicNowNs();
    // Tick k is due at start + k/fps seconds, computed afresh so no error adds up.
    auto due = [&](std::int64_t k) { return start + k * 1000000000 / fps; };
    std::int64_t tick = 0;

    for (;;) {
        {
            // steady_clock is CLOCK_MONOTONIC: wait for the absolute deadline.
            const Clock::time_point deadline{std::chrono::nanoseconds(due(tick))};
            std::unique_lock lock(mutex);
            wake.wait_until(lock, deadline, [this] { return stopping; });
            if (stopping)
                return;
        }
        // Woken late (a busy machine): a tick whose successor is due too is
        // lost, and the newest one due is grabbed now, at its real time;
        // never catch up with a burst of grabs.
        const std::int64_t now = monotonicNowNs();
        const std::int64_t newest = (now - start) * fps / 1000000000;
        if (newest > tick) {
            owner->m_skipped.fetch_add(static_cast<std::uint64_t>(newest - tick));
            tick = newest;
        }
        ++tick;

        if (xcb_connection_has_error(c)) {
            fail(captureError(ScreenCaptureError::ConnectionLost,
                              QStringLiteral("The connection to the X server was lost")));
            return;
        }
        if (!pollEvents()) {
            fail(captureError(ScreenCaptureError::DisplayGone,
                              QStringLiteral("The recorded display is no longer available")));
            return;
        }

        // The tick's own time: the frames keep the rate's grid exactly.
        const std::int64_t tickTime = due(tick - 1);
        const bool withCursor = haveXfixes && owner->m_capturesCursor.load();
        // Once a second the picture is grabbed and compared whatever damage
        // says, so a change the server did not report cannot linger.
        const bool verify = !haveDamage || tick % fps == 0;
        // Where the grab is certain (damage, a check, the first frame), it
        // is asked for together with the pointer: the server answers both
        // in one go rather than painting another client's picture between
        // them, which at 3840x2160 made a grab miss its tick.
        std::shared_ptr<VideoFrame> frame;
        std::optional<GrabRequest> grab;
        const auto takeFrame = [&] {
            frame = takePooledFrame();
            // The writer is behind and still holds every frame: drop this one.
            if (!frame)
                owner->m_skipped.fetch_add(1);
            return frame != nullptr;
        };
        if ((!previous || damaged || verify) && !takeFrame())
            continue;
        xcb_xfixes_get_cursor_image_cookie_t cursorRequest{};
        if (withCursor)
            cursorRequest = xcb_xfixes_get_cursor_image(c);
        if (frame)
            grab = requestGrab();
        Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(nullptr, &std::free);
        CursorState cursorState;
        if (withCursor) {
            cursor = wrap(xcb_xfixes_get_cursor_image_reply(c, cursorRequest, nullptr));
            if (cursor) {
                cursorState.drawn = true;
                cursorState.x = cursor->x;
                cursorState.y = cursor->y;
                cursorState.serial = cursor->cursor_serial;
            }
        }
        if (!grab && cursorState == previousCursor) {
            // Nothing moved: the previous frame again, at this tick's time.
            frame = previous;
        } else {
            if (!grab) {
                if (!takeFrame())
                    continue;
                grab = requestGrab();
            }
            if (!finishGrab(*grab, *frame, cursor.get(), previous.get())) {
                if (++consecutiveFailures >= kMaxConsecutiveGrabFailures) {
                    fail(captureError(ScreenCaptureError::GrabFailed,
                                      QStringLiteral("The screen can no longer be grabbed")));
                    return;
                }
                continue;
            }
            consecutiveFailures = 0;
            // The conversion compared it with the previous frame (a pooled
            // frame of the same rectangle) block by block: with no block
            // changed it is the same picture, whatever the damage said (a
            // window repainted as it was). Without a previous frame nothing
            // was compared.
            frame->sameAsPrevious = UnchangedBlocks::allUnchanged(*frame);
            frame->sequenceNumber = ++sequence;
            previous = frame;
            previousCursor = cursorState;
            damaged = false;
        }

        const SampleBuffer buffer = SampleBuffer::video(frame, MediaTime::fromNanoseconds(tickTime), duration);
        owner->m_delivered.fetch_add(1);
        queue->async([handler = handler, buffer] { handler(buffer); });
    }
}

ScreenCaptureSource::ScreenCaptureSource(const Options& options)
    : m_captureRect(ScreenCaptureGeometry::clippedEvenRect(options.requestedRect, options.displayRect))
    , m_framesPerSecond(options.framesPerSecond)
    , m_capturesCursor(options.capturesCursor)
{
}

ScreenCaptureSource::~ScreenCaptureSource()
{
    stop();
}

MediaTime ScreenCaptureSource::frameDuration() const
{
    return ScreenCaptureGeometry::frameDuration(m_framesPerSecond);
}

bool ScreenCaptureSource::start(SerialQueue& queue, SampleBufferHandler handler, Error* error)
{
    if (m_capture && m_capture->running.load()) {
        setError(error, captureError(ScreenCaptureError::AlreadyRunning,
                                     QStringLiteral("The screen capture is already running")));
        return false;
    }
    stop();
    if (m_captureRect.isEmpty()) {
        setError(error, captureError(ScreenCaptureError::RectangleNotOnScreen,
                                     QStringLiteral("The recorded rectangle is empty")));
        return false;
    }
    if (m_framesPerSecond < 1) {
        setError(error, captureError(ScreenCaptureError::InvalidFrameRate,
                                     QStringLiteral("Invalid frame rate %1").arg(m_framesPerSecond)));
        return false;
    }
    auto capture = std::make_unique<Capture>();
    capture->owner = this;
    capture->queue = &queue;
    capture->handler = std::move(handler);
    capture->failureHandler = m_failureHandler;
    capture->rect = m_captureRect;
    capture->fps = m_framesPerSecond;
    if (!capture->open(error))
        return false;
    // One grab now, so a rectangle the server refuses fails the start.
    auto probe = capture->takePooledFrame();
    if (!probe || !capture->grabInto(*probe, nullptr, nullptr)) {
        setError(error, captureError(ScreenCaptureError::GrabFailed, QStringLiteral("The screen cannot be grabbed")));
        return false;
    }
    capture->running.store(true);
    Capture* raw = capture.get();
    capture->thread = std::thread([raw] {
        pthread_setname_np(pthread_self(), "screen.capture");
        raw->run();
    });
    m_capture = std::move(capture);
    return true;
}

void ScreenCaptureSource::stop()
{
    if (!m_capture)
        return;
    {
        std::lock_guard lock(m_capture->mutex);
        m_capture->stopping = true;
    }
    m_capture->wake.notify_all();
    if (m_capture->thread.joinable())
        m_capture->thread.join();
    m_capture->running.store(false);
    m_capture.reset();
}

bool ScreenCaptureSource::isRunning() const
{
    return m_capture && m_capture->running.load();
}

} // namespace platform
