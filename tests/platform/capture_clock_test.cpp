// The capture clock against simulated sound servers: clocks that drift from
// the monotonic one, noisy timing reports, lost samples, holes and a server
// that went away for a while.
#include "platform/media/CaptureClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

using platform::CaptureClock;

namespace {

constexpr double kRate = 48000.0;
constexpr int kChannels = 2;
constexpr std::int64_t kRunFrames = 960; // 20 ms, as the capture source reads
constexpr std::int64_t kStartNs = 5'000'000'000'000;

// A server whose clock runs `drift` fast against the monotonic clock and whose
// timing reports are off by up to `noiseMs` (now and then far more).
class SimulatedServer {
public:
    SimulatedServer(double drift, double noiseMs)
        : m_drift(drift)
        , m_noiseNs(noiseMs * 1e6)
    {
    }
    // The true capture instant of an input frame.
    std::int64_t trueNs(std::int64_t frame) const
    {
        return kStartNs + m_skippedNs + std::int64_t(double(frame) * 1e9 / (kRate * (1.0 + m_drift)));
    }
    std::int64_t measuredNs(std::int64_t frame)
    {
        std::int64_t noise = std::int64_t(m_uniform(m_random) * m_noiseNs);
        if (m_spike(m_random) < 0.01)
            noise += 30'000'000; // a late report
        return trueNs(frame) + noise;
    }
    // The server loses `ns` of samples: later frames were captured that much later.
    void lose(std::int64_t ns) { m_skippedNs += ns; }

private:
    const double m_drift;
    const double m_noiseNs;
    std::int64_t m_skippedNs = 0;
    std::mt19937 m_random{7};
    std::uniform_real_distribution<double> m_uniform{-1.0, 1.0};
    std::uniform_real_distribution<double> m_spike{0.0, 1.0};
};

struct Feed {
    std::int64_t worstLateErrorNs = 0; // after the settling time
    std::int64_t deliveredFrames = 0;
    int stepsAfterSettling = 0; // runs with frames put in or left out at once
};

// Feeds `seconds` of runs; returns the worst error of the delivered times
// (of runs without a jump) after `settleSeconds`.
Feed feed(CaptureClock& clock, SimulatedServer& server, std::int64_t& frame, double seconds, double settleSeconds,
          std::int64_t firstNs)
{
    Feed result;
    const std::vector<float> samples(std::size_t(kRunFrames) * kChannels, 0.25f);
    const std::int64_t runs = std::int64_t(seconds * kRate / double(kRunFrames));
    for (std::int64_t i = 0; i < runs; ++i) {
        const CaptureClock::Run run = clock.take(samples.data(), kRunFrames, server.measuredNs(frame));
        EXPECT_EQ(run.samples.size(), std::size_t(run.frames) * kChannels);
        result.deliveredFrames += run.frames;
        const bool plain = std::llabs(run.frames - kRunFrames) < kRunFrames / 2;
        const bool settled = server.trueNs(frame) - firstNs > std::int64_t(settleSeconds * 1e9);
        if (plain && settled)
            result.worstLateErrorNs = std::max<std::int64_t>(result.worstLateErrorNs, std::llabs(run.ptsNs - server.trueNs(frame)));
        if (settled && run.stepFrames != 0)
            ++result.stepsAfterSettling;
        frame += kRunFrames;
    }
    return result;
}

} // namespace

// A clock 333 ppm fast (20 ms a minute) or 1000 ppm slow, with reports off
// by up to 3 ms and one in a hundred 30 ms late: after an hour the sound is
// still within a few milliseconds of its capture, and the corrections are
// just what the drift asks for.
TEST(CaptureClock, StaysOnTheMonotonicClockForAnHourAgainstDriftingServers)
{
    for (double drift : {333e-6, -1000e-6}) {
        SCOPED_TRACE(drift);
        CaptureClock clock(kRate, kChannels);
        SimulatedServer server(drift, 3.0);
        std::int64_t frame = 0;
        const Feed fed = feed(clock, server, frame, 3600.0, 20.0, kStartNs);
        EXPECT_LT(fed.worstLateErrorNs, std::abs(drift) * CaptureClock::kSettleSeconds * 1e9 + 1'500'000);
        // The frames delivered span the monotonic time that passed.
        const double deliveredSeconds = double(fed.deliveredFrames) / kRate;
        const double passedSeconds = double(server.trueNs(frame) - kStartNs) / 1e9;
        EXPECT_NEAR(deliveredSeconds, passedSeconds, std::abs(drift) * CaptureClock::kSettleSeconds + 0.002);
        EXPECT_LE(std::llabs(clock.correctedFrames()), std::int64_t(std::abs(drift) * 3600.0 * kRate * 1.01 + kRate / 100));
    }
}

