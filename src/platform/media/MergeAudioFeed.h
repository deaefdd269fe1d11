#pragma once
// The sound side of the merge: each audio source (the recording's own sound,
// the microphone track) decoded and resampled to one target format, placed
// at its own times, and added into the mix; and the target format an encoder
// can take.
//
// Threading: a feed belongs to the one merge that made it.

#include "platform/media/FfmpegTools.h"

#include <QString>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVCodec;
struct AVFormatContext;
struct AVPacket;

namespace platform::merge {

// The mix's format: planar float samples at this rate in this layout.
struct MergeTarget {
    int sampleRate = 0;
    AVChannelLayout layout{};
    int channels() const { return layout.nb_channels; }
};

// One decoded audio source, resampled to the target format, placed at its
// own times plus `startOffset`. Samples before time 0 are dropped; a source
// that starts after time 0 is preceded by silence.
struct AudioFeed {
    AVFormatContext* format = nullptr; // not owned
    int streamIndex = -1;
    ffmpeg::CodecContext decoder;
    ffmpeg::Resampler resampler;
    ffmpeg::AudioFifo fifo;
    ffmpeg::Frame decoded = ffmpeg::makeFrame();
    std::vector<float> scratch;
    bool placed = false;
    int64_t startOffset = 0; // target samples
    int64_t leadingSilence = 0;
    int64_t samplesToDrop = 0;
    bool ended = false;

    // Samples ready to be mixed, the leading silence included.
    int64_t available() const;
};

// Opens the decoder of stream `streamIndex` of `format` for `feed`; false
// with the reason in *error.
bool openDecoder(AudioFeed& feed, AVFormatContext* format, int streamIndex, const MergeTarget& target, QString* error);
// Sends a packet (null: end of stream) to the decoder and queues what comes
// out; 0 or an AVERROR.
int decodePacket(AudioFeed& feed, const AVPacket* packet, const MergeTarget& target);
// Adds up to `count` samples of the feed to the mix, from its start.
void addFeedTo(AudioFeed& feed, float* const* mix, int count, int channels, std::vector<float>& scratch);

// The rate nearest to `wanted` that the encoder takes.
int chooseSampleRate(const AVCodec* encoder, int wanted);
// `wanted`, else its channel count's default layout, else stereo: the first
// the encoder takes.
void chooseLayout(const AVCodec* encoder, const AVChannelLayout& wanted, AVChannelLayout* chosen);

} // namespace platform::merge
