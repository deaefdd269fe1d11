#pragma once
// Which H.264 level a stream declares: the lowest one whose limits (x264's
// table of the standard's levels) allow its frame size, its macroblock rate
// and its decoder buffer and bit rate. A player or device that checks the
// level against what it can decode then takes every file it can play, and
// none whose size or rate it cannot.
//
// The bit-rate and buffer limits are those of the Baseline and Main
// profiles, which every profile allows (High allows a quarter more): the
// level holds for whatever profile the encoder writes.
//
// Threading: pure functions.

#include <cstdint>

namespace platform::H264Levels {

struct Stream {
    int width = 0;  // pixels
    int height = 0; // pixels
    double frameRate = 0.0;     // frames a second
    std::int64_t maxBitRate = 0; // bit/s the decoder's buffer is filled at
    std::int64_t bufferBits = 0; // the decoder's buffer
};

// level_idc of the lowest level that allows the stream (10 for 1, 31 for
// 3.1, 52 for 5.2); 0 when none does (larger than any level allows).
int lowestAllowing(const Stream& stream);

} // namespace platform::H264Levels
