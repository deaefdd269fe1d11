/*
 * Builds pictures and tones by arithmetic alone, so the same arguments give the same bytes on
 * every run. The BGRX pictures start as a zeroed buffer and are painted pixel by pixel; the I420
 * ones are written plane by plane or converted from BGRX. interleavedCapture draws on the moving
 * and screen pictures and the sine: it wraps each frame or chunk in a sample buffer, with a time
 * derived from its index, and sorts both streams into one. No state passes from one call to the
 * next.
 */
#include "support/SyntheticMedia.h"

#include "platform/media/BgrxToYuv.h"

#include <algorithm>
#include <cmath>

using platform::MediaTime;
using platform::SampleBuffer;

namespace synthetic {

namespace {

std::shared_ptr<platform::VideoFrame> blankFrame(int width, int height)
{
    auto frame = std::make_shared<platform::VideoFrame>();
    frame->width = width;
    frame->height = height;
    // Rows are packed without padding: a row of 320 pixels takes 1280 bytes.
    frame->stride = width * 4;
    frame->pixels.assign(static_cast<std::size_t>(frame->stride) * height, 0);
    return frame;
}

// The colour is 0xRRGGBB and lies in memory as blue, green, red and 0xff, so 0x3a5f7d becomes 7d
// 5f 3a ff. Coordinates are not checked here; callers must keep them inside the frame.
void put(platform::VideoFrame& frame, int x, int y, std::uint32_t rgb)
{
    std::uint8_t* p = frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride + x * 4;
    p[0] = rgb & 0xff;
    p[1] = (rgb >> 8) & 0xff;
    p[2] = (rgb >> 16) & 0xff;
    p[3] = 0xff;
}

} // namespace

std::shared_ptr<platform::VideoFrame> movingPattern(int width, int height, int index)
{
    static const std::uint32_t bars[] = {0xffffff, 0xffff00, 0x00ffff, 0x00ff00, 0xff00ff, 0xff0000, 0x0000ff, 0x202020};
    auto frame = blankFrame(width, height);
    const int barWidth = std::max(1, width / 8);
    // At a width of 320 a bar is 40 pixels wide, so index 10 has moved the bars left by one whole
    // bar, and index 80 shows them as index 0 does.
    const int shift = index * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(*frame, x, y, bars[((x + shift) / barWidth) % 8]);
    const int side = std::max(4, std::min(width, height) / 6);
    // The square's left edge stays below span and then jumps back: at 320x240 the side is 40 and
    // span 280, so index 40 starts at the left again. The minimum of 1 keeps the remainder below
    // from dividing by zero.
    const int span = std::max(1, width - side);
    const int left = (index * 7) % span;
    const int top = (height - side) / 2;
    for (int y = top; y < top + side && y < height; ++y)
        for (int x = left; x < left + side && x < width; ++x)
            put(*frame, x, y, 0xffffff);
    frame->sequenceNumber = static_cast<std::uint64_t>(index) + 1;
    return frame;
}

std::shared_ptr<platform::VideoFrame> screenPattern(int width, int height, int index)
{
    auto frame = blankFrame(width, height);
    // The desktop: a blue-grey background, a window with a title bar and
    // lines of "words" (dark runs of pseudo-random length) on white.
    const int left = width / 8, top = height / 8, right = width - width / 8, bottom = height - height / 8;
    const int cell = std::max(2, width / 320);
    // High enough for the index block, which is two cells high, with 2 pixels free above and below
    // it.
    const int titleBar = 2 * cell + 4;
    // The seed does not depend on the index, so the words fall in the same places in every picture
    // and only the block differs.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, as the low bits of such a generator repeat after very few steps.
        return (seed >> 16) & 0x7fff;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(*frame, x, y, 0x3a5f7d);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            put(*frame, x, y, y < top + titleBar ? 0xc8c8d0 : 0xffffff);
    // Text lines are 6 pixels high with 4 between them; the last one ends above the window's
    // bottom edge.
    for (int line = top + titleBar + 6; line + 6 < bottom; line += 10) {
        int x = left + 6;
        while (x < right - 6) {
            // Words are 6 to 35 pixels long; one that would pass the right margin is cut there.
            const int word = 6 + int(next() % 30);
            for (int y = line; y < line + 6; ++y)
                for (int i = x; i < std::min(x + word, right - 6); ++i)
                    put(*frame, i, y, (i + y) % 3 == 0 ? 0x606060 : 0x202020);
            x += word + 4;
        }
    }
    // The block that changes: the frame's index as 16 cells, black or white.
    const int blockLeft = right - 17 * cell, blockTop = top + 2;
    // Bit 0 is the leftmost cell, and a set bit is black: index 5 blackens cells 0 and 2. Indexes
    // 65536 apart give the same block.
    for (int bit = 0; bit < 16; ++bit)
        for (int y = blockTop; y < blockTop + 2 * cell && y < height; ++y)
            for (int x = blockLeft + bit * cell; x < blockLeft + (bit + 1) * cell && x < width; ++x)
                put(*frame, x, y, (index >> bit) & 1 ? 0x000000 : 0xffffff);
    frame->sequenceNumber = static_cast<std::uint64_t>(index) + 1;
    return frame;
}

std::shared_ptr<platform::VideoFrame> grainyPicture(int width, int height, int index)
{
    auto frame = std::make_shared<platform::VideoFrame>(platform::VideoFrame::i420(width, height));
    // The grain: a fast generator seeded by the index, so that a picture
    // is the same whenever it is made.
    std::uint64_t state = 0x9e3779b97f4a7c15ull * std::uint64_t(index + 1);
    // An xorshift generator, which would stay at zero for good if it started there; any index from
    // 0 up gives a non-zero start. The low five bits become grain from -16 to 15.
    auto grain = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return int(state & 31) - 16;
    };
    const int shift = index * 3;
    // Brightness runs from 48 to 206 with the grain, inside the clamp's range, so no grain is
    // flattened at black or white.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame->plane(0) + std::size_t(y) * frame->stride;
        for (int x = 0; x < width; ++x)
            row[x] = std::uint8_t(std::clamp(64 + ((x + shift) / 2 + y / 3) % 128 + grain(), 0, 255));
    }
    // The first chroma plane slides with the index, the second varies by row only; with a quarter
    // of the grain both stay between 92 and 162. The generator runs on from the luma loop, so
    // changing the order of the loops changes the picture.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < height / 2; ++y) {
            std::uint8_t* row = frame->plane(plane) + std::size_t(y) * frame->chromaStride;
            for (int x = 0; x < width / 2; ++x)
                row[x] = std::uint8_t(std::clamp(128 + ((plane == 1 ? x + shift : y) % 64) - 32 + grain() / 4, 0, 255));
        }
    frame->sequenceNumber = static_cast<std::uint64_t>(index) + 1;
    return frame;
}

