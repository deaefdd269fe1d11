#include "platform/media/CaptureClock.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Runs measured before the deviation is trusted for a jump.
constexpr std::size_t kRunsBeforeJump = 8;

} // namespace

CaptureClock::CaptureClock(double sampleRate, int channels)
    : m_rate(sampleRate > 0 ? sampleRate : 48000.0)
    , m_channels(std::max(1, channels))
{
}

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
    const std::int64_t deviation = estimatedInputNs() - (run.ptsNs + framesToNs(run.frames));
    m_lastDeviationNs = deviation;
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
    } else {
        const double share = std::clamp(double(deviation) / (kSettleSeconds * 1e9), -kMaxCorrection, kMaxCorrection);
        m_pending += share * double(frames);
    }

    // The frames, with single frames doubled or left out, spread evenly.
    const std::int64_t kept = frames - skip;
    std::int64_t change = std::int64_t(m_pending); // toward zero
    change = std::clamp<std::int64_t>(change, -kept / 2, kept / 2);
    m_pending -= double(change);
    m_correctedFrames += change;
    const std::size_t frameValues = std::size_t(m_channels);
    run.samples.reserve(run.samples.size() + std::size_t(kept + std::max<std::int64_t>(change, 0)) * frameValues);
    const std::int64_t steps = std::llabs(change);
    std::int64_t nextStep = steps > 0 ? kept / (steps + 1) : kept;
    std::int64_t done = 0;
    for (std::int64_t i = 0; i < kept; ++i) {
        const bool atStep = done < steps && i == nextStep;
        if (atStep) {
            ++done;
            nextStep = kept * (done + 1) / (steps + 1);
        }
        if (atStep && change < 0)
            continue; // dropped
        const std::int64_t from = skip + i;
        for (int repeat = (atStep && change > 0) ? 2 : 1; repeat > 0; --repeat) {
            if (samples)
                run.samples.insert(run.samples.end(), samples + std::size_t(from) * frameValues,
                                   samples + std::size_t(from + 1) * frameValues);
            else
                run.samples.insert(run.samples.end(), frameValues, 0.0f);
            ++run.frames;
        }
    }
    m_framesOut += run.frames;
    return run;
}

} // namespace platform
