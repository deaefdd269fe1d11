#pragma once
// The recordings' H.264 encoder: x264 itself, set up as FFmpeg's libx264
// encoder would be for our settings ("veryfast", "zerolatency", I420 in,
// Annex B out with the parameter sets kept apart for the MPEG-4 sample
// description), at a bit rate held over every second (a buffer of half a
// second of it) and the lowest level that allows the stream (H264Levels). Used directly rather than through
// FFmpeg because a picture can come with which of its 16x16 blocks equal the
// picture encoded before it: x264 then skips those blocks without looking
// for motion, which is most of its work on a screen where little moves.
// x264 still analyses a block whose earlier coding was coarser than the
// current frame's, so a hint never keeps a block at a worse quality; a
// block that has stood still for a few pictures is given a finer quantizer
// (see encode), so what stays on the screen is coded again finely once and
// then skipped, as x264's look-ahead would do it, without a look-ahead.
//
// A picture that repeats the one before is not encoded at all: encodeCopy
// writes it as a copy (H264PictureCopies), so that a still screen has a
// frame at every tick at next to no cost, and the stream keeps a constant
// frame rate (its timing information says so).
//
// The first open turns transparent huge pages off for the process (not for
// the programs it starts): see HugePages.
//
// Threading: one thread at a time; x264 runs its slice threads inside
// encode() and has finished with the picture when it returns.

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct AVPacket;

namespace platform {

class H264Encoder {
public:
    struct Settings {
        int width = 0;  // even
        int height = 0; // even
        // The expected frame rate as a fraction: what the rate control
        // spreads the bit rate over.
        int frameRateNum = 30;
        int frameRateDen = 1;
        int timeScale = 90000; // ticks a second of the times given and returned
        int bitRate = 0;       // bit/s
        int threads = 2;       // slice threads
    };
    // A picture to encode: three planes of YUV 4:2:0 at the encoder's size.
    struct Picture {
        const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
        int strides[3] = {0, 0, 0};
    };

    H264Encoder();
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // False, with `error` saying why, when x264 takes none of it.
    bool open(const Settings& settings, QString* error);
    bool isOpen() const;

    // The sequence and picture parameter sets, Annex B: the stream's
    // "extradata".
    const std::vector<std::uint8_t>& headers() const { return m_headers; }

    // Encodes `picture` at `pts` (a keyframe when `keyframe`). `unchanged`,
    // when not null, holds one byte a 16x16 block (as VideoFrame's
    // unchangedBlocks), non-zero where the block's pixels in all three
    // planes equal the picture encoded last. False on failure. x264 holds a
    // picture until the next one comes (it needs to know how long it lasts);
    // what is ready comes out through takePacket.
    bool encode(const Picture& picture, std::int64_t pts, bool keyframe, const std::uint8_t* unchanged);
    // A copy of the picture encoded last at `pts` (never a keyframe); it
    // follows that picture in the stream, and waits with it while x264 holds
    // it. False when no picture was encoded yet.
    bool encodeCopy(std::int64_t pts);
    // Whether the picture encoded last, given again unchanged at the next
    // tick, would have blocks coded finer (they will then have stood still
    // long enough, and have not been coded finer yet): then it is worth
    // encoding again rather than copying, once.
    bool finerIfStillNextTick() const;
    // The end of the stream: what x264 still holds comes out. False on
    // failure.
    bool finish();
    // The next packet of the stream (times in the time scale, the key flag
    // set): true with it in `packet`, false when none is ready.
    bool takePacket(AVPacket* packet);

private:
    // A picture x264 gave: into the packets, the copies asked for after it
    // behind it.
    bool takeOutput(int nalCount, const void* nals, const void* pictureOut);
    bool queueCopy(std::int64_t pts);
    // The quantizer offsets of a picture from how long its blocks have stood
    // still; null when none has stood still long enough.
    const float* stillBlockOffsets(const std::uint8_t* unchanged);

    struct Encoder;
    std::unique_ptr<Encoder> m_encoder;
    std::vector<std::uint8_t> m_headers;
    std::vector<std::uint8_t> m_sei; // x264's own notice, written before the first frame
    std::vector<std::uint8_t> m_packed; // a picture's units as they go into its packet
    std::deque<AVPacket*> m_ready;      // ours to free
    std::vector<std::int64_t> m_copiesWaiting; // after the picture x264 holds
    int m_blocks = 0;
    bool m_havePicture = false; // a picture was encoded: there is one to copy
    std::vector<std::uint16_t> m_stillFor; // ticks each block has stood still (pictures and copies)
    std::vector<std::uint8_t> m_codedFiner; // a block was given the finer quantizer since it last changed
};

} // namespace platform