std::shared_ptr<platform::VideoFrame> asI420(const platform::VideoFrame& bgrx)
{
    // 4:2:0 shares one chroma sample among 2x2 pixels, so odd sizes are rounded down: 321x241
    // becomes 320x240, losing the last column and row. The source's own stride still steps its
    // rows correctly.
    auto frame = std::make_shared<platform::VideoFrame>(platform::VideoFrame::i420(bgrx.width & ~1, bgrx.height & ~1));
    platform::BgrxToYuv::convert(bgrx.pixels.data(), bgrx.stride, frame->plane(0), frame->stride, frame->plane(1),
                                 frame->plane(2), frame->chromaStride, frame->width, frame->height);
    frame->sequenceNumber = bgrx.sequenceNumber;
    return frame;
}

std::shared_ptr<platform::VideoFrame> solidFrame(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    auto frame = blankFrame(width, height);
    const std::uint32_t rgb = (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(*frame, x, y, rgb);
    return frame;
}

// With an odd width the middle column goes to the right: of 5 columns, 2 are left and 3 right.
std::shared_ptr<platform::VideoFrame> splitFrame(int width, int height, std::uint32_t leftRgb, std::uint32_t rightRgb)
{
    auto frame = blankFrame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(*frame, x, y, x < width / 2 ? leftRgb : rightRgb);
    return frame;
}

std::shared_ptr<platform::AudioChunk> sineChunk(double sampleRate, int channels, int frameCount, double frequency,
                                                std::int64_t firstFrame, float amplitude)
{
    auto chunk = std::make_shared<platform::AudioChunk>();
    chunk->format = {sampleRate, channels};
    chunk->frameCount = frameCount;
    chunk->samples.resize(static_cast<std::size_t>(frameCount) * channels);
    for (int i = 0; i < frameCount; ++i) {
        // Time counts from the start of the tone, not of the chunk, so a chunk whose firstFrame is
        // the previous one's plus its frameCount carries on without a click.
        const double t = static_cast<double>(firstFrame + i) / sampleRate;
        const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * t));
        for (int c = 0; c < channels; ++c)
            chunk->samples[static_cast<std::size_t>(i) * channels + c] = v;
    }
    return chunk;
}

