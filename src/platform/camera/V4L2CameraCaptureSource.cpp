/*
 * Streams pictures from a V4L2 node through libv4l2 and turns them into BGRX frames. start opens a
 * Stream, which settles format, rate and buffers in that order, then launches its reader thread.
 * The reader dequeues a filled buffer, copies it into a VideoFrame, queues the buffer again and
 * delivers the frame. The driver may change what it is asked for, so later steps use the values it
 * answered with. stop takes the Stream out under the mutex, and its destructor joins the reader
 * before releasing what the reader uses.
 */
#include "platform/camera/V4L2CameraCaptureSource.h"

#include "platform/SystemLog.h"

#include <libv4l2.h>
#include <libyuv/convert_argb.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

const QString kDomain = QStringLiteral("CameraCaptureErrorDomain");

// Repeats a call cut short by a signal, so callers see other failures only, with errno still set.
int xioctl(int fd, unsigned long request, void* arg)
{
    int result;
    do {
        result = v4l2_ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

Error systemError(const QString& what, const QString& path, int code)
{
    return Error::make(kDomain, code, QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code))));
}

// The capabilities of this node (device_caps where the driver gives them).
std::uint32_t nodeCapabilities(const v4l2_capability& caps)
{
    return (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
}

bool isCaptureNode(const v4l2_capability& caps)
{
    // One camera can register several nodes, such as a metadata node beside the picture node, and
    // the device-wide flags cover them all together. The node's own flags keep a metadata node
    // from passing as a camera.
    const std::uint32_t c = nodeCapabilities(caps);
    return (c & V4L2_CAP_VIDEO_CAPTURE) && (c & V4L2_CAP_STREAMING);
}

// These are the formats convert has a case for. Keep the two in step: for a format accepted here
// without a case there, convert returns null and no frame is delivered.
bool isUsableFormat(std::uint32_t format)
{
    switch (format) {
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32:
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YUV420:
        return true;
    default:
        return false;
    }
}

void addSize(QList<QSize>& sizes, const QSize& size)
{
    if (!size.isEmpty() && !sizes.contains(size))
        sizes.append(size);
}

// Asks for formats by index, and for the sizes of each format by index, until the driver refuses
// the next one. Formats often share sizes, so addSize drops repeats.
QList<QSize> frameSizesOf(int fd)
{
    QList<QSize> sizes;
    for (std::uint32_t f = 0;; ++f) {
        v4l2_fmtdesc format{};
        format.index = f;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_ENUM_FMT, &format) != 0)
            break;
        for (std::uint32_t s = 0;; ++s) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = format.pixelformat;
            if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                addSize(sizes, QSize(int(size.discrete.width), int(size.discrete.height)));
                continue;
            }
            // A range: its ends, and the common 640x480 when it lies inside.
            const auto& w = size.stepwise;
            // A range of 160x120 to 1920x1080 adds 1920x1080, 160x120 and 640x480.
            addSize(sizes, QSize(int(w.max_width), int(w.max_height)));
            addSize(sizes, QSize(int(w.min_width), int(w.min_height)));
            if (w.min_width <= 640 && 640 <= w.max_width && w.min_height <= 480 && 480 <= w.max_height)
                addSize(sizes, QSize(640, 480));
            // A range is reported as a single entry at index 0, so there is nothing more to ask
            // for this format.
            break;
        }
    }
    // A driver need not support listing sizes; the format set at the moment then gives the one
    // known size. If that fails too, the list stays empty.
    if (sizes.isEmpty()) {
        v4l2_format current{};
        current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_G_FMT, &current) == 0)
            addSize(sizes, QSize(int(current.fmt.pix.width), int(current.fmt.pix.height)));
    }
    // Areas are 64-bit so that the product cannot overflow an int. Equal areas are told apart by
    // width, which puts 640x480 before 480x640; with repeats gone, no two entries tie.
    std::sort(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
        const qint64 areaA = qint64(a.width()) * a.height();
        const qint64 areaB = qint64(b.width()) * b.height();
        return areaA != areaB ? areaA > areaB : a.width() > b.width();
    });
    return sizes;
}

} // namespace

std::optional<CameraDevice> probeV4L2CameraDevice(const QString& path)
{
    const QByteArray node = path.toLocal8Bit();
    const int fd = v4l2_open(node.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<CameraDevice> device;
    v4l2_capability caps{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &caps) == 0 && isCaptureNode(caps)) {
        CameraDevice d;
        d.uniqueID = path;
        // The name is a fixed-size array, and strnlen keeps the read inside it even when no null
        // byte ends it.
        d.localizedName = QString::fromUtf8(reinterpret_cast<const char*>(caps.card),
                                            int(strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card)));
        if (d.localizedName.isEmpty())
            d.localizedName = path;
        d.frameSizes = frameSizesOf(fd);
        device = d;
    }
    v4l2_close(fd);
    return device;
}

