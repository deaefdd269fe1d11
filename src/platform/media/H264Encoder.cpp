#include "platform/media/H264Encoder.h"

#include "platform/HugePages.h"
#include "platform/media/H264Bitstream.h"
#include "platform/media/H264Levels.h"
#include "platform/media/H264PictureCopies.h"
#include "platform/media/UnchangedBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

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
    // The quantizer offsets of the last two pictures, kept for the same
    // reason.
    std::vector<float> offsets[2];
    std::uint64_t pictures = 0;
    H264PictureCopies copies;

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

// A block that stood still for this many ticks is given a quantizer this
// much finer: x264 then codes it again, finely, once (its earlier coding was
// coarser), and skips it from then on while it stays. On a screen that then
// stands still the picture is encoded once more for it, rather than copied. What stays on a
// screen is what its viewer reads, and it costs its bits once; a look-ahead
// would give it the same, but holds a screenful of pictures and delays
// every frame. Measured on a desktop being worked on (text typed, a video
// playing, a window dragged) at 8 Mbit/s: about 2.3 dB PSNR more than
// without, as much as a 20-picture look-ahead with its tree of references.
// Where the whole picture has stood still for a second, what stands is
// coded finer again (a still screen read closely: at 8 Mbit/s a still
// desktop went from 54.6 to 57.6 dB); among moving parts that second step
// took more from them than it gave.
struct Finer {
    int stillTicks;
    float qpOffset;
};
constexpr Finer kFiner[] = {{3, -15.0f}, {30, -24.0f}};
constexpr int kFinerLevels = int(sizeof kFiner / sizeof kFiner[0]);

// The finer level a block that has stood still that long is at (0: none),
// the last one only where the whole picture stands.
int finerLevel(int stillTicks, bool wholePictureStill)
{
    const int most = wholePictureStill ? kFinerLevels : 1;
    int level = 0;
    while (level < most && stillTicks >= kFiner[level].stillTicks)
        ++level;
    return level;
}
// The adaptive quantization a little weaker than x264's default (1.0):
// with the finer still blocks it measured 0.3 dB more at the same SSIM.
constexpr float kAdaptiveQuantStrength = 0.8f;
// The colour planes 4 quantizer steps finer than the brightness: a screen's
// coloured text and edges lost most of their SSIM in them (B-frames spend
// bits there that this set-up keeps); the brightness gives 0.1-0.2 dB.
constexpr int kChromaQpOffset = -4;
// The decoder's buffer, in seconds of the bit rate: what a second may carry
// beyond the rate (after a still screen the buffer is full).
constexpr double kRateBufferSeconds = 0.5;

} // namespace

H264Encoder::H264Encoder() = default;

