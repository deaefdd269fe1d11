#include "platform/media/CaptureClock.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Runs measured before the deviation is trusted for a jump.
constexpr std::size_t kRunsBeforeJump = 8;
// Silence that fills the resampler's filter before the first run: more than
// it holds back.
constexpr int kPrimingFrames = 64;

} // namespace

CaptureClock::CaptureClock(double sampleRate, int channels)
    : m_rate(sampleRate > 0 ? sampleRate : 48000.0)
    , m_channels(std::max(1, channels))
{
    // Resampling from the start, rate for rate until a correction is asked
    // for: switching it on later would break the sound where it begins.
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, m_channels);
    SwrContext* made = nullptr;
    const int rate = int(std::lround(m_rate));
    if (swr_alloc_set_opts2(&made, &layout, AV_SAMPLE_FMT_FLT, rate, &layout, AV_SAMPLE_FMT_FLT, rate, 0, nullptr) >= 0
        && made) {
        av_opt_set_int(made, "flags", SWR_FLAG_RESAMPLE, 0);
        if (swr_init(made) >= 0)
            m_resampler.reset(made);
        else
            swr_free(&made);
    }
    av_channel_layout_uninit(&layout);
    if (m_resampler) {
        // Its filter filled with silence first: from then on as many frames
        // come out as go in (the sound 17 frames later, a third of a
        // millisecond), so every run keeps its length.
        std::vector<float> silence(std::size_t(kPrimingFrames) * std::size_t(m_channels), 0.0f);
        std::vector<float> out(silence.size());
        const auto* in = reinterpret_cast<const std::uint8_t*>(silence.data());
        auto* to = reinterpret_cast<std::uint8_t*>(out.data());
        swr_convert(m_resampler.get(), &to, kPrimingFrames, &in, kPrimingFrames);
    }
}

CaptureClock::~CaptureClock() = default;

std::int64_t CaptureClock::framesToNs(std::int64_t frames) const
{
    return std::int64_t(std::llround(double(frames) * 1e9 / m_rate));
}

std::int64_t CaptureClock::nsToFrames(std::int64_t ns) const
{
    return std::int64_t(std::llround(double(ns) * m_rate / 1e9));
}

std::int64_t CaptureClock::nextPtsNs() const
{
    return m_anchored ? m_anchorNs + framesToNs(m_framesOut) : 0;
}

std::int64_t CaptureClock::estimatedInputNs() const
{
    std::vector<std::int64_t> offsets;
    offsets.reserve(m_window.size());
    for (const Sample& sample : m_window)
        offsets.push_back(sample.offsetNs);
    const auto middle = offsets.begin() + std::ptrdiff_t(offsets.size() / 2);
    std::nth_element(offsets.begin(), middle, offsets.end());
    return *middle + framesToNs(m_framesIn);
}

void CaptureClock::appendSilence(Run& run, std::int64_t frames) const
{
    if (frames <= 0)
        return;
    run.samples.insert(run.samples.end(), std::size_t(frames) * std::size_t(m_channels), 0.0f);
    run.frames += frames;
}

void CaptureClock::restart(std::int64_t maxGapNs)
{
    m_restarted = m_anchored;
    m_maxGapNs = maxGapNs;
}

void CaptureClock::measureRate()
{
    if (m_history.size() < 2 || m_history.back().seconds - m_history.front().seconds < kFirstRateSeconds)
        return;
    // Least squares with one line per segment (a step between segments moves
    // the line, not its slope): the offsets' common slope against the
    // nominal time.
    double tt = 0.0, to = 0.0;
    for (std::size_t begin = 0; begin < m_history.size();) {
        std::size_t end = begin;
        double meanT = 0.0, meanO = 0.0;
        while (end < m_history.size() && m_history[end].segment == m_history[begin].segment) {
            meanT += m_history[end].seconds;
            meanO += m_history[end].offsetNs;
            ++end;
        }
        meanT /= double(end - begin);
        meanO /= double(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            tt += (m_history[i].seconds - meanT) * (m_history[i].seconds - meanT);
            to += (m_history[i].seconds - meanT) * (m_history[i].offsetNs - meanO);
        }
        begin = end;
    }
    // Too little within the segments to tell a slope by.
    if (tt < kFirstRateSeconds * kFirstRateSeconds / 12.0)
        return;
    m_slope = std::clamp(to / tt / 1e9, -kMaxRateDeviation, kMaxRateDeviation);
}