// A microphone whose own clock runs a per cent or two fast (or slow), as
// cheap ones do: resampled to the rate it really has, it stays within a few
// milliseconds of the monotonic clock for an hour, without a single step
// (each would be heard).
TEST(CaptureClock, AFastOrSlowMicrophoneIsResampledToItsOwnRateForAnHour)
{
    for (double drift : {0.017, 0.01, -0.012}) {
        SCOPED_TRACE(drift);
        CaptureClock clock(kRate, kChannels);
        SimulatedServer server(drift, 3.0);
        std::int64_t frame = 0;
        const Feed fed = feed(clock, server, frame, 3600.0, 10.0, kStartNs);
        std::printf("drift %+.1f %%: worst %.1f ms after 10 s, rate measured %.5f\n", drift * 100,
                    double(fed.worstLateErrorNs) / 1e6, clock.measuredRateRatio());
        EXPECT_LT(fed.worstLateErrorNs, 20'000'000);
        EXPECT_EQ(fed.stepsAfterSettling, 0);
        EXPECT_NEAR(clock.measuredRateRatio(), 1.0 + drift, 1e-4);
        const double deliveredSeconds = double(fed.deliveredFrames) / kRate;
        const double passedSeconds = double(server.trueNs(frame) - kStartNs) / 1e9;
        EXPECT_NEAR(deliveredSeconds, passedSeconds, 0.02);
    }
}

// Samples the server lost (an overrun, a sink suspended for a moment) are
// made up with silence within about a second, however few; a single late
// report moves nothing.
TEST(CaptureClock, LostSamplesAreFilledAndLateReportsIgnored)
{
    for (std::int64_t lostNs : {200'000'000LL, 30'000'000LL, 12'000'000LL}) {
        SCOPED_TRACE(lostNs);
        CaptureClock clock(kRate, kChannels);
        SimulatedServer server(0.0, 1.0);
        std::int64_t frame = 0;
        feed(clock, server, frame, 10.0, 0.0, kStartNs);
        // Only the first report's own error was taken out.
        EXPECT_LE(std::llabs(clock.correctedFrames()), 96);
        server.lose(lostNs);
        const std::int64_t lossNs = server.trueNs(frame);
        feed(clock, server, frame, 1.0, 0.0, kStartNs);
        const Feed after = feed(clock, server, frame, 10.0, 0.0, lossNs);
        EXPECT_LT(after.worstLateErrorNs, 2'000'000);
        EXPECT_NEAR(double(clock.nextPtsNs() - server.trueNs(frame)), 0.0, 2e6);
    }
}

// Holes (no data) come out as silence of their length; a stream that starts
// over after the server was away continues the times, the gap silent. (The
// resampler holds the sound back by a few frames, a third of a millisecond,
// and smooths each step over a few dozen.)
TEST(CaptureClock, HolesAndRestartsKeepTheTimesContinuous)
{
    constexpr std::size_t kResamplerDelay = 34; // its filter: under a millisecond
    CaptureClock clock(kRate, 1);
    std::vector<float> ones(100, 1.0f);
    const CaptureClock::Run first = clock.take(ones.data(), 100, kStartNs);
    EXPECT_EQ(first.ptsNs, kStartNs);
    EXPECT_EQ(first.frames, 100);
    const CaptureClock::Run hole = clock.take(nullptr, 48, kStartNs + 2'083'333);
    EXPECT_EQ(hole.ptsNs, clock.nextPtsNs() - 1'000'000);
    EXPECT_EQ(hole.frames, 48);
    ASSERT_EQ(hole.samples.size(), 48u);
    EXPECT_EQ(std::vector<float>(hole.samples.begin() + kResamplerDelay, hole.samples.end()),
              std::vector<float>(48 - kResamplerDelay, 0.0f));

    // Away for 3 s: the next stream's first run comes after 3 s of silence.
    const std::int64_t resumeNs = clock.nextPtsNs() + 3'000'000'000;
    clock.restart(60'000'000'000);
    const CaptureClock::Run resumed = clock.take(ones.data(), 100, resumeNs);
    EXPECT_EQ(resumed.frames, 3 * 48000 + 100);
    EXPECT_EQ(resumed.samples[0], 0.0f);
    EXPECT_NEAR(resumed.samples.back(), 1.0f, 0.02);
    EXPECT_NEAR(double(clock.nextPtsNs() - (resumeNs + 2'083'333)), 0.0, 30000);

    // Away longer than the silence allowed: the times jump over the rest.
    const std::int64_t laterNs = clock.nextPtsNs() + 10'000'000'000;
    clock.restart(1'000'000'000);
    const CaptureClock::Run late = clock.take(ones.data(), 100, laterNs);
    EXPECT_EQ(late.frames, 48000 + 100);
    EXPECT_NEAR(double(late.ptsNs + 1'000'000'000 - laterNs), 0.0, 30000);
}