H264Encoder::~H264Encoder()
{
    for (AVPacket* packet : m_ready)
        av_packet_free(&packet);
}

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
    // x264 asks the kernel for huge pages for each buffer of 2 MB or more
    // (its pictures), and a kernel set to compact memory for such requests
    // stalls the first pictures on it: at 3840x2160 the first two took
    // 150-300 ms instead of 15, longer than the frames waiting for the
    // encoder can cover. Without huge pages they take 30-35 ms, later
    // pictures cost the same, and the process holds about 100 MB less at the
    // start of such a recording.
    HugePages::declineForThisProcess();
    m_encoder = std::make_unique<Encoder>();
    x264_param_t p{};
    // A live recorder: fast enough to keep up, few frames in flight.
    // "zerolatency" (no B-frames, no look-ahead, sliced threads) measured
    // about a third less CPU and a third of the memory of a 10-frame
    // look-ahead with B-frames at 1080p, at the same bit rate. Its slices
    // (each frame split among the threads) cost the same CPU as frame
    // threads here but hold one frame instead of one a thread (110 MB
    // instead of 230 at 1080p, 4 times that at 2160p), and every frame
    // comes out at once, so a copy of it can follow at once. No B-frames
    // and one reference picture are what copies need (H264PictureCopies).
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
    p.rc.f_aq_strength = kAdaptiveQuantStrength;
    // The rate holds over every second, whatever came before: without a cap
    // the average rate control spends what a still screen saved (it goes by
    // the pictures' real times) on the moving pictures after it, at several
    // times the rate for many seconds. The decoder's buffer (x264's VBV)
    // fills at the rate chosen, and its size is what a second may carry
    // beyond the rate. The cap at the average rate makes it a constant rate
    // control that takes nothing back later.
    const int kbit = int(settings.bitRate / 1000);
    p.rc.i_vbv_max_bitrate = kbit;
    p.rc.i_vbv_buffer_size = std::max(1, int(std::lround(kRateBufferSeconds * kbit)));
    // The level declared is the lowest that allows the picture size, the
    // frame rate and that buffer (x264's own choice assumes twice the rate).
    H264Levels::Stream stream;
    stream.width = settings.width;
    stream.height = settings.height;
    stream.frameRate = double(settings.frameRateNum) / double(std::max(1, settings.frameRateDen));
    stream.maxBitRate = std::int64_t(p.rc.i_vbv_max_bitrate) * 1000;
    stream.bufferBits = std::int64_t(p.rc.i_vbv_buffer_size) * 1000;
    if (const int level = H264Levels::lowestAllowing(stream))
        p.i_level_idc = level;
    p.analyse.i_chroma_qp_offset = kChromaQpOffset;
    p.i_bframe = 0;
    p.i_frame_reference = 1;
    // The rate control goes by the times given: a picture after a run of
    // copies (which x264 never sees) has the bits of that time (as far as
    // the buffer above holds them), not of one frame. The stream's timing still says the fixed rate the file
    // has (set below).
    p.b_vfr_input = 1;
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
    if (!H264Bitstream::setFixedFrameRate(m_headers, std::uint32_t(settings.frameRateNum),
                                          std::uint32_t(settings.frameRateDen)))
        return failed(QStringLiteral("x264's stream has no timing information"));
    if (!m_encoder->copies.begin(m_headers))
        return failed(QStringLiteral("x264's stream cannot carry copies of its pictures"));
    const auto& copies = m_encoder->copies.parameterSet();
    m_headers.insert(m_headers.end(), copies.begin(), copies.end());
    m_havePicture = false;
    m_copiesWaiting.clear();
    m_stillFor.assign(std::size_t(m_blocks), 0);
    m_codedFiner.assign(std::size_t(m_blocks), 0);
    return true;
}

bool H264Encoder::encode(const Picture& picture, std::int64_t pts, bool keyframe, const std::uint8_t* unchanged)
{
    if (!isOpen())
        return false;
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
    if (const float* offsets = stillBlockOffsets(unchanged)) {
        in.prop.quant_offsets = const_cast<float*>(offsets);
        in.prop.quant_offsets_free = nullptr;
    }
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t out;
    if (x264_encoder_encode(m_encoder->handle, &nals, &count, &in, &out) < 0)
        return false;
    m_havePicture = true;
    return takeOutput(count, nals, &out);
}

const float* H264Encoder::stillBlockOffsets(const std::uint8_t* unchanged)
{
    // The pictures before are unknown without the blocks: none stood still.
    // The first picture is coded as if all of it had: most of what a
    // recording starts with stays on the screen a while.
    bool any = false;
    const bool wholePictureStill =
        m_havePicture && unchanged && std::all_of(unchanged, unchanged + m_blocks, [](std::uint8_t u) { return u != 0; });
    for (std::size_t i = 0; i < std::size_t(m_blocks); ++i) {
        auto& still = m_stillFor[i];
        if (!m_havePicture) {
            still = std::uint16_t(kFiner[0].stillTicks);
        } else if (unchanged && unchanged[i]) {
            still = std::uint16_t(std::min(still + 1, 1000));
        } else {
            still = 0;
            m_codedFiner[i] = 0;
        }
        any = any || finerLevel(still, wholePictureStill) > 0;
    }
    if (!any)
        return nullptr;
    auto& offsets = m_encoder->offsets[(m_encoder->pictures - 1) % 2];
    offsets.resize(std::size_t(m_blocks));
    for (std::size_t i = 0; i < std::size_t(m_blocks); ++i) {
        const int level = finerLevel(m_stillFor[i], wholePictureStill);
        offsets[i] = level > 0 ? kFiner[level - 1].qpOffset : 0.0f;
        m_codedFiner[i] = std::uint8_t(std::max(int(m_codedFiner[i]), level));
    }
    return offsets.data();
}

