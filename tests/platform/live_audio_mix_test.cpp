// The live mix of two sound sources: the system sound (48 kHz stereo) and a
// microphone of another format (44.1 kHz mono), fed as capture sources feed
// it, in runs of 20 ms stamped on the monotonic clock.
#include "platform/media/LiveAudioMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using platform::AudioChunk;
using platform::AudioStreamDescription;
using platform::LiveAudioMix;
using platform::MediaTime;
using platform::SampleBuffer;

namespace {

constexpr std::int64_t kStartNs = 7'000'000'000'000;
const AudioStreamDescription kSystem{48000.0, 2};
const AudioStreamDescription kMicrophone{44100.0, 1};

// A run of `frames` frames from frame `first` of a source: a sine of
// `frequency` at `amplitude`, and a click (1.0) at frame `clickAt`.
SampleBuffer run(const AudioStreamDescription& format, std::int64_t first, int frames, double frequency,
                 float amplitude, std::int64_t clickAt = -1)
{
    auto chunk = std::make_shared<AudioChunk>();
    chunk->format = format;
    chunk->frameCount = frames;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t n = first + i;
        float value = float(amplitude * std::sin(2.0 * M_PI * frequency * double(n) / format.sampleRate));
        if (n == clickAt)
            value = 1.0f;
        for (int c = 0; c < format.channelsPerFrame; ++c)
            chunk->samples.push_back(value);
    }
    const std::int64_t ptsNs = kStartNs + std::int64_t(std::llround(double(first) * 1e9 / format.sampleRate));
    return SampleBuffer::audio(chunk, MediaTime::fromNanoseconds(ptsNs));
}

struct Mixed {
    std::vector<float> left; // the first channel
    std::int64_t firstNs = 0;
    bool contiguous = true;
};

void collect(Mixed& mixed, const std::vector<SampleBuffer>& buffers)
{
    for (const SampleBuffer& b : buffers) {
        const auto& chunk = b.audioChunk();
        EXPECT_EQ(chunk->format, kSystem);
        const std::int64_t expected =
            mixed.firstNs + std::int64_t(std::llround(double(mixed.left.size()) * 1e9 / kSystem.sampleRate));
        if (mixed.left.empty())
            mixed.firstNs = b.presentationTimeStamp().nanoseconds();
        else if (std::llabs(b.presentationTimeStamp().nanoseconds() - expected) > 1)
            mixed.contiguous = false;
        for (int i = 0; i < chunk->frameCount; ++i)
            mixed.left.push_back(chunk->samples[std::size_t(i) * 2]);
    }
}

// The amplitude of one frequency in a stretch (Goertzel).
double amplitudeOf(const std::vector<float>& x, std::size_t from, std::size_t count, double frequency)
{
    const double w = 2.0 * M_PI * frequency / kSystem.sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < from + count && i < x.size(); ++i) {
        const double s0 = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / double(count);
}

} // namespace

