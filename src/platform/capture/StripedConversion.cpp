#include "platform/capture/StripedConversion.h"

#include <libyuv/convert.h>

#include <algorithm>
#include <pthread.h>

namespace platform {

namespace {

// A stripe of about this many pixels is worth a thread of its own.
constexpr long kPixelsPerStripe = 2'200'000;
constexpr int kMaxStripes = 4;

} // namespace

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
    // Stripes of an even number of rows: each chroma row comes from two.
    const int pairs = frame.height / 2;
    const int first = pairs * stripe / m_stripes * 2;
    const int end = pairs * (stripe + 1) / m_stripes * 2;
    if (end <= first)
        return;
    // libyuv's "ARGB" is B, G, R, A in memory: our BGRX.
    libyuv::ARGBToI420(job.bgrx + std::size_t(first) * job.stride, job.stride,
                       frame.plane(0) + std::size_t(first) * frame.stride, frame.stride,
                       frame.plane(1) + std::size_t(first / 2) * frame.chromaStride, frame.chromaStride,
                       frame.plane(2) + std::size_t(first / 2) * frame.chromaStride, frame.chromaStride, frame.width,
                       end - first);
}

void StripedConversion::convert(const std::uint8_t* bgrx, int stride, VideoFrame& frame)
{
    const Job job{bgrx, stride, &frame};
    if (m_helpers.empty()) {
        convertStripe(job, 0);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_job = job;
        m_pending = int(m_helpers.size());
        ++m_generation;
    }
    m_wake.notify_all();
    convertStripe(job, 0);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
}

void StripedConversion::helper(int stripe)
{
    std::uint64_t seen = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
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
