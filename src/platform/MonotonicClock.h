#pragma once
// The clock every capture source stamps its buffers with and the recorders
// take their instants on: CLOCK_MONOTONIC, in nanoseconds.
//
// Thread-safe.

#include <cstdint>
#include <ctime>

namespace platform {

inline std::int64_t monotonicNowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace platform
