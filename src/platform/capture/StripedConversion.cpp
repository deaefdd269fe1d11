/*
 * Converts a BGRX picture to YUV planes in horizontal stripes, the calling thread taking stripe 0
 * and one long-lived helper thread each of the others. A call publishes its job under the mutex,
 * wakes the helpers, does its own share and returns once the pending count is zero. There is a
 * single job slot, so calls on one object must not overlap.
 */
#include "platform/capture/StripedConversion.h"

#include "platform/media/BgrxToYuv.h"
#include "platform/media/UnchangedBlocks.h"

#include <algorithm>
#include <pthread.h>

namespace platform {

namespace {

// A stripe of about this many pixels is worth a thread of its own.
constexpr long kPixelsPerStripe = 2'200'000;
constexpr int kMaxStripes = 4;

} // namespace

// Rounds up, then clamps: 1920x1080 (2,073,600 pixels) gives 1 stripe and no helpers, 3840x2160
// (8,294,400) gives 4 stripes and 3 helpers.
StripedConversion::StripedConversion(int width, int height)
    : m_stripes(std::clamp(int((long(width) * height + kPixelsPerStripe - 1) / kPixelsPerStripe), 1, kMaxStripes))
{
    for (int stripe = 1; stripe < m_stripes; ++stripe)
        m_helpers.emplace_back([this, stripe] {
            pthread_setname_np(pthread_self(), "screen.convert");
            helper(stripe);
        });
}

StripedConversion::~StripedConversion()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_helpers)
        thread.join();
}

void StripedConversion::convertStripe(const Job& job, int stripe) const
{
    VideoFrame& frame = *job.frame;
    // Stripes of whole block rows: the blocks compared are each a stripe's
    // own, and every chroma row comes from two rows of the stripe.
    const int blockRows = UnchangedBlocks::blocksDown(frame.height);
    // Multiplying before dividing makes each stripe end where the next begins: 135 block rows in 4
    // stripes split at 0, 33, 67, 101 and 135.
    const int firstRow = blockRows * stripe / m_stripes;
    const int endRow = blockRows * (stripe + 1) / m_stripes;
    for (int row = firstRow; row < endRow; ++row) {
        const int first = row * 16;
        const int end = std::min(frame.height, first + 16);
        BgrxToYuv::convert(job.bgrx + std::size_t(first) * job.stride, job.stride,
                           frame.plane(0) + std::size_t(first) * frame.stride, frame.stride,
                           frame.plane(1) + std::size_t(first / 2) * frame.chromaStride,
                           frame.plane(2) + std::size_t(first / 2) * frame.chromaStride, frame.chromaStride,
                           frame.width, end - first);
        // Compared at once, while both are in the cache.
        if (job.previous)
            UnchangedBlocks::compareRows(frame, *job.previous, row, row + 1);
    }
}

void StripedConversion::convert(const std::uint8_t* bgrx, int stride, VideoFrame& frame, const VideoFrame* previous)
{
    frame.unchangedBlocks.resize(UnchangedBlocks::blockCount(frame.width, frame.height));
    // An empty block list records that nothing was compared.
    if (!previous || previous == &frame || !UnchangedBlocks::comparable(frame, *previous)) {
        frame.unchangedBlocks.clear();
        previous = nullptr;
    }
    const Job job{bgrx, stride, &frame, previous};
    if (m_helpers.empty()) {
        convertStripe(job, 0);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_job = job;
        // Set together with the generation, so a helper that sees the new number also finds its
        // job and count.
        m_pending = int(m_helpers.size());
        ++m_generation;
    }
    m_wake.notify_all();
    convertStripe(job, 0);
    std::unique_lock lock(m_mutex);
    // The job holds bare pointers to the caller's pixels and frames, so returning earlier would
    // leave helpers using them.
    m_done.wait(lock, [this] { return m_pending == 0; });
}

void StripedConversion::helper(int stripe)
{
    std::uint64_t seen = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // Comparing generations ignores spurious wakes and still catches a job published
            // before this wait began.
            m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping)
                return;
            seen = m_generation;
            job = m_job;
        }
        convertStripe(job, stripe);
        bool last = false;
        {
            std::lock_guard lock(m_mutex);
            last = --m_pending == 0;
        }
        if (last)
            m_done.notify_one();
    }
}

} // namespace platform
