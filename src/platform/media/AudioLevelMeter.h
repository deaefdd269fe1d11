#pragma once
// Per-channel average power of the samples that passed through since the last
// reading, in decibels (full scale = 0 dB), as a capture connection's audio
// channels report it. A channel that saw nothing, or only silence, reads
// `kSilenceDecibels`.
//
// Thread-safe: the capture thread feeds, the main thread reads.

#include <mutex>
#include <vector>

namespace platform {

class AudioLevelMeter {
public:
    static constexpr float kSilenceDecibels = -160.0f;

    // Interleaved float samples.
    void feed(const float* samples, int frameCount, int channels);
    // One value per channel seen so far, then starts a new measuring window.
    std::vector<float> takeAveragePowerLevels();
    // The same, and how many frames were fed since the last reading (none:
    // nothing came, which is not the same as silence).
    std::vector<float> takeAveragePowerLevels(long long* framesFed);
    void reset();

private:
    std::mutex m_mutex; // guards the two vectors
    std::vector<double> m_sumOfSquares;
    std::vector<long long> m_frames;
};

} // namespace platform
