#include "platform/media/VideoThumbnail.h"

#include "platform/media/FfmpegLog.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace platform::VideoThumbnail {
namespace {

struct Input {
    AVFormatContext* context = nullptr;
    ~Input() { avformat_close_input(&context); }
};
struct Decoder {
    AVCodecContext* context = nullptr;
    ~Decoder() { avcodec_free_context(&context); }
};
struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};
struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};

QImage toImage(const AVFrame* frame, const QSize& fitInto)
{
    const QSize source(frame->width, frame->height);
    if (source.isEmpty())
        return {};
    QSize target = source.scaled(fitInto, Qt::KeepAspectRatio);
    target.setWidth(std::max(2, target.width()));
    target.setHeight(std::max(2, target.height()));
    SwsContext* scaler = sws_getContext(source.width(), source.height(), static_cast<AVPixelFormat>(frame->format),
                                        target.width(), target.height(), AV_PIX_FMT_BGRA, SWS_AREA, nullptr,
                                        nullptr, nullptr);
    if (!scaler)
        return {};
    QImage image(target, QImage::Format_ARGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    return image;
}

} // namespace

QImage frameImage(const QString& path, const QSize& fitInto)
{
    quietFfmpegLog();
    Input input;
    const QByteArray file = path.toUtf8();
    if (avformat_open_input(&input.context, file.constData(), nullptr, nullptr) < 0)
        return {};
    if (avformat_find_stream_info(input.context, nullptr) < 0)
        return {};
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.context, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return {};
    AVStream* video = input.context->streams[stream];

    Decoder decoder;
    decoder.context = avcodec_alloc_context3(codec);
    if (!decoder.context || avcodec_parameters_to_context(decoder.context, video->codecpar) < 0
        || avcodec_open2(decoder.context, codec, nullptr) < 0)
        return {};

    // Not the very first frame, which is often black or still shows a count-down.
    int64_t wanted = 0;
    if (input.context->duration > 0)
        wanted = std::min<int64_t>(input.context->duration / 10, AV_TIME_BASE);
    const int64_t wantedInStream = av_rescale_q(wanted, AVRational{1, AV_TIME_BASE}, video->time_base);
    if (wanted > 0)
        av_seek_frame(input.context, stream, wantedInStream, AVSEEK_FLAG_BACKWARD);

    Packet packet;
    Frame frame;
    QImage fallback;
    for (int packets = 0; packets < 600 && av_read_frame(input.context, packet.packet) >= 0; ++packets) {
        const bool ours = packet.packet->stream_index == stream;
        if (ours)
            avcodec_send_packet(decoder.context, packet.packet);
        av_packet_unref(packet.packet);
        if (!ours)
            continue;
        while (avcodec_receive_frame(decoder.context, frame.frame) == 0) {
            const int64_t pts = frame.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || pts >= wantedInStream)
                return toImage(frame.frame, fitInto);
            fallback = toImage(frame.frame, fitInto);
        }
    }
    avcodec_send_packet(decoder.context, nullptr);
    if (avcodec_receive_frame(decoder.context, frame.frame) == 0)
        return toImage(frame.frame, fitInto);
    return fallback;
}

} // namespace platform::VideoThumbnail
