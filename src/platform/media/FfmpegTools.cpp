/*
 * Holds the deleters behind the owning pointers, the AAC encoder's set-up, the encode-and-write
 * loop and the guarded removal of a file. An encoder from openAacEncoder is fed through
 * encodeAndWrite, one frame per call and a null frame at the end. FFmpeg's failures come back as
 * AVERROR values, not exceptions.
 */
#include "platform/media/FfmpegTools.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace platform::ffmpeg {

void FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void PacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }
void CodecContextFree::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
void InputFormatClose::operator()(AVFormatContext* context) const { avformat_close_input(&context); }

void OutputFormatFree::operator()(AVFormatContext* context) const
{
    if (!context)
        return;
    // Detached first, so that freeing the muxer leaves no path to the I/O, which its maker frees.
    context->pb = nullptr;
    avformat_free_context(context);
}

void AudioFifoFree::operator()(AVAudioFifo* fifo) const
{
    if (fifo)
        av_audio_fifo_free(fifo);
}

void ResamplerFree::operator()(SwrContext* resampler) const { swr_free(&resampler); }

Frame makeFrame() { return Frame(av_frame_alloc()); }
Packet makePacket() { return Packet(av_packet_alloc()); }

const AVCodec* aacEncoder() { return avcodec_find_encoder_by_name("aac"); }

CodecContext openAacEncoder(int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate,
                            const AVFormatContext* container, int* code)
{
    const AVCodec* codec = aacEncoder();
    if (!codec) {
        *code = AVERROR_ENCODER_NOT_FOUND;
        return nullptr;
    }
    CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder) {
        *code = AVERROR(ENOMEM);
        return nullptr;
    }
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = sampleRate;
    // A deep copy: the caller keeps its own layout and may release it afterwards.
    av_channel_layout_copy(&encoder->ch_layout, &layout);
    encoder->bit_rate = bitRate;
    encoder->profile = FF_PROFILE_AAC_LOW;
    encoder->time_base = AVRational{1, sampleRate};
    // Must be set before avcodec_open2, which is when the encoder decides where its header goes.
    if (container && (container->oformat->flags & AVFMT_GLOBALHEADER))
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    *code = avcodec_open2(encoder.get(), codec, nullptr);
    // The owner frees the half-made encoder on this return.
    if (*code < 0)
        return nullptr;
    return encoder;
}

CodecContext openAacEncoder(int sampleRate, int channels, std::int64_t bitRate, const AVFormatContext* container,
                            int* code)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    CodecContext encoder = openAacEncoder(sampleRate, layout, bitRate, container, code);
    av_channel_layout_uninit(&layout);
    return encoder;
}

EncodeResult encodeAndWrite(AVCodecContext* encoder, AVFrame* frame, AVPacket* packet, const AVStream* stream,
                            const std::function<int(AVPacket*)>& write)
{
    int rc = avcodec_send_frame(encoder, frame);
    // AVERROR_EOF means the encoder was already drained; the loop below then gets the same code
    // and reports Done.
    if (rc < 0 && rc != AVERROR_EOF)
        return {EncodeResult::Step::Encoder, rc};
    for (;;) {
        rc = avcodec_receive_packet(encoder, packet);
        // EAGAIN: it wants another frame first. EOF: it is fully drained. Both are normal ends,
        // and emptying it here leaves it ready to accept the next frame.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return {};
        if (rc < 0)
            return {EncodeResult::Step::Encoder, rc};
        // With 48000 Hz audio and a stream base of 1/1000, a timestamp of 1024 becomes 21.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        rc = write(packet);
        // Comes before the check of `rc`, so the packet is emptied after a failed write too.
        av_packet_unref(packet);
        if (rc < 0)
            return {EncodeResult::Step::Writer, rc};
    }
}

bool removeOwnFile(const QString& path, const FileIdentity& ours)
{
    struct stat info {};
    const QByteArray file = QFile::encodeName(path);
    // Inode numbers are unique only within one device, so both must match.
    if (::stat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != ours.device
        || info.st_ino != ours.inode)
        return false;
    return ::unlink(file.constData()) == 0;
}

} // namespace platform::ffmpeg
