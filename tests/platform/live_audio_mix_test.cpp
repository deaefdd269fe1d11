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
}

// A source that stalls for longer than the mix holds is not waited for
// beyond that: the mix goes on with the other alone, the stalled one is
// silence there, as it is before it starts.
TEST(LiveAudioMix, AStalledSourceIsWaitedForOnlySoLongAndALateStartIsSilence)
{
    LiveAudioMix mix(2);
    Mixed mixed;
    collect(mixed, mix.begin({0, 1}, kSystem));
    // 6 s; the microphone begins half a second after the system sound and
    // stalls (delivers nothing, its times jump) from 1 s to 4 s.
    std::size_t beforeItCameBack = 0;
    for (int k = 0; k < 300; ++k) {
        collect(mixed, mix.take(0, run(kSystem, k * 960, 960, 440.0, 0.4)));
        if (k == 199)
            beforeItCameBack = mixed.left.size();
        if (k >= 25 && (k < 50 || k >= 200))
            collect(mixed, mix.take(1, run(kMicrophone, k * 882, 882, 1000.0, 0.4)));
    }
    EXPECT_TRUE(mixed.contiguous);
    // While the microphone stalled the mix ran the longest wait behind the
    // system sound, no more.
    const double holdSeconds = double(LiveAudioMix::kLongestWaitNs) / 1e9;
    EXPECT_GE(double(beforeItCameBack) / 48000.0, 4.0 - holdSeconds - 0.021);
    EXPECT_LE(double(beforeItCameBack) / 48000.0, 4.0 - holdSeconds + 0.021);
    EXPECT_LT(amplitudeOf(mixed.left, 0, 48000 * 4 / 10, 1000.0), 0.01); // before the microphone began
    EXPECT_NEAR(amplitudeOf(mixed.left, 48000 * 6 / 10, 48000 / 5, 1000.0), 0.4 * M_SQRT1_2, 0.03);
    EXPECT_LT(amplitudeOf(mixed.left, 48000 * 15 / 10, 48000 * 2, 1000.0), 0.01); // while it stalled
    EXPECT_NEAR(amplitudeOf(mixed.left, 48000 * 45 / 10, 48000 / 2, 1000.0), 0.4 * M_SQRT1_2, 0.03);
    EXPECT_NEAR(amplitudeOf(mixed.left, 0, 48000 * 5, 440.0), 0.4, 0.02);
    EXPECT_EQ(mix.framesLeftOut(1), 0); // nothing of its sound came too late
}

namespace {

// How a source hands its runs of 20 ms over: `lateMs` after they were
// captured, and in bursts: every `burstMs` all it has until then.
struct Delivery {
    const char* name;
    int lateMs;
    int burstMs;
};

void PrintTo(const Delivery& d, std::ostream* os)
{
    *os << d.name;
}

// 6 s of both sources, the system sound on time, the microphone as
// `delivery` says (its click at 2.5 s of its own frames); at the end, as a
// stop does, the microphone's last runs come in and the mix is flushed.
struct LateTake {
    Mixed mixed;
    std::vector<SampleBuffer> leftOut;
    std::int64_t framesLeftOut = 0;
};
constexpr int kRuns = 300;
constexpr std::int64_t kClick = 44100 * 5 / 2;

LateTake mixWithLateMicrophone(const Delivery& delivery)
{
    LateTake take;
    LiveAudioMix mix(2);
    mix.keepLeftOut(1);
    collect(take.mixed, mix.begin({0, 1}, kSystem));
    int handed = 0; // microphone runs handed over
    const auto handOver = [&](int until) {
        for (; handed < until; ++handed) {
            collect(take.mixed, mix.take(1, run(kMicrophone, handed * 882, 882, 1000.0, 0.4, kClick)));
            const std::vector<SampleBuffer> left = mix.takeLeftOut();
            take.leftOut.insert(take.leftOut.end(), left.begin(), left.end());
        }
    };
    for (int k = 0; k < kRuns; ++k) {
        collect(take.mixed, mix.take(0, run(kSystem, k * 960, 960, 440.0, 0.4)));
        // Now (the end of system run k) in ms; the microphone runs whose
        // end lies `lateMs` back, handed over at the last burst instant.
        const int nowMs = (k + 1) * 20;
        int seenMs = nowMs - delivery.lateMs;
        if (delivery.burstMs > 0)
            seenMs -= seenMs % delivery.burstMs;
        handOver(std::clamp(seenMs / 20, 0, kRuns));
    }
    handOver(kRuns);
    collect(take.mixed, mix.flush());
    take.framesLeftOut = mix.framesLeftOut(1);
    return take;
}

} // namespace

class LateMicrophone : public ::testing::TestWithParam<Delivery> {};

