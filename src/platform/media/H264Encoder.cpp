#include "platform/media/H264Encoder.h"

#include "platform/media/UnchangedBlocks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/prctl.h>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/error.h>
}
#include <x264.h>

namespace platform {

struct H264Encoder::Encoder {
    x264_t* handle = nullptr;
    // x264's last complaint, for the error text. Its slice threads may
    // complain at once, so the text has a lock.
    std::mutex messageMutex;
    QString lastMessage;
    // The block flags of the last two pictures. Ours, not x264's to free:
    // with slice threads x264 frees them when the last slice is done while
    // the other slices may still be filtering the picture (and read them),
    // which crashes. A picture's filtering ends before the next picture is
    // encoded, so the flags of two pictures back are free again.
    std::vector<std::uint8_t> flags[2];
    std::uint64_t pictures = 0;

    ~Encoder()
    {
        if (handle)
            x264_encoder_close(handle);
    }

    static void log(void* opaque, int level, const char* format, va_list args)
    {
        if (level > X264_LOG_WARNING)
            return;
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        auto* encoder = static_cast<Encoder*>(opaque);
        std::lock_guard lock(encoder->messageMutex);
        encoder->lastMessage = QString::fromUtf8(text).trimmed();
    }
};

namespace {

// x264 asks the kernel for huge pages for each buffer of 2 MB or more (its
// pictures), and a kernel set to compact memory for such requests stalls
// the first pictures on it: at 3840x2160 the first two took 150-300 ms
// instead of 15, longer than the frames waiting for the encoder can cover.
// Without huge pages they take 30-35 ms, later pictures cost the same, and
// the process holds about 100 MB less at the start of such a recording.
// The switch is the process's (and its children's), set once.
void declineHugePages()
{
    static std::once_flag once;
    std::call_once(once, [] { prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); });
}

} // namespace

H264Encoder::H264Encoder() = default;
H264Encoder::~H264Encoder() = default;

bool H264Encoder::isOpen() const
{
    return m_encoder && m_encoder->handle;
}

bool H264Encoder::open(const Settings& settings, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        m_encoder.reset();
        return false;
    };
    declineHugePages();
    m_encoder = std::make_unique<Encoder>();
    x264_param_t p{};
    // A live recorder: fast enough to keep up, few frames in flight.
    // "zerolatency" (no B-frames, no look-ahead, sliced threads) measured
    // about a third less CPU and a third of the memory of a 10-frame
    // look-ahead with B-frames at 1080p, at the same bit rate. Its slices
    // (each frame split among the threads) cost the same CPU as frame
    // threads here but hold one frame instead of one a thread (110 MB
    // instead of 230 at 1080p, 4 times that at 2160p), and every frame
    // comes out at once: a still screen that gives a frame a second is in
    // the file a second later, not after as many seconds as threads.
    if (x264_param_default_preset(&p, "veryfast", "zerolatency") < 0)
        return failed(QStringLiteral("The H.264 encoder (x264) has no \"veryfast\" preset"));
    p.pf_log = &Encoder::log;
    p.p_log_private = m_encoder.get();
    p.i_log_level = X264_LOG_WARNING;
    p.i_csp = X264_CSP_I420;
    p.i_width = settings.width;
    p.i_height = settings.height;
    p.i_fps_num = std::uint32_t(settings.frameRateNum);
    p.i_fps_den = std::uint32_t(settings.frameRateDen);
    p.i_timebase_num = 1;
    p.i_timebase_den = std::uint32_t(settings.timeScale);
    p.i_threads = settings.threads;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = settings.bitRate / 1000;
    // The parameter sets go into the sample description once.
    p.b_repeat_headers = 0;
    p.b_annexb = 1;
    p.analyse.b_mb_info = 1;
    p.analyse.b_mb_info_update = 0;

    m_encoder->handle = x264_encoder_open(&p);
    if (!m_encoder->handle) {
        QString why;
        {
            std::lock_guard lock(m_encoder->messageMutex);
            why = m_encoder->lastMessage;
        }
        return failed(why.isEmpty() ? QStringLiteral("x264 took none of the settings")
                                    : QStringLiteral("x264: %1").arg(why));
    }
    m_blocks = int(UnchangedBlocks::blockCount(settings.width, settings.height));

    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(m_encoder->handle, &nals, &count) < 0)
        return failed(QStringLiteral("x264 gave no stream headers"));
    m_headers.clear();
    m_sei.clear();
    for (int i = 0; i < count; ++i) {
        const x264_nal_t& nal = nals[i];
        auto& into = nal.i_type == NAL_SEI ? m_sei : m_headers;
        into.insert(into.end(), nal.p_payload, nal.p_payload + nal.i_payload);
    }
    return true;
}

int H264Encoder::encode(const Picture& picture, std::int64_t pts, bool keyframe, const std::uint8_t* unchanged,
                        AVPacket* packet)
{
    if (!isOpen())
        return -1;
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (int i = 0; i < 3; ++i) {
        in.img.plane[i] = const_cast<std::uint8_t*>(picture.planes[i]);
        in.img.i_stride[i] = picture.strides[i];
    }
    in.i_pts = pts;
    in.i_type = keyframe ? X264_TYPE_KEYFRAME : X264_TYPE_AUTO;
    auto& flags = m_encoder->flags[m_encoder->pictures++ % 2];
    if (unchanged && m_blocks > 0) {
        flags.resize(std::size_t(m_blocks));
        for (int i = 0; i < m_blocks; ++i)
            flags[std::size_t(i)] = unchanged[i] ? X264_MBINFO_CONSTANT : 0;
        in.prop.mb_info = flags.data();
        in.prop.mb_info_free = nullptr;
    }
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t out;
    if (x264_encoder_encode(m_encoder->handle, &nals, &count, &in, &out) < 0)
        return -1;
    return takeOutput(count, nals, &out, packet);
}

int H264Encoder::flush(AVPacket* packet)
{
    if (!isOpen())
        return -1;
    while (x264_encoder_delayed_frames(m_encoder->handle) > 0) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        if (x264_encoder_encode(m_encoder->handle, &nals, &count, nullptr, &out) < 0)
            return -1;
        if (count > 0)
            return takeOutput(count, nals, &out, packet);
    }
    return 0;
}

int H264Encoder::takeOutput(int nalCount, void* nalArray, const void* pictureOut, AVPacket* packet)
{
    if (nalCount <= 0)
        return 0;
    const auto* nals = static_cast<const x264_nal_t*>(nalArray);
    const auto* out = static_cast<const x264_picture_t*>(pictureOut);
    std::size_t size = m_sei.size();
    for (int i = 0; i < nalCount; ++i)
        size += std::size_t(nals[i].i_payload);
    av_packet_unref(packet);
    if (av_new_packet(packet, int(size)) < 0)
        return -1;
    std::uint8_t* to = packet->data;
    // x264's notice of its version and settings comes with the first frame,
    // as FFmpeg writes it.
    if (!m_sei.empty()) {
        std::memcpy(to, m_sei.data(), m_sei.size());
        to += m_sei.size();
        m_sei.clear();
    }
    for (int i = 0; i < nalCount; ++i) {
        std::memcpy(to, nals[i].p_payload, std::size_t(nals[i].i_payload));
        to += nals[i].i_payload;
    }
    packet->pts = out->i_pts;
    packet->dts = out->i_dts;
    if (out->b_keyframe)
        packet->flags |= AV_PKT_FLAG_KEY;
    return 1;
}

} // namespace platform