// One streaming session: the open node, its mapped buffers and the reader.
struct V4L2CameraCaptureSource::Stream {
    // start stays MAP_FAILED until the buffer is mapped, which lets close skip buffers that a
    // failed mapBuffers did not reach.
    struct Mapping {
        void* start = MAP_FAILED;
        std::size_t length = 0;
    };

    QString path;
    int fd = -1;
    // An eventfd the reader polls beside the camera, so close can wake it at once instead of
    // waiting out the poll timeout.
    int wakeFd = -1;
    std::vector<Mapping> buffers;
    std::uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    // Distance between rows in the driver's picture, for YUV420 in the Y plane; padding can make
    // it larger than the pixels need.
    int bytesPerLine = 0;
    int frameRate = 30;
    bool streaming = false;
    std::atomic<bool> stopping{false};
    std::thread reader;

    ~Stream() { close(); }

    // Works from whatever stage open reached, since each step checks its own marker, and a second
    // call finds nothing left to do.
    void close()
    {
        // The reader goes first, because it uses the mapped buffers and both descriptors. It is
        // started only after open succeeded, so wakeFd is valid here.
        if (reader.joinable()) {
            stopping.store(true);
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
            reader.join();
        }
        if (streaming) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd, VIDIOC_STREAMOFF, &type);
            streaming = false;
        }
        for (auto& mapping : buffers)
            if (mapping.start != MAP_FAILED)
                v4l2_munmap(mapping.start, mapping.length);
        buffers.clear();
        if (fd >= 0) {
            // Asking for zero buffers frees the driver's buffers. This follows the unmapping
            // because a driver may answer EBUSY while they are still mapped.
            v4l2_requestbuffers release{};
            release.count = 0;
            release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            release.memory = V4L2_MEMORY_MMAP;
            xioctl(fd, VIDIOC_REQBUFS, &release);
            v4l2_close(fd);
            fd = -1;
        }
        if (wakeFd >= 0) {
            ::close(wakeFd);
            wakeFd = -1;
        }
    }

    // The order matters: drivers commonly refuse a format change once buffers exist, a new format
    // can reset the frame interval, and streaming needs queued buffers. After a failure, whatever
    // was opened is left for close to release.
    bool open(const QSize& wanted, Error* error)
    {
        const QByteArray node = path.toLocal8Bit();
        fd = v4l2_open(node.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            setError(error, systemError(QStringLiteral("Cannot open the camera"), path, errno));
            return false;
        }
        v4l2_capability caps{};
        if (xioctl(fd, VIDIOC_QUERYCAP, &caps) != 0 || !isCaptureNode(caps)) {
            setError(error, Error::make(kDomain, 2, QStringLiteral("%1 is no video capture device.").arg(path)));
            return false;
        }
        if (!negotiateFormat(wanted)) {
            setError(error, Error::make(kDomain, 3,
                                        QStringLiteral("The camera %1 offers no format that can be used.").arg(path)));
            return false;
        }
        setFrameRate();
        if (!mapBuffers()) {
            // mapBuffers also fails when fewer than two buffers are granted, where no call has
            // failed to set errno; EIO is used if errno is zero.
            setError(error, systemError(QStringLiteral("Cannot map the camera's buffers"), path, errno ? errno : EIO));
            return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_STREAMON, &type) != 0) {
            setError(error, systemError(QStringLiteral("Cannot start the camera"), path, errno));
            return false;
        }
        streaming = true;
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) {
            setError(error, systemError(QStringLiteral("Cannot wait for the camera"), path, errno));
            return false;
        }
        return true;
    }

    // Starts from the current format, so an empty wanted size keeps the width and height the
    // device has now.
    bool trySetFormat(std::uint32_t format, const QSize& wanted)
    {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_G_FMT, &f) != 0)
            return false;
        if (!wanted.isEmpty()) {
            f.fmt.pix.width = std::uint32_t(wanted.width());
            f.fmt.pix.height = std::uint32_t(wanted.height());
        }
        f.fmt.pix.pixelformat = format;
        f.fmt.pix.field = V4L2_FIELD_NONE;
        // The driver can accept the call yet answer with another format or size. A request for
        // BGR32 answered with YUYV is taken, and the members are filled from the answer, not the
        // request.
        if (xioctl(fd, VIDIOC_S_FMT, &f) != 0 || !isUsableFormat(f.fmt.pix.pixelformat))
            return false;
        pixelFormat = f.fmt.pix.pixelformat;
        width = int(f.fmt.pix.width);
        height = int(f.fmt.pix.height);
        bytesPerLine = int(f.fmt.pix.bytesperline);
        // A row length of zero is replaced by that of unpadded rows: at width 640, 1280 bytes for
        // YUYV, 640 for the Y plane of YUV420, 1920 for 24-bit and 2560 for 32-bit formats.
        if (bytesPerLine <= 0)
            bytesPerLine = width * (pixelFormat == V4L2_PIX_FMT_YUYV ? 2 : pixelFormat == V4L2_PIX_FMT_YUV420 ? 1
                                     : (pixelFormat == V4L2_PIX_FMT_BGR24 || pixelFormat == V4L2_PIX_FMT_RGB24) ? 3 : 4);
        return width > 0 && height > 0;
    }

    bool negotiateFormat(const QSize& wanted)
    {
        // The first format accepted wins. BGR32 leads because convert only has to copy its rows.
        for (std::uint32_t format : {V4L2_PIX_FMT_BGR32, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_YUV420})
            if (trySetFormat(format, wanted))
                return true;
        return false;
    }

    void setFrameRate()
    {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_G_PARM, &parm) != 0 || !(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
            return;
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = std::uint32_t(frameRate);
        // The driver writes back the interval it chose, in seconds per frame, so the rate is its
        // inverse in whole numbers: 1/15 gives 15, 1001/30000 gives 29, and 2/1 gives 0, which is
        // raised to 1. read builds the frame duration from this value.
        if (xioctl(fd, VIDIOC_S_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator > 0
            && parm.parm.capture.timeperframe.denominator > 0)
            frameRate = std::max(1, int(parm.parm.capture.timeperframe.denominator
                                        / parm.parm.capture.timeperframe.numerator));
    }

    bool mapBuffers()
    {
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver may grant more or fewer than four. With a single buffer it would have nothing
        // to fill while the reader holds that one.
        if (xioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count < 2)
            return false;
        // Sized before mapping, so that close can unmap the buffers already done if a later one
        // fails.
        buffers.resize(request.count);
        for (std::uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (xioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0)
                return false;
            buffers[i].length = buffer.length;
            buffers[i].start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
            if (buffers[i].start == MAP_FAILED)
                return false;
            // The driver fills only queued buffers, so each is handed over before streaming
            // starts.
            if (xioctl(fd, VIDIOC_QBUF, &buffer) != 0)
                return false;
        }
        return true;
    }

    // Copies the picture into memory of the frame's own, so the driver can refill the buffer while
    // the frame is still in use.
    std::shared_ptr<VideoFrame> convert(const std::uint8_t* data, std::size_t size, std::uint64_t number) const
    {
        auto frame = std::make_shared<VideoFrame>();
        frame->width = width;
        frame->height = height;
        frame->stride = width * 4;
        frame->sequenceNumber = number;
        frame->pixels.resize(std::size_t(frame->stride) * height);
        std::uint8_t* dst = frame->pixels.data();
        // Size of a whole picture: at 640x480, YUV420 with 640-byte rows needs 640 * 480 * 3 / 2 =
        // 460800 bytes, YUYV with 1280-byte rows 614400.
        const std::size_t needed = pixelFormat == V4L2_PIX_FMT_YUV420
                                       ? std::size_t(bytesPerLine) * height * 3 / 2
                                       : std::size_t(bytesPerLine) * height;
        if (size < needed)
            return nullptr; // a short frame: the driver lost part of it
        switch (pixelFormat) {
        case V4L2_PIX_FMT_BGR32:
        case V4L2_PIX_FMT_XBGR32:
        case V4L2_PIX_FMT_ABGR32:
            // Copied row by row, since the driver's rows may be padded and the frame's are not.
            for (int y = 0; y < height; ++y)
                std::memcpy(dst + std::size_t(y) * frame->stride, data + std::size_t(y) * bytesPerLine,
                            std::size_t(width) * 4);
            break;
        case V4L2_PIX_FMT_BGR24: // bytes B, G, R: libyuv's "RGB24"
            libyuv::RGB24ToARGB(data, bytesPerLine, dst, frame->stride, width, height);
            break;
        case V4L2_PIX_FMT_RGB24: // bytes R, G, B: libyuv's "RAW"
            libyuv::RAWToARGB(data, bytesPerLine, dst, frame->stride, width, height);
            break;
        case V4L2_PIX_FMT_YUYV:
            libyuv::YUY2ToARGB(data, bytesPerLine, dst, frame->stride, width, height);
            break;
        case V4L2_PIX_FMT_YUV420: {
            const std::uint8_t* y = data;
            // The planes follow one another, chroma at half width and height: at 640x480, U begins
            // at byte 307200 and V at 307200 + 320 * 240 = 384000.
            const std::uint8_t* u = y + std::size_t(bytesPerLine) * height;
            const std::uint8_t* v = u + std::size_t(bytesPerLine / 2) * (height / 2);
            libyuv::I420ToARGB(y, bytesPerLine, u, bytesPerLine / 2, v, bytesPerLine / 2, dst, frame->stride, width,
                               height);
            break;
        }
        default:
            return nullptr;
        }
        return frame;
    }

    void read(std::unique_ptr<FrameDelivery> delivery)
    {
        const MediaTime duration = MediaTime::make(1, frameRate);
        std::uint64_t number = 0;
        while (!stopping.load()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            // Wakes for a frame, for close writing to wakeFd, or after one second. The eventfd is
            // not read back, because the stream ends once it has been written.
            const int ready = ::poll(fds, 2, 1000);
            if (ready < 0 && errno != EINTR) {
                systemLog(QStringLiteral("camera %1: poll failed: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
                return;
            }
            if (stopping.load())
                return;
            // A timeout or a signal leaves revents at zero and goes round again. An error or
            // hang-up with no frame to read ends the loop, since poll would keep returning at
            // once.
            if (ready <= 0 || !(fds[0].revents & POLLIN)) {
                if (fds[0].revents & (POLLERR | POLLHUP)) {
                    systemLog(QStringLiteral("camera %1 went away").arg(path));
                    return;
                }
                continue;
            }
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (xioctl(fd, VIDIOC_DQBUF, &buffer) != 0) {
                if (errno == EAGAIN)
                    continue;
                systemLog(QStringLiteral("camera %1: cannot take a frame: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
                return;
            }
            std::int64_t ns = 0;
            // A stamp from another clock could not be compared with the sound's, and a zero stamp
            // counts as not filled in; both fall back to the time now. A stamp of 12 s and 345678
            // us becomes 12345678000 ns.
            if ((buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
                && (buffer.timestamp.tv_sec != 0 || buffer.timestamp.tv_usec != 0))
                ns = std::int64_t(buffer.timestamp.tv_sec) * 1000000000 + std::int64_t(buffer.timestamp.tv_usec) * 1000;
            else
                ns = monotonicNanoseconds();
            std::shared_ptr<VideoFrame> frame;
            // A bytesused of zero counts as a full buffer, and the cap at the mapped length keeps
            // convert from reading past it. The number rises before convert runs, so a short frame
            // leaves a gap in the sequence, while a buffer flagged with an error uses no number.
            if (buffer.index < buffers.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR))
                frame = convert(static_cast<const std::uint8_t*>(buffers[buffer.index].start),
                                std::min<std::size_t>(buffer.bytesused ? buffer.bytesused : buffers[buffer.index].length,
                                                      buffers[buffer.index].length),
                                ++number);
            // Given back even when no frame came of it; buffers kept here would soon leave the
            // driver with none to fill.
            xioctl(fd, VIDIOC_QBUF, &buffer);
            if (frame)
                delivery->deliver(std::move(frame), MediaTime::fromNanoseconds(ns), duration);
        }
    }
};

V4L2CameraCaptureSource::V4L2CameraCaptureSource(CameraDevice device)
    : CameraCaptureSource(std::move(device))
{
}

V4L2CameraCaptureSource::~V4L2CameraCaptureSource()
{
    stop();
}

bool V4L2CameraCaptureSource::start(SerialQueue& queue, SampleBufferHandler handler, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (m_stream) {
        setError(error, Error::make(kDomain, 1, QStringLiteral("The camera is already running.")));
        return false;
    }
    auto stream = std::make_unique<Stream>();
    stream->path = device().uniqueID;
    stream->frameRate = frameRate();
    if (!stream->open(frameSize(), error))
        return false; // the stream's destructor closes what was opened
    auto delivery = std::make_unique<FrameDelivery>(queue, std::move(handler));
    Stream* s = stream.get();
    // The thread holds a plain pointer. Moving the unique_ptr into m_stream does not move the
    // Stream, and its destructor joins the reader, so the pointer stays valid while the thread
    // runs.
    s->reader = std::thread([s, delivery = std::move(delivery)]() mutable { s->read(std::move(delivery)); });
    m_stream = std::move(stream);
    return true;
}

void V4L2CameraCaptureSource::stop()
{
    std::unique_ptr<Stream> stream;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock but destroyed after it, so isRunning need not wait for the
        // join. A second stop finds null and does nothing.
        stream = std::move(m_stream);
    }
    stream.reset(); // joins the reader, unmaps, closes
}

bool V4L2CameraCaptureSource::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_stream != nullptr;
}

QSize V4L2CameraCaptureSource::negotiatedFrameSize() const
{
    // open writes the size before m_stream is set and the reader does not change it, so guarding
    // the pointer is enough. After stop the result is empty again.
    std::lock_guard lock(m_mutex);
    return m_stream ? QSize(m_stream->width, m_stream->height) : QSize();
}

} // namespace platform
