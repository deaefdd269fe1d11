#include "platform/media/H264Levels.h"

#include <cmath>
#include <cstdint>
#include <x264.h>

namespace platform::H264Levels {

namespace {

// x264's idc for level 1b, which only Baseline and Main can declare.
constexpr int kLevel1b = 9;

} // namespace

int lowestAllowing(const Stream& stream)
{
    const std::int64_t across = (std::int64_t(stream.width) + 15) / 16;
    const std::int64_t down = (std::int64_t(stream.height) + 15) / 16;
    const std::int64_t frameBlocks = across * down;
    const double blocksPerSecond = double(frameBlocks) * stream.frameRate;
    // x264's table is in the standard's order: the first that fits is the
    // lowest.
    for (const x264_level_t* level = x264_levels; level->level_idc; ++level) {
        if (level->level_idc == kLevel1b)
            continue;
        // Neither side of a frame may exceed sqrt(8 x the frame limit).
        const std::int64_t side = std::int64_t(level->frame_size) * 8;
        if (frameBlocks > level->frame_size || across * across > side || down * down > side)
            continue;
        // One reference picture: the buffer of decoded pictures holds one.
        if (frameBlocks > level->dpb || blocksPerSecond > double(level->mbps))
            continue;
        if (stream.maxBitRate > std::int64_t(level->bitrate) * 1000 || stream.bufferBits > std::int64_t(level->cpb) * 1000)
            continue;
        return level->level_idc;
    }
    return 0;
}

} // namespace platform::H264Levels