// Both sources in one track at their own times: each at its own level (the
// mono microphone spread over both channels as the merge spreads it), a
// click of the microphone where it was captured, the mix contiguous.
TEST(LiveAudioMix, BothSourcesAreMixedAtTheirOwnTimesAndLevels)
{
    LiveAudioMix mix(2);
    Mixed mixed;
    // Buffers before the inputs are known wait in the mix.
    collect(mixed, mix.take(0, run(kSystem, 0, 960, 440.0, 0.4)));
    collect(mixed, mix.take(1, run(kMicrophone, 0, 882, 1000.0, 0.4)));
    EXPECT_TRUE(mixed.left.empty());
    collect(mixed, mix.begin({0, 1}, kSystem));
    EXPECT_EQ(mix.mixedInputs(), 2);
    // 3 s, the microphone's click at 1.5 s of its own frames.
    const std::int64_t click = 44100 * 3 / 2;
    for (int k = 1; k < 150; ++k) {
        collect(mixed, mix.take(0, run(kSystem, k * 960, 960, 440.0, 0.4)));
        collect(mixed, mix.take(1, run(kMicrophone, k * 882, 882, 1000.0, 0.4, click)));
    }
    ASSERT_GT(mixed.left.size(), std::size_t(48000 * 2.9));
    EXPECT_TRUE(mixed.contiguous);
    EXPECT_EQ(mixed.firstNs, kStartNs);
    EXPECT_NEAR(amplitudeOf(mixed.left, 48000, 48000 / 5, 440.0), 0.4, 0.02);
    EXPECT_NEAR(amplitudeOf(mixed.left, 48000, 48000 / 5, 1000.0), 0.4 * M_SQRT1_2, 0.02);
    // The click: the largest sample, 1.5 s in (within a millisecond).
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < mixed.left.size(); ++i)
        if (std::abs(mixed.left[i]) > std::abs(mixed.left[loudest]))
            loudest = i;
    EXPECT_NEAR(double(loudest) / 48000.0, 1.5, 0.001);
    for (float value : mixed.left)
        ASSERT_LE(std::abs(value), 1.0f);
}

// A source that stalls is not waited for: after a fifth of a second the mix
// goes on with the other alone, and what the stalled one delivers late for
// that time is left out; a source that starts later is silence until then.
TEST(LiveAudioMix, AStalledSourceIsNotWaitedForAndALateStartIsSilence)
{
    LiveAudioMix mix(2);
    Mixed mixed;
    collect(mixed, mix.begin({0, 1}, kSystem));
    // The microphone begins half a second after the system sound.
    for (int k = 0; k < 100; ++k) {
        collect(mixed, mix.take(0, run(kSystem, k * 960, 960, 440.0, 0.4)));
        if (k >= 25 && (k < 50 || k >= 75))
            collect(mixed, mix.take(1, run(kMicrophone, k * 882, 882, 1000.0, 0.4)));
    }
    EXPECT_TRUE(mixed.contiguous);
    // Waiting for the microphone at the start would have held everything
    // back: the mix runs a fifth of a second behind the system sound at most.
    EXPECT_GE(mixed.left.size(), std::size_t(48000 * 2 - 48000 / 5 - 960));
    EXPECT_LT(amplitudeOf(mixed.left, 0, 48000 / 5, 1000.0), 0.01);      // before the microphone began
    EXPECT_NEAR(amplitudeOf(mixed.left, 48000 * 6 / 10, 48000 / 5, 1000.0), 0.4 * M_SQRT1_2, 0.03);
    EXPECT_LT(amplitudeOf(mixed.left, 48000 * 12 / 10, 48000 / 10, 1000.0), 0.01); // while it stalled
    EXPECT_NEAR(amplitudeOf(mixed.left, 0, 48000 * 2 - 48000 / 4, 440.0), 0.4, 0.02);

    // The stalled microphone delivers what it held back: too late, left out.
    const std::size_t before = mixed.left.size();
    collect(mixed, mix.take(1, run(kMicrophone, 50 * 882, 882, 1000.0, 0.4)));
    EXPECT_TRUE(mixed.contiguous);
    EXPECT_GE(mixed.left.size(), before);
}

// With one source taking part the track is that source's sound as it came.
TEST(LiveAudioMix, OneSourceIsHandedOnAsItIs)
{
    LiveAudioMix mix(2);
    const SampleBuffer first = run(kMicrophone, 0, 882, 1000.0, 0.4);
    EXPECT_TRUE(mix.take(1, first).empty());
    const std::vector<SampleBuffer> kept = mix.begin({1}, kMicrophone);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].audioChunk(), first.audioChunk());
    EXPECT_TRUE(mix.take(0, run(kSystem, 0, 960, 440.0, 0.4)).empty()); // did not open: not in the track
    const SampleBuffer next = run(kMicrophone, 882, 882, 1000.0, 0.4);
    const std::vector<SampleBuffer> out = mix.take(1, next);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].audioChunk(), next.audioChunk());
}