bool H264Encoder::finerIfStillNextTick() const
{
    for (std::size_t i = 0; i < m_stillFor.size(); ++i)
        if (finerLevel(m_stillFor[i] + 1, true) > m_codedFiner[i])
            return true;
    return false;
}

bool H264Encoder::encodeCopy(std::int64_t pts)
{
    if (!isOpen() || !m_havePicture)
        return false;
    // A tick at which nothing changed.
    for (auto& still : m_stillFor)
        still = std::uint16_t(std::min(still + 1, 1000));
    // Held with the picture it copies while x264 holds that.
    if (x264_encoder_delayed_frames(m_encoder->handle) > 0) {
        m_copiesWaiting.push_back(pts);
        return true;
    }
    return queueCopy(pts);
}

bool H264Encoder::queueCopy(std::int64_t pts)
{
    m_packed.clear();
    m_encoder->copies.appendCopy(m_packed);
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, int(m_packed.size())) < 0) {
        av_packet_free(&packet);
        return false;
    }
    std::memcpy(packet->data, m_packed.data(), m_packed.size());
    packet->pts = pts;
    packet->dts = pts;
    m_ready.push_back(packet);
    return true;
}

bool H264Encoder::finish()
{
    if (!isOpen())
        return false;
    while (x264_encoder_delayed_frames(m_encoder->handle) > 0) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        if (x264_encoder_encode(m_encoder->handle, &nals, &count, nullptr, &out) < 0 || !takeOutput(count, nals, &out))
            return false;
    }
    for (const std::int64_t pts : m_copiesWaiting)
        if (!queueCopy(pts))
            return false;
    m_copiesWaiting.clear();
    return true;
}

bool H264Encoder::takePacket(AVPacket* packet)
{
    if (m_ready.empty())
        return false;
    AVPacket* ready = m_ready.front();
    m_ready.pop_front();
    av_packet_unref(packet);
    av_packet_move_ref(packet, ready);
    av_packet_free(&ready);
    return true;
}

bool H264Encoder::takeOutput(int nalCount, const void* nalArray, const void* pictureOut)
{
    if (nalCount <= 0)
        return true;
    const auto* nals = static_cast<const x264_nal_t*>(nalArray);
    const auto* out = static_cast<const x264_picture_t*>(pictureOut);
    // x264's notice of its version and settings comes with the first frame,
    // as FFmpeg writes it; the slices' frame numbers count the copies.
    m_packed.clear();
    m_packed.swap(m_sei);
    // x264 gives a picture's units one after the other in one buffer.
    const std::uint8_t* first = nals[0].p_payload;
    const std::uint8_t* end = nals[nalCount - 1].p_payload + nals[nalCount - 1].i_payload;
    if (!m_encoder->copies.appendRenumbered(first, std::size_t(end - first), m_packed))
        return false;
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, int(m_packed.size())) < 0) {
        av_packet_free(&packet);
        return false;
    }
    std::memcpy(packet->data, m_packed.data(), m_packed.size());
    packet->pts = out->i_pts;
    packet->dts = out->i_dts;
    if (out->b_keyframe)
        packet->flags |= AV_PKT_FLAG_KEY;
    m_ready.push_back(packet);
    // The copies asked for since: x264 gives one picture for each it takes,
    // so they all followed this one.
    const std::vector<std::int64_t> waiting = std::move(m_copiesWaiting);
    m_copiesWaiting.clear();
    for (const std::int64_t pts : waiting)
        if (!queueCopy(pts))
            return false;
    return true;
}

} // namespace platform
