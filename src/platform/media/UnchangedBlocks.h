#pragma once
// Which 16x16 blocks of an I420 picture equal those of the picture before it:
// what lets the encoder skip the parts of a screen that stayed as they were.
// A block at the right or bottom edge counts only its pixels inside the
// picture (the encoder pads it from them).
//
// Threading: no state; rows of blocks may be compared on several threads at
// once, each writing its own rows of the result.

#include "platform/media/SampleBuffer.h"

#include <cstddef>
#include <cstdint>

namespace platform::UnchangedBlocks {

inline int blocksAcross(int width)
{
    return (width + 15) / 16;
}
inline int blocksDown(int height)
{
    return (height + 15) / 16;
}
// The entries of a picture's unchangedBlocks.
inline std::size_t blockCount(int width, int height)
{
    return std::size_t(blocksAcross(width)) * std::size_t(blocksDown(height));
}

// Whether `previous` can be compared with `current`: both I420 of one size
// and stride, `current`'s unchangedBlocks sized for its blocks.
bool comparable(const VideoFrame& current, const VideoFrame& previous);

// Compares the block rows [first, end) of `current` with `previous` and
// writes their entries of `current.unchangedBlocks` (1 unchanged, 0 changed).
// Both must be comparable.
void compareRows(VideoFrame& current, const VideoFrame& previous, int first, int end);

// True when every entry says unchanged.
bool allUnchanged(const VideoFrame& frame);

} // namespace platform::UnchangedBlocks