void CaptureClock::resampleInto(Run& run, const float* samples, std::int64_t frames, std::int64_t change)
{
    const std::size_t frameValues = std::size_t(m_channels);
    if (!samples) {
        m_zeros.assign(std::size_t(frames) * frameValues, 0.0f);
        samples = m_zeros.data();
    }
    if (!m_resampler) {
        // No resampler: single frames doubled or left out, spread evenly.
        const std::int64_t steps = std::llabs(change);
        std::int64_t nextStep = steps > 0 ? frames / (steps + 1) : frames;
        std::int64_t done = 0;
        for (std::int64_t i = 0; i < frames; ++i) {
            const bool atStep = done < steps && i == nextStep;
            if (atStep) {
                ++done;
                nextStep = frames * (done + 1) / (steps + 1);
            }
            if (atStep && change < 0)
                continue;
            for (int repeat = (atStep && change > 0) ? 2 : 1; repeat > 0; --repeat) {
                run.samples.insert(run.samples.end(), samples + std::size_t(i) * frameValues,
                                   samples + std::size_t(i + 1) * frameValues);
                ++run.frames;
            }
        }
        return;
    }
    if (change != 0)
        swr_set_compensation(m_resampler.get(), int(change), int(frames + change));
    const int room = swr_get_out_samples(m_resampler.get(), int(frames)) + int(std::llabs(change)) + 32;
    const std::size_t at = run.samples.size();
    run.samples.resize(at + std::size_t(room) * frameValues);
    auto* out = reinterpret_cast<std::uint8_t*>(run.samples.data() + at);
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
    const int made = swr_convert(m_resampler.get(), &out, room, &in, int(frames));
    run.samples.resize(at + std::size_t(std::max(0, made)) * frameValues);
    run.frames += std::max(0, made);
}

CaptureClock::Run CaptureClock::take(const float* samples, std::int64_t frames, std::int64_t measuredNs)
{
    Run run;
    if (frames <= 0)
        return run;
    std::int64_t skip = 0; // leading input frames not delivered
    if (!m_anchored) {
        m_anchored = true;
        m_anchorNs = measuredNs;
        m_framesOut = 0;
    } else if (m_restarted) {
        // A new stream: its own count starts here; the time in between is
        // silence, or, where the new samples overlap the old, they go.
        m_restarted = false;
        m_framesIn = 0;
        m_window.clear();
        ++m_segment; // the new stream's offsets begin afresh; its rate is the old one's
        m_nextRatePointFrame = 0;
        m_pending = 0.0;
        const std::int64_t gap = measuredNs - nextPtsNs();
        if (gap > m_maxGapNs)
            m_anchorNs += gap - m_maxGapNs;
        if (gap > 0)
            appendSilence(run, nsToFrames(std::min(gap, m_maxGapNs)));
        else
            skip = std::min(frames, nsToFrames(-gap));
    }
    run.ptsNs = nextPtsNs();

    // One measurement per 10 ms of input at most: sources that deliver in
    // tiny runs would otherwise fill the window with thousands.
    if (m_window.empty() || m_framesIn - m_window.back().inputFrame >= nsToFrames(10'000'000))
        m_window.push_back({m_framesIn, measuredNs - framesToNs(m_framesIn)});
    const std::int64_t windowFrames = nsToFrames(std::int64_t(kWindowSeconds * 1e9));
    while (m_window.size() > 3 && m_window.front().inputFrame < m_framesIn - windowFrames)
        m_window.pop_front();

    // Positive: the frames would be delivered earlier than they were captured.
    const std::int64_t estimatedNs = estimatedInputNs();
    const std::int64_t deviation = estimatedNs - (run.ptsNs + framesToNs(run.frames));
    m_lastDeviationNs = deviation;

    // Ten times a second, where the input stands against the monotonic clock.
    if (m_framesIn >= m_nextRatePointFrame && m_window.size() >= 3) {
        m_history.push_back({double(m_framesIn) / m_rate, double(estimatedNs - framesToNs(m_framesIn)), m_segment});
        while (m_history.size() > 2 && m_history.back().seconds - m_history.front().seconds > kRateSeconds)
            m_history.pop_front();
        m_nextRatePointFrame = m_framesIn + nsToFrames(100'000'000);
        measureRate();
    }
    m_framesIn += frames;

    if (std::llabs(deviation) > kJumpNs && m_window.size() >= kRunsBeforeJump) {
        if (deviation > 0) {
            run.stepFrames = nsToFrames(deviation);
            appendSilence(run, run.stepFrames);
        } else {
            const std::int64_t left = std::min(frames, nsToFrames(-deviation));
            run.stepFrames = -left;
            skip = std::max(skip, left);
        }
        m_pending = 0.0;
        // Perhaps samples the server lost: the measured instants may have
        // stepped, which is no part of the source's rate.
        ++m_segment;
    } else {
        // The source's own rate, and a little more to take out what is left.
        const double share = std::clamp(double(deviation) / (kSettleSeconds * 1e9), -kMaxCorrection, kMaxCorrection);
        m_pending += (m_slope + share) * double(frames);
    }

    const std::int64_t kept = frames - skip;
    std::int64_t change = std::int64_t(m_pending); // toward zero
    change = std::clamp<std::int64_t>(change, -kept / 4, kept / 4);
    m_pending -= double(change);
    m_correctedFrames += change;
    if (kept > 0)
        resampleInto(run, samples ? samples + std::size_t(skip) * std::size_t(m_channels) : nullptr, kept, change);
    m_framesOut += run.frames;
    return run;
}

} // namespace platform
