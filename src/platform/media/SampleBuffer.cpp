/*
 * Builds media buffers that pair one video frame or one run of audio with a single timing entry,
 * and reads them back. The timing getters answer from the first entry, or with an invalid time
 * when there is none.
 */
#include "platform/media/SampleBuffer.h"

namespace platform {

VideoFrame VideoFrame::i420(int width, int height)
{
    VideoFrame frame;
    frame.format = PixelFormat::I420;
    frame.width = width;
    frame.height = height;
    frame.stride = width;
    frame.chromaStride = width / 2;
    // byteCount() takes no arguments, so the format, size and strides are set before it is asked.
    // A width of 640 gives strides of 640 and 320.
    frame.pixels.resize(frame.byteCount());
    return frame;
}

SampleBuffer SampleBuffer::video(std::shared_ptr<const VideoFrame> frame, MediaTime pts, MediaTime duration)
{
    SampleBuffer b;
    b.m_type = MediaType::Video;
    b.m_video = std::move(frame);
    b.m_timing.push_back({duration, pts, MediaTime::invalid()});
    return b;
}

SampleBuffer SampleBuffer::audio(std::shared_ptr<const AudioChunk> chunk, MediaTime pts)
{
    SampleBuffer b;
    b.m_type = MediaType::Audio;
    MediaTime duration = MediaTime::invalid();
    // The upper bound is the largest 32-bit signed value, which keeps the cast below defined; NaN
    // fails the first comparison. Without a usable rate the duration stays invalid. 1024 frames at
    // 48000 Hz last 1024/48000 s, about 21.3 ms.
    if (chunk && chunk->format.sampleRate > 0 && chunk->format.sampleRate <= 2147483647.0) {
        const auto rate = static_cast<std::int32_t>(chunk->format.sampleRate);
        // One timing entry for the whole run: duration = frames / rate.
        duration = MediaTime::make(chunk->frameCount, rate);
    }
    b.m_audio = std::move(chunk);
    b.m_timing.push_back({duration, pts, MediaTime::invalid()});
    return b;
}

MediaTime SampleBuffer::presentationTimeStamp() const
{
    return m_timing.empty() ? MediaTime::invalid() : m_timing.front().presentationTimeStamp;
}

MediaTime SampleBuffer::duration() const
{
    return m_timing.empty() ? MediaTime::invalid() : m_timing.front().duration;
}

SampleBuffer SampleBuffer::copyWithNewTiming(std::vector<SampleTimingInfo> timing) const
{
    SampleBuffer copy = *this;
    copy.m_timing = std::move(timing);
    return copy;
}

AudioStreamDescription SampleBuffer::streamDescription() const
{
    return m_audio ? m_audio->format : AudioStreamDescription{};
}

} // namespace platform