SampleBuffer videoBuffer(std::shared_ptr<const platform::VideoFrame> frame, MediaTime pts, double fps)
{
    // The duration is rounded to whole nanoseconds, 33333333 at 30 fps; fps must be above zero.
    return SampleBuffer::video(std::move(frame), pts, MediaTime::make(std::llround(1e9 / fps), 1000000000));
}

SampleBuffer audioBuffer(std::shared_ptr<const platform::AudioChunk> chunk, MediaTime pts)
{
    return SampleBuffer::audio(std::move(chunk), pts);
}

std::vector<TimedBuffer> interleavedCapture(const VideoSettings& video, const std::optional<AudioSettings>& audio,
                                            double seconds, MediaTime origin, double audioLead)
{
    std::vector<TimedBuffer> out;
    const std::int64_t originNs = origin.nanoseconds();
    const int frames = static_cast<int>(std::lround(seconds * video.fps));
    std::shared_ptr<const platform::VideoFrame> still;
    for (int i = 0; i < frames; ++i) {
        // Each time is computed from the index rather than by adding durations, so rounding does
        // not build up: at 30 fps frame 3 falls at 100000000 ns, where three added durations give
        // 99999999.
        const MediaTime pts = MediaTime::fromNanoseconds(originNs + std::llround(i * 1e9 / video.fps));
        std::shared_ptr<const platform::VideoFrame> frame;
        switch (video.content) {
        case VideoSettings::Content::Moving:
            frame = movingPattern(video.width, video.height, i);
            break;
        case VideoSettings::Content::Screen:
            frame = screenPattern(video.width, video.height, i);
            break;
        case VideoSettings::Content::Still:
            // Drawn once and shared by all the buffers, which therefore all carry sequence number
            // 1.
            if (!still)
                still = screenPattern(video.width, video.height, 0);
            frame = still;
            break;
        }
        out.push_back({videoBuffer(std::move(frame), pts, video.fps), true});
    }
    if (audio) {
        const std::int64_t startNs = originNs - std::llround(audioLead * 1e9);
        // The lead lengthens the audio, so both streams end together: 1 second with a lead of 0.5
        // gives 72000 frames at 48 kHz, with -0.5 it gives 24000. A total of zero or less adds no
        // audio.
        const auto total = static_cast<std::int64_t>(std::llround((seconds + audioLead) * audio->sampleRate));
        for (std::int64_t first = 0; first < total; first += audio->framesPerChunk) {
            // The last chunk takes what is left: 1000 frames in chunks of 960 give 960 and 40.
            const int count = static_cast<int>(std::min<std::int64_t>(audio->framesPerChunk, total - first));
            const MediaTime pts =
                MediaTime::fromNanoseconds(startNs + std::llround(first * 1e9 / audio->sampleRate));
            out.push_back({audioBuffer(sineChunk(audio->sampleRate, audio->channels, count, audio->frequency, first,
                                                 audio->amplitude),
                                       pts),
                           false});
        }
    }
    // Video was appended first and the sort is stable, so a frame comes before a chunk with the
    // same time.
    std::stable_sort(out.begin(), out.end(), [](const TimedBuffer& a, const TimedBuffer& b) {
        return a.buffer.presentationTimeStamp() < b.buffer.presentationTimeStamp();
    });
    return out;
}

// A constant rather than a clock reading, so timestamps are the same in every run.
MediaTime captureOrigin()
{
    // 3 h 25 min after boot, an arbitrary, non-round instant.
    return MediaTime::fromNanoseconds(12345678901234LL);
}

} // namespace synthetic
