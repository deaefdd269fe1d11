/*
 * Converts, adds and orders times held as a count over a timescale. Sums and differences first
 * pick one scale for both operands and rescale each to it, while ordering cross-multiplies and so
 * never rounds. Operations on existing times check validity before they use a timescale, because
 * the conversions divide by it. Sums and differences are built afresh, so they carry epoch 0
 * whatever the operands had.
 */
#include "platform/media/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace platform {

namespace {

constexpr std::int32_t kNanoScale = 1000000000;

// Rescales value from one timescale to another with rounding to nearest, in
// 128-bit arithmetic so intermediate products cannot overflow.
std::int64_t rescale(std::int64_t value, std::int32_t from, std::int32_t to)
{
    if (from == to)
        return value;
    // Half the divisor is added away from zero before the truncating division, so negatives mirror
    // positives: 1 at scale 3 becomes (2 + 1) / 3 = 1 at scale 2, and -1 becomes -1. `from` must
    // be positive.
    __int128 num = static_cast<__int128>(value) * to;
    __int128 half = from / 2;
    __int128 q = num >= 0 ? (num + half) / from : (num - half) / from;
    // A quotient outside the 64-bit range is held at the limit instead of wrapping in the cast.
    if (q > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (q < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(q);
}

std::int32_t commonScale(std::int32_t a, std::int32_t b)
{
    if (a == b)
        return a;
    // 90000 and 48000 give 720000. 44100 and 1000000000 give 441000000000, too large for a 32-bit
    // timescale, so nanoseconds are used and operands may be rounded.
    const std::int64_t l = std::lcm<std::int64_t>(a, b);
    if (l <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(l);
    return kNanoScale;
}

} // namespace

MediaTime MediaTime::make(std::int64_t value, std::int32_t timescale)
{
    MediaTime t;
    t.value = value;
    t.timescale = timescale;
    t.flags = timescale > 0 ? Valid : 0;
    return t;
}

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale)
{
    if (!std::isfinite(seconds) || timescale <= 0)
        return invalid();
    return make(static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale);
}

double MediaTime::seconds() const
{
    if (!isValid())
        return 0.0;
    return static_cast<double>(value) / timescale;
}

MediaTime MediaTime::convertScale(std::int32_t newTimescale) const
{
    if (!isValid() || newTimescale <= 0)
        return invalid();
    // Copying keeps the flags and the epoch.
    MediaTime t = *this;
    t.value = rescale(value, timescale, newTimescale);
    t.timescale = newTimescale;
    return t;
}

MediaTime operator+(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const std::int32_t scale = commonScale(a.timescale, b.timescale);
    return MediaTime::make(rescale(a.value, a.timescale, scale) + rescale(b.value, b.timescale, scale), scale);
}

MediaTime operator-(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const std::int32_t scale = commonScale(a.timescale, b.timescale);
    return MediaTime::make(rescale(a.value, a.timescale, scale) - rescale(b.value, b.timescale, scale), scale);
}

int compare(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    // Both timescales are positive here, so cross-multiplying keeps the order: 1/2 against
    // 500/1000 compares 1000 with 1000.
    const __int128 left = static_cast<__int128>(a.value) * b.timescale;
    const __int128 right = static_cast<__int128>(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace platform
