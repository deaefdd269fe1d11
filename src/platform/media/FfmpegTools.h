#pragma once
// What every writer of ours does with FFmpeg the same way (the MPEG-4 writer,
// the microphone track, the merge): owners that free FFmpeg's objects, the
// encode-and-write step, the AAC encoder as our files carry it, and removing
// a file we made without touching one that took its place.
//
// Threading: no shared state; each object is used by one thread at a time.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include <sys/types.h>

struct AVAudioFifo;
struct AVChannelLayout;
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace platform::ffmpeg {

// --- Owners ---------------------------------------------------------------------

struct FrameFree {
    void operator()(AVFrame* frame) const;
};
struct PacketFree {
    void operator()(AVPacket* packet) const;
};
struct CodecContextFree {
    void operator()(AVCodecContext* context) const;
};
// A demuxer's context: closed with its input.
struct InputFormatClose {
    void operator()(AVFormatContext* context) const;
};
// A muxer's context over our own I/O: the I/O belongs to its maker (a
// FragmentedMp4Output, a descriptor), so it is let go first, never freed here.
struct OutputFormatFree {
    void operator()(AVFormatContext* context) const;
};
struct AudioFifoFree {
    void operator()(AVAudioFifo* fifo) const;
};
struct ResamplerFree {
    void operator()(SwrContext* resampler) const;
};

using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using InputFormat = std::unique_ptr<AVFormatContext, InputFormatClose>;
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatFree>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFree>;

// Empty frames and packets; null only when memory ran out.
Frame makeFrame();
Packet makePacket();

// --- AAC ------------------------------------------------------------------------

// FFmpeg's own AAC encoder, or null when this FFmpeg has none.
const AVCodec* aacEncoder();

// The AAC-LC encoder of our files, opened: planar float samples at
// `sampleRate` in `layout`, `bitRate` bit/s, its time base one sample, with
// a global header when the `container` it writes into wants one. Null, and
// the AVERROR in *code (AVERROR_ENCODER_NOT_FOUND without an AAC encoder),
// when it cannot be opened with these settings.
CodecContext openAacEncoder(int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate,
                            const AVFormatContext* container, int* code);
// The same in the default layout of `channels`.
CodecContext openAacEncoder(int sampleRate, int channels, std::int64_t bitRate, const AVFormatContext* container,
                            int* code);

// --- Encoding ---------------------------------------------------------------------

struct EncodeResult {
    enum class Step {
        Done,    // everything the encoder gave was written
        Encoder, // the encoder failed; `code` is its AVERROR
        Writer,  // `write` failed; `code` is what it returned
    };
    Step step = Step::Done;
    int code = 0;

    bool ok() const { return step == Step::Done; }
};

// Sends `frame` (null: the end of the stream) to the encoder, then hands each
// packet it gives back to `write`, in `stream`'s time base and numbered for
// it. `write` returns 0, or an AVERROR to stop; the packet is emptied after
// it either way. An encoder that has already ended takes no frame and says
// nothing more.
EncodeResult encodeAndWrite(AVCodecContext* encoder, AVFrame* frame, AVPacket* packet, const AVStream* stream,
                            const std::function<int(AVPacket*)>& write);

// --- Files ------------------------------------------------------------------------

// The identity of a file we made: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Removes the regular file at `path` only when it is still the file we made:
// another may stand at the path by now, and that one stays. True when ours
// was removed.
bool removeOwnFile(const QString& path, const FileIdentity& ours);

} // namespace platform::ffmpeg
