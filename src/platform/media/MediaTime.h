#pragma once
// A rational media time: value / timescale seconds, with a validity flag, as
// the capture and writing code measures presentation times and durations.
// Arithmetic is exact: two times of different timescales are brought to a
// common one first (their least common multiple, else nanoseconds when that
// would overflow). An invalid operand gives an invalid result.
//
// Thread-safe: a plain value.

#include <cstdint>

namespace platform {

struct MediaTime {
    static constexpr std::uint32_t Valid = 1;

    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::uint32_t flags = 0; // bit 0: valid
    std::int64_t epoch = 0;

    // A valid time (timescale must be positive).
    static MediaTime make(std::int64_t value, std::int32_t timescale);
    // Valid zero: 0/1.
    static MediaTime zero() { return make(0, 1); }
    // Value 0, timescale 0, not valid: "no time yet".
    static MediaTime invalid() { return {}; }
    static MediaTime fromSeconds(double seconds, std::int32_t timescale);
    static MediaTime fromNanoseconds(std::int64_t ns) { return make(ns, 1000000000); }

    bool isValid() const { return (flags & Valid) != 0 && timescale > 0; }
    // Seconds as a double; 0 for an invalid time.
    double seconds() const;
    // This time in another timescale, rounded to nearest; invalid stays invalid.
    MediaTime convertScale(std::int32_t newTimescale) const;
    std::int64_t nanoseconds() const { return convertScale(1000000000).value; }
};

MediaTime operator+(const MediaTime& a, const MediaTime& b);
MediaTime operator-(const MediaTime& a, const MediaTime& b);
// Compares the represented instants; invalid times compare equal to each other
// and below every valid time.
int compare(const MediaTime& a, const MediaTime& b);
inline bool operator==(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }
inline bool operator<(const MediaTime& a, const MediaTime& b) { return compare(a, b) < 0; }
inline bool operator>(const MediaTime& a, const MediaTime& b) { return compare(a, b) > 0; }
inline bool operator<=(const MediaTime& a, const MediaTime& b) { return compare(a, b) <= 0; }
inline bool operator>=(const MediaTime& a, const MediaTime& b) { return compare(a, b) >= 0; }

} // namespace platform
