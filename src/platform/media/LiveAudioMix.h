#pragma once
// Several sound sources mixed into one track while they are recorded (the
// system sound and the microphone): each source's runs of samples are placed
// by their times (the monotonic capture clock every source stamps with),
// converted to the mix's format (the first source's rate and channels;
// libswresample, with its default channel mapping, as the microphone merge
// has it), added at gain 1 and clamped to [-1, 1]. What every source has
// covered comes out as contiguous runs stamped on the same clock; a source
// that falls further behind than kLongestWaitNs (it stalled, or is being
// opened again) is silence there, and what it delivers late for that span
// is left out.
//
// Before begin() the inputs that will take part are not known yet: buffers
// are kept until then.
//
// Threading: one thread at a time (the recorder's capture queue).

#include "platform/media/FfmpegTools.h"
#include "platform/media/SampleBuffer.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace platform {

class LiveAudioMix {
public:
    // How far a source may lag behind the one furthest ahead before the mix
    // goes on without it.
    static constexpr std::int64_t kLongestWaitNs = 200'000'000;

    explicit LiveAudioMix(int inputs);
    ~LiveAudioMix();
    LiveAudioMix(const LiveAudioMix&) = delete;
    LiveAudioMix& operator=(const LiveAudioMix&) = delete;

    // The inputs that take part (the sources that opened), the mix in the
    // format of `format` (the first of them). Buffers of the others are
    // dropped. Returns what was kept until now, mixed.
    std::vector<SampleBuffer> begin(const std::vector<int>& taking, const AudioStreamDescription& format);
    bool hasBegun() const { return m_begun; }
    // How many inputs are mixed (taking part); 0 before begin.
    int mixedInputs() const { return int(m_taking.size()); }

    // A buffer of input `index`; the mixed runs now complete, in order.
    std::vector<SampleBuffer> take(int index, const SampleBuffer& buffer);

private:
    struct Input;
    void place(Input& input, const SampleBuffer& buffer);
    std::vector<SampleBuffer> mixReady();
    std::int64_t frameAt(std::int64_t ns) const;

    std::vector<Input> m_inputs;
    std::vector<int> m_taking;
    bool m_begun = false;
    std::vector<std::pair<int, SampleBuffer>> m_kept; // before begin

    AudioStreamDescription m_format;
    bool m_anchored = false;
    std::int64_t m_originNs = 0;  // frame 0 of the mix
    std::int64_t m_nextFrame = 0; // the first frame not yet given out
};

} // namespace platform
