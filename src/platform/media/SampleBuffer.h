#pragma once
// What capture sources hand to recorders and recorders hand to writers: one
// video frame or one run of audio samples with its timing. The payload is
// shared and immutable, so copying a buffer (for example to re-time it) never
// copies pixels or samples.
//
// Thread-safe: a value; the payload is never changed after it is shared.

#include "platform/media/MediaTime.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum class MediaType { Video, Audio };

// How a frame's pixels lie in memory.
enum class PixelFormat {
    // 32-bit pixels in memory order B, G, R, X (X11's 24-bit depth layout,
    // little endian), top row first.
    BGRX,
    // Planar YUV 4:2:0 (what the encoder takes), even width and height: the
    // Y plane (`stride` bytes a row), then the U and then the V plane
    // (`chromaStride` bytes a row, half the rows), top row first.
    I420,
};

// One video frame.
struct VideoFrame {
    PixelFormat format = PixelFormat::BGRX;
    int width = 0;
    int height = 0;
    int stride = 0;       // bytes per row (BGRX), of the Y plane (I420)
    int chromaStride = 0; // I420: bytes per row of the U and V planes
    std::vector<std::uint8_t> pixels;
    // True when the source knows this frame's pixels equal the previous
    // frame's, so a writer may reuse its last conversion.
    bool sameAsPrevious = false;
    // The source's running frame number (1, 2, 3...), 0 when unknown. A writer
    // reuses its last conversion only when it converted frame number - 1, so a
    // frame dropped on the way (pause, full queue) never leaves a stale picture.
    // A source that hands on the same frame again (nothing changed) hands it
    // with its own number.
    std::uint64_t sequenceNumber = 0;
    // I420 from a source that compared it with its frame numbered one less:
    // one byte a 16x16 block (rows of (width + 15) / 16 blocks, top row
    // first), 1 where the block's pixels in all three planes equal that
    // frame's, else 0. Empty when the source did not compare.
    std::vector<std::uint8_t> unchangedBlocks;

    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * stride; }

    // I420: sizes of the planes and where each begins in `pixels`.
    std::size_t lumaBytes() const { return static_cast<std::size_t>(stride) * height; }
    std::size_t chromaBytes() const { return static_cast<std::size_t>(chromaStride) * (height / 2); }
    std::uint8_t* plane(int index)
    {
        return pixels.data() + (index == 0 ? 0 : lumaBytes() + (index == 2 ? chromaBytes() : 0));
    }
    const std::uint8_t* plane(int index) const { return const_cast<VideoFrame*>(this)->plane(index); }
    // The bytes `pixels` must hold for the format, size and strides.
    std::size_t byteCount() const
    {
        return format == PixelFormat::I420 ? lumaBytes() + 2 * chromaBytes() : static_cast<std::size_t>(stride) * height;
    }
    // An I420 frame of that size with tight rows, its pixels allocated.
    static VideoFrame i420(int width, int height);
};

// The format of an audio buffer: what a stream description says.
struct AudioStreamDescription {
    double sampleRate = 0.0;
    int channelsPerFrame = 0;

    bool operator==(const AudioStreamDescription&) const = default;
};

// Interleaved 32-bit float samples in [-1, 1].
struct AudioChunk {
    AudioStreamDescription format;
    int frameCount = 0;
    std::vector<float> samples; // frameCount * channelsPerFrame values
};

struct SampleTimingInfo {
    MediaTime duration;
    MediaTime presentationTimeStamp;
    MediaTime decodeTimeStamp; // invalid when not used
};

class SampleBuffer {
public:
    SampleBuffer() = default;
    static SampleBuffer video(std::shared_ptr<const VideoFrame> frame, MediaTime pts, MediaTime duration);
    static SampleBuffer audio(std::shared_ptr<const AudioChunk> chunk, MediaTime pts);

    MediaType type() const { return m_type; }
    bool isValid() const { return m_video || m_audio; }
    // False for a buffer whose payload is not filled in yet; writers drop it.
    bool dataIsReady() const { return m_dataReady; }
    void setDataIsReady(bool ready) { m_dataReady = ready; }

    // The first timing entry's presentation time; invalid without entries.
    MediaTime presentationTimeStamp() const;
    // The first timing entry's duration; invalid without entries.
    MediaTime duration() const;
    const std::vector<SampleTimingInfo>& timingInfo() const { return m_timing; }
    // A copy sharing the payload, with other timing entries.
    SampleBuffer copyWithNewTiming(std::vector<SampleTimingInfo> timing) const;

    const std::shared_ptr<const VideoFrame>& videoFrame() const { return m_video; }
    const std::shared_ptr<const AudioChunk>& audioChunk() const { return m_audio; }
    // The audio format; zero for a video buffer.
    AudioStreamDescription streamDescription() const;

private:
    MediaType m_type = MediaType::Video;
    bool m_dataReady = true;
    std::vector<SampleTimingInfo> m_timing;
    std::shared_ptr<const VideoFrame> m_video;
    std::shared_ptr<const AudioChunk> m_audio;
};

} // namespace platform