// A source that delivers late or in bursts, within the longest wait, is
// mixed whole and in step: its sound in every stretch, its click where it
// was captured, the track contiguous and as long as the sources, nothing
// left out.
TEST_P(LateMicrophone, IsMixedWholeAndInStep)
{
    const LateTake take = mixWithLateMicrophone(GetParam());
    const Mixed& mixed = take.mixed;
    EXPECT_TRUE(mixed.contiguous);
    EXPECT_EQ(mixed.firstNs, kStartNs);
    EXPECT_EQ(mixed.left.size(), std::size_t(kRuns * 960));
    EXPECT_EQ(take.framesLeftOut, 0);
    for (std::size_t at = 960; at + 4800 <= mixed.left.size() - 960; at += 4800) {
        SCOPED_TRACE(double(at) / 48000.0);
        ASSERT_NEAR(amplitudeOf(mixed.left, at, 4800, 1000.0), 0.4 * M_SQRT1_2, 0.03);
        ASSERT_NEAR(amplitudeOf(mixed.left, at, 4800, 440.0), 0.4, 0.03);
    }
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < mixed.left.size(); ++i)
        if (std::abs(mixed.left[i]) > std::abs(mixed.left[loudest]))
            loudest = i;
    EXPECT_NEAR(double(loudest) / 48000.0, 2.5, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Delivered, LateMicrophone,
                         ::testing::Values(Delivery{"OnTime", 0, 0}, Delivery{"Late300ms", 300, 0},
                                           Delivery{"Late1900ms", 1900, 0}, Delivery{"InBurstsOf500ms", 0, 500},
                                           Delivery{"InBurstsOf1s", 0, 1000},
                                           Delivery{"Late300msInBurstsOf500ms", 300, 500}),
                         [](const ::testing::TestParamInfo<Delivery>& info) { return std::string(info.param.name); });

class TooLateMicrophone : public ::testing::TestWithParam<Delivery> {};

// Later than the mix waits: what came too late is counted and handed on as
// a track of its own, silence where the mix has the sound; the mix and that
// track together hold all of the microphone, each frame once.
TEST_P(TooLateMicrophone, LeavesOutOnlyWhatItHandsOn)
{
    const LateTake take = mixWithLateMicrophone(GetParam());
    EXPECT_TRUE(take.mixed.contiguous);
    EXPECT_EQ(take.mixed.left.size(), std::size_t(kRuns * 960));
    ASSERT_FALSE(take.leftOut.empty());
    // The left-out runs, contiguous on the mix's clock, laid over the mix.
    Mixed left;
    collect(left, take.leftOut);
    EXPECT_TRUE(left.contiguous);
    std::int64_t soundFrames = 0;
    for (float value : left.left)
        soundFrames += value != 0.0f;
    std::vector<float> whole = take.mixed.left;
    const std::int64_t shift = (left.firstNs - take.mixed.firstNs) * 48000 / 1'000'000'000;
    ASSERT_GE(shift, 0);
    for (std::size_t i = 0; i < left.left.size() && std::size_t(shift) + i < whole.size(); ++i)
        whole[std::size_t(shift) + i] += left.left[i];
    // Every frame handed on is counted (the sine itself is 0 at a frame in
    // every 480).
    EXPECT_GE(take.framesLeftOut, soundFrames);
    EXPECT_LE(take.framesLeftOut, soundFrames + soundFrames / 400 + 48);
    EXPECT_GT(take.framesLeftOut, 48000 / 2);
    for (std::size_t at = 960; at + 4800 <= whole.size() - 960; at += 4800) {
        SCOPED_TRACE(double(at) / 48000.0);
        ASSERT_NEAR(amplitudeOf(whole, at, 4800, 1000.0), 0.4 * M_SQRT1_2, 0.03);
        ASSERT_NEAR(amplitudeOf(whole, at, 4800, 440.0), 0.4, 0.03);
    }
}

INSTANTIATE_TEST_SUITE_P(Delivered, TooLateMicrophone,
                         ::testing::Values(Delivery{"Late2500ms", 2500, 0}, Delivery{"InBurstsOf3s", 0, 3000}),
                         [](const ::testing::TestParamInfo<Delivery>& info) { return std::string(info.param.name); });

// Two loud sources add up past full scale (0.9 and 0.9 / sqrt(2), in
// phase): the sum is clamped to [-1, 1].
TEST(LiveAudioMix, ASumPastFullScaleIsClamped)
{
    LiveAudioMix mix(2);
    Mixed mixed;
    collect(mixed, mix.begin({0, 1}, kSystem));
    for (int k = 0; k < 50; ++k) {
        collect(mixed, mix.take(0, run(kSystem, k * 960, 960, 440.0, 0.9)));
        collect(mixed, mix.take(1, run(kMicrophone, k * 882, 882, 440.0, 0.9)));
    }
    ASSERT_GT(mixed.left.size(), std::size_t(48000 * 9 / 10));
    int atFullScale = 0;
    float largest = 0.0f;
    for (float value : mixed.left) {
        largest = std::max(largest, std::abs(value));
        atFullScale += std::abs(value) == 1.0f;
    }
    EXPECT_EQ(largest, 1.0f);
    EXPECT_GT(atFullScale, 48000 / 10); // the peaks of the sine: a fifth of each period and more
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
