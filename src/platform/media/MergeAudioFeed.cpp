/*
 * Turns compressed audio packets into planar float samples at the mix's rate and layout, and adds
 * them to a mix buffer. Once the decoder is open, packets pass through it, the resampler and a
 * queue, from which the mixing step reads. The first decoded frame fixes where the source sits in
 * time, as silence still owed or samples still to discard, so the start offset must be set before
 * it. Later frames are queued one after another without regard to their own times. The remaining
 * helpers settle which sample rate and channel layout suit an encoder.
 */
#include "platform/media/MergeAudioFeed.h"
#include "platform/media/FfmpegLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace platform::merge {

namespace {

// Resamples a decoded frame (or drains the resampler when `frame` is null)
// into the feed's queue.
int pushFrame(AudioFeed& feed, const AVFrame* frame, const MergeTarget& target)
{
    // Set up from the first frame, since that shows the format the decoder really delivers. If no
    // frame ever came, there is nothing to drain.
    if (!feed.resampler) {
        if (!frame)
            return 0;
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        AVChannelLayout outLayout{};
        av_channel_layout_copy(&outLayout, &target.layout);
        SwrContext* resampler = nullptr;
        int result = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLTP, target.sampleRate,
                                         &inLayout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        feed.resampler.reset(resampler);
        // Layouts can own a heap-allocated channel map, so both local copies are released before
        // the result is looked at, on success and failure alike.
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (result < 0)
            return result;
        if ((result = swr_init(feed.resampler.get())) < 0)
            return result;
    }
    if (frame && !feed.placed) {
        feed.placed = true;
        const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        int64_t offset = feed.startOffset;
        if (pts != AV_NOPTS_VALUE) {
            const AVRational timeBase = feed.format->streams[feed.streamIndex]->time_base;
            // Stream ticks become target samples: a pts of 90000 in a 1/90000 time base is 48000
            // samples at 48 kHz. Without any timestamp the source starts at `startOffset` alone.
            offset += av_rescale_q(pts, timeBase, AVRational{1, target.sampleRate});
        }
        // Only one of the two counts is set. An offset of 480 owes 480 samples of silence; -480
        // discards the first 480 resampled ones.
        if (offset > 0)
            feed.leadingSilence = offset;
        else
            feed.samplesToDrop = -offset;
    }

    const int inSamples = frame ? frame->nb_samples : 0;
    // An upper bound that includes what the resampler still holds back, so the conversion below
    // has room for all of it in one call.
    const int capacity = swr_get_out_samples(feed.resampler.get(), inSamples);
    if (capacity <= 0)
        return 0;
    const int channels = target.channels();
    // One block holds the channels one after another, each `capacity` samples long.
    feed.scratch.resize(size_t(capacity) * size_t(channels));
    std::vector<uint8_t*> planes(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        planes[size_t(c)] = reinterpret_cast<uint8_t*>(feed.scratch.data() + size_t(c) * size_t(capacity));
    const int converted = swr_convert(feed.resampler.get(), planes.data(), capacity,
                                      frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (converted < 0)
        return converted;

    // The discard may span several frames: with 1500 to drop and 1024 converted, this call keeps
    // nothing, and the next 1024 lose 476 and keep 548.
    int skip = int(std::min<int64_t>(feed.samplesToDrop, converted));
    feed.samplesToDrop -= skip;
    const int keep = converted - skip;
    if (keep <= 0)
        return 0;
    for (int c = 0; c < channels; ++c)
        planes[size_t(c)] += size_t(skip) * sizeof(float);
    const int written = av_audio_fifo_write(feed.fifo.get(), reinterpret_cast<void**>(planes.data()), keep);
    return written < keep ? AVERROR(ENOMEM) : 0;
}

} // namespace

int64_t AudioFeed::available() const
{
    // The silence is only a count and is never stored in the queue, so a late start costs no
    // memory. A feed not yet opened has no queue.
    return leadingSilence + (fifo ? av_audio_fifo_size(fifo.get()) : 0);
}

bool openDecoder(AudioFeed& feed, AVFormatContext* format, int streamIndex, const MergeTarget& target, QString* error)
{
    feed.format = format;
    feed.streamIndex = streamIndex;
    AVStream* stream = format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        *error = QStringLiteral("no decoder for its audio");
        return false;
    }
    feed.decoder.reset(avcodec_alloc_context3(codec));
    if (!feed.decoder || avcodec_parameters_to_context(feed.decoder.get(), stream->codecpar) < 0) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    // Lets the decoder interpret packet timestamps, which are in the stream's time base.
    feed.decoder->pkt_timebase = stream->time_base;
    const int result = avcodec_open2(feed.decoder.get(), codec, nullptr);
    if (result < 0) {
        *error = QStringLiteral("its audio cannot be decoded (%1)").arg(ffmpegErrorText(result));
        return false;
    }
    // 8192 samples is only the initial size; the queue grows when a write needs more.
    feed.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, target.channels(), 8192));
    if (!feed.fifo) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    return true;
}

