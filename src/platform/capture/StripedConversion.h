#pragma once
// BGRX to YUV 4:2:0 in horizontal stripes (whole rows of 16x16 blocks), one
// on the calling thread and the others on helper threads of its own, so that
// a large picture (3840x2160: 4 ms on one core) is converted within a
// fraction of a frame period and the grab keeps its deadlines.
//
// Threading: convert() from one thread at a time; the helpers only work
// while it runs.

#include "platform/media/SampleBuffer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class StripedConversion {
public:
    // Enough stripes for a picture of `width` x `height` (one, without
    // helpers, up to about 2 million pixels).
    StripedConversion(int width, int height);
    ~StripedConversion();
    StripedConversion(const StripedConversion&) = delete;
    StripedConversion& operator=(const StripedConversion&) = delete;

    int stripes() const { return m_stripes; }
    // `bgrx` of `frame`'s size, `stride` bytes a row, into `frame` (I420).
    // With a `previous` frame of the same size, each stripe also compares
    // what it converted with it, block by block, into the frame's
    // unchangedBlocks (while the rows are still in the cache); without one
    // those are left empty.
    void convert(const std::uint8_t* bgrx, int stride, VideoFrame& frame, const VideoFrame* previous = nullptr);

private:
    struct Job {
        const std::uint8_t* bgrx = nullptr;
        int stride = 0;
        VideoFrame* frame = nullptr;
        const VideoFrame* previous = nullptr; // compared with, when set
    };
    void convertStripe(const Job& job, int stripe) const;
    void helper(int stripe);

    const int m_stripes;
    std::vector<std::thread> m_helpers;
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_wake;
    std::condition_variable m_done;
    Job m_job;
    std::uint64_t m_generation = 0; // one a convert()
    int m_pending = 0;              // helpers still at their stripe
    bool m_stopping = false;
};

} // namespace platform
