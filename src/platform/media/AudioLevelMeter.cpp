/*
 * Adds up squared samples and frame counts per channel as sound is fed, and turns them into
 * decibels when a reading is taken. A reading clears the sums but keeps the channels, while
 * reset() forgets those too. One mutex covers both vectors, so sums and counts always belong to
 * the same window.
 */
#include "platform/media/AudioLevelMeter.h"

#include <algorithm>
#include <cmath>

namespace platform {

void AudioLevelMeter::feed(const float* samples, int frameCount, int channels)
{
    if (!samples || frameCount <= 0 || channels <= 0)
        return;
    std::lock_guard lock(m_mutex);
    // Channels are only ever added here; a later buffer with fewer leaves the others without
    // frames, and they read as silence.
    if (static_cast<int>(m_sumOfSquares.size()) < channels) {
        m_sumOfSquares.resize(channels, 0.0);
        m_frames.resize(channels, 0);
    }
    for (int c = 0; c < channels; ++c) {
        double sum = 0.0;
        for (int i = 0; i < frameCount; ++i) {
            const double v = samples[static_cast<long>(i) * channels + c];
            sum += v * v;
        }
        m_sumOfSquares[c] += sum;
        m_frames[c] += frameCount;
    }
}

std::vector<float> AudioLevelMeter::takeAveragePowerLevels()
{
    long long framesFed = 0;
    return takeAveragePowerLevels(&framesFed);
}

std::vector<float> AudioLevelMeter::takeAveragePowerLevels(long long* framesFed)
{
    std::lock_guard lock(m_mutex);
    *framesFed = m_frames.empty() ? 0 : *std::max_element(m_frames.begin(), m_frames.end());
    std::vector<float> levels(m_sumOfSquares.size(), kSilenceDecibels);
    for (std::size_t c = 0; c < m_sumOfSquares.size(); ++c) {
        if (m_frames[c] > 0 && m_sumOfSquares[c] > 0.0) {
            // The factor is 10 and not 20 because the mean is of squares: a constant 0.5 gives
            // 0.25, about -6 dB. Zero is kept out above, as its logarithm is minus infinity.
            const double meanSquare = m_sumOfSquares[c] / static_cast<double>(m_frames[c]);
            levels[c] = std::max(kSilenceDecibels, static_cast<float>(10.0 * std::log10(meanSquare)));
        }
        m_sumOfSquares[c] = 0.0;
        m_frames[c] = 0;
    }
    return levels;
}

void AudioLevelMeter::reset()
{
    std::lock_guard lock(m_mutex);
    m_sumOfSquares.clear();
    m_frames.clear();
}

} // namespace platform
