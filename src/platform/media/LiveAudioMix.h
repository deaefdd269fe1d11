#pragma once
// Several sound sources mixed into one track while they are recorded (the
// system sound and the microphone): each source's runs of samples are placed
// by their times (the monotonic capture clock every source stamps with),
// converted to the mix's format (the first source's rate and channels;
// libswresample, with its default channel mapping, as the microphone merge
// has it), added at gain 1 and clamped to [-1, 1]. What every source has
// covered comes out as contiguous runs stamped on the same clock, so a
// source that delivers late or in bursts holds the mix back until it has
// delivered (the mix runs behind the sources by that much). One that falls
// further behind than kLongestWaitNs (it stalled, is being opened again, or
// delivers later than that) is silence there, and what it delivers later
// for that span is left out of the mix: counted, and for an input that asks
// for it (keepLeftOut) handed on as a track of its own, so that the sound
// is merged in afterwards rather than lost.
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
    // goes on without it: sources that deliver seconds late (Bluetooth,
    // echo cancelling, a network, a machine busy encoding) are mixed whole.
    static constexpr std::int64_t kLongestWaitNs = 2'000'000'000;

    // `longestWaitNs`: how far behind a source may fall before the mix goes
    // on without it.
    explicit LiveAudioMix(int inputs, std::int64_t longestWaitNs = kLongestWaitNs);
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
    // Everything held: what the sources delivered up to the one furthest
    // ahead, mixed now (the end of a recording).
    std::vector<SampleBuffer> flush();

    // From now on input `index` has what the mix leaves out of it handed
    // on: each of its buffers again, in the mix's format and at its place in
    // the mix, holding only the frames the mix had already given out without
    // it (silence elsewhere). Mixed with the mix, the two hold all of its
    // sound. Taken with takeLeftOut after each take.
    void keepLeftOut(int index);
    // The runs of left-out sound since the last call, in order.
    std::vector<SampleBuffer> takeLeftOut();
    // Frames (of the mix's rate) of input `index` that came too late to be
    // mixed in.
    std::int64_t framesLeftOut(int index) const;
    double sampleRate() const { return m_format.sampleRate; }

private:
    struct Input;
    void place(Input& input, const SampleBuffer& buffer);
    // Mixes what every source has covered (or all that is held).
    std::vector<SampleBuffer> mixReady(bool everything);
    std::int64_t frameAt(std::int64_t ns) const;

    std::vector<Input> m_inputs;
    std::vector<int> m_taking;
    bool m_begun = false;
    std::vector<std::pair<int, SampleBuffer>> m_kept; // before begin

    const std::int64_t m_longestWaitNs;
    AudioStreamDescription m_format;
    bool m_anchored = false;
    std::int64_t m_originNs = 0;  // frame 0 of the mix
    std::int64_t m_nextFrame = 0; // the first frame not yet given out
    std::vector<SampleBuffer> m_leftOut; // not yet taken
};

} // namespace platform