// Sends a packet (null: end of stream) to the decoder and queues what comes out.
int decodePacket(AudioFeed& feed, const AVPacket* packet, const MergeTarget& target)
{
    int result = avcodec_send_packet(feed.decoder.get(), packet);
    // End of file here means the decoder was already told to finish; the loop below then reaches
    // its own end and drains.
    if (result < 0 && result != AVERROR_EOF)
        return result;
    for (;;) {
        result = avcodec_receive_frame(feed.decoder.get(), feed.decoded.get());
        // The decoder wants more input. Reading up to this point each time leaves it ready to
        // accept the next packet.
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            return result;
        result = pushFrame(feed, feed.decoded.get(), target);
        av_frame_unref(feed.decoded.get());
        if (result < 0)
            return result;
    }
    // End of stream: drain the resampler.
    result = pushFrame(feed, nullptr, target);
    // Set even when draining failed, so the feed counts as ended whatever the returned code.
    feed.ended = true;
    return result;
}

// Adds up to `count` samples of the feed to the mix, from its start.
void addFeedTo(AudioFeed& feed, float* const* mix, int count, int channels, std::vector<float>& scratch)
{
    // Silence is used up before queued samples. With `count` 1024, 1000 silent samples owed and
    // 500 queued, 1000 are silence and 24 are read, landing at mix positions 1000 to 1023.
    const int take = int(std::min<int64_t>(count, feed.available()));
    const int silence = int(std::min<int64_t>(feed.leadingSilence, take));
    // Nothing is written for silence: the mix is added to, so skipping those positions is enough.
    // They still count as consumed.
    feed.leadingSilence -= silence;
    const int samples = take - silence;
    if (samples <= 0)
        return;
    scratch.resize(size_t(samples) * size_t(channels));
    std::vector<void*> planes(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        planes[size_t(c)] = scratch.data() + size_t(c) * size_t(samples);
    const int read = av_audio_fifo_read(feed.fifo.get(), planes.data(), samples);
    for (int c = 0; c < channels; ++c) {
        const float* from = static_cast<const float*>(planes[size_t(c)]);
        float* to = mix[c] + silence;
        for (int i = 0; i < read; ++i)
            to[i] += from[i];
    }
}

int chooseSampleRate(const AVCodec* encoder, int wanted)
{
    // No list means the encoder states no restriction, so the wanted rate stands.
    if (!encoder->supported_samplerates)
        return wanted;
    int best = 0;
    for (const int* rate = encoder->supported_samplerates; *rate; ++rate) {
        if (*rate == wanted)
            return wanted;
        // The list ends with 0. A tie keeps the earlier entry, and 50000 wanted from 48000 and
        // 44100 gives 48000.
        if (!best || std::abs(*rate - wanted) < std::abs(best - wanted))
            best = *rate;
    }
    return best ? best : wanted;
}

// The result is moved into `*chosen` without releasing what was there, so pass an empty layout.
// The caller then owns it and must uninitialise it.
void chooseLayout(const AVCodec* encoder, const AVChannelLayout& wanted, AVChannelLayout* chosen)
{
    AVChannelLayout candidate{};
    // An unspecified order names no speakers, so the default layout for the channel count stands
    // in, with at least one channel.
    if (wanted.order == AV_CHANNEL_ORDER_UNSPEC || wanted.nb_channels == 0)
        av_channel_layout_default(&candidate, std::max(1, wanted.nb_channels));
    else
        av_channel_layout_copy(&candidate, &wanted);
    if (encoder->ch_layouts) {
        bool supported = false;
        for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels; ++layout)
            supported = supported || av_channel_layout_compare(layout, &candidate) == 0;
        if (!supported) {
            // The count is saved first because uninitialising clears the layout.
            const int channels = candidate.nb_channels;
            av_channel_layout_uninit(&candidate);
            av_channel_layout_default(&candidate, channels);
            bool defaultSupported = false;
            for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels; ++layout)
                defaultSupported = defaultSupported || av_channel_layout_compare(layout, &candidate) == 0;
            if (!defaultSupported) {
                av_channel_layout_uninit(&candidate);
                av_channel_layout_default(&candidate, 2);
            }
        }
    }
    *chosen = candidate;
}

} // namespace platform::merge
