/*
 * Opens a video file, seeks to a keyframe at or before the wanted time and decodes forward until a
 * frame reaches that time, which toImage scales into a QImage. Frames before it are kept only as a
 * fallback for files that end or hit the packet limit too soon. Failures give a null image, with
 * no reason reported.
 */
#include "platform/media/VideoThumbnail.h"

#include "platform/media/FfmpegLog.h"
#include "platform/media/FfmpegTools.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace platform::VideoThumbnail {
namespace {

QImage toImage(const AVFrame* frame, const QSize& fitInto)
{
    const QSize source(frame->width, frame->height);
    if (source.isEmpty())
        return {};
    QSize target = source.scaled(fitInto, Qt::KeepAspectRatio);
    // Very flat or narrow pictures can round down to nothing: 4000x10 fitted into 320x180 gives
    // 320x0, which becomes 320x2.
    target.setWidth(std::max(2, target.width()));
    target.setHeight(std::max(2, target.height()));
    SwsContext* scaler = sws_getContext(source.width(), source.height(), static_cast<AVPixelFormat>(frame->format),
                                        target.width(), target.height(), AV_PIX_FMT_BGRA, SWS_AREA, nullptr,
                                        nullptr, nullptr);
    if (!scaler)
        return {};
    // Format_ARGB32 lies in memory as B, G, R, A on little-endian machines, which matches the
    // scaler's BGRA output.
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
    AVFormatContext* opened = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = avformat_open_input(&opened, file.constData(), nullptr, nullptr);
    const ffmpeg::InputFormat input(opened);
    if (rc < 0)
        return {};
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return {};
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return {};
    AVStream* video = input->streams[stream];

    const ffmpeg::CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), video->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};

    // Not the very first frame, which is often black or still shows a count-down.
    int64_t wanted = 0;
    // Both values are in microseconds: a 5 s file gives 0.5 s, a 60 s file is capped at 1 s. An
    // unknown duration is negative and leaves 0, so the first frame is taken.
    if (input->duration > 0)
        wanted = std::min<int64_t>(input->duration / 10, AV_TIME_BASE);
    const int64_t wantedInStream = av_rescale_q(wanted, AVRational{1, AV_TIME_BASE}, video->time_base);
    // The result is not checked: if the seek fails, reading goes on from where the file stands and
    // the loop below still passes over earlier frames.
    if (wanted > 0)
        av_seek_frame(input.get(), stream, wantedInStream, AVSEEK_FLAG_BACKWARD);

    const ffmpeg::Packet packet = ffmpeg::makePacket();
    const ffmpeg::Frame frame = ffmpeg::makeFrame();
    QImage fallback;
    // The limit counts packets of all streams, audio included, so a file whose timestamps never
    // reach the wanted time cannot keep this decoding to its end.
    for (int packets = 0; packets < 600 && av_read_frame(input.get(), packet.get()) >= 0; ++packets) {
        const bool ours = packet->stream_index == stream;
        if (ours)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (!ours)
            continue;
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            // A frame without a timestamp cannot be compared, so it is taken at once.
            if (pts == AV_NOPTS_VALUE || pts >= wantedInStream)
                return toImage(frame.get(), fitInto);
            fallback = toImage(frame.get(), fitInto);
        }
    }
    // A null packet makes the decoder give out frames it still holds back for reordering. The
    // first of them comes later in the picture order than the fallback, so it is preferred.
    avcodec_send_packet(decoder.get(), nullptr);
    if (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
        return toImage(frame.get(), fitInto);
    return fallback;
}

} // namespace platform::VideoThumbnail
