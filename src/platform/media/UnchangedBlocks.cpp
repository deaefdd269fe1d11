/*
 * Finds the 16x16 blocks whose pixels are the same in two frames. For each row of blocks,
 * accumulateRow XORs the frames' lines and ORs the result into one 64-bit word a block, first for
 * luma, then for both chroma planes; a word still zero at the end means unchanged. compareRows
 * checks neither formats nor buffer sizes itself, so comparable must have returned true for the
 * pair first.
 */
#include "platform/media/UnchangedBlocks.h"

#include <algorithm>
#include <cstring>

namespace platform::UnchangedBlocks {

namespace {

// ORs into `differences[b]` the bits that differ between the two rows within
// block b, `blockBytes` (16 luma, 8 chroma) a block, `bytes` in the row.
void accumulateRow(const std::uint8_t* a, const std::uint8_t* b, int bytes, int blockBytes,
                   std::uint64_t* differences)
{
    const int whole = bytes / blockBytes;
    if (blockBytes == 16) {
        for (int block = 0; block < whole; ++block) {
            // Loaded with memcpy because a row's address need not be a multiple of 8.
            std::uint64_t a0, a1, b0, b1;
            std::memcpy(&a0, a + block * 16, 8);
            std::memcpy(&a1, a + block * 16 + 8, 8);
            std::memcpy(&b0, b + block * 16, 8);
            std::memcpy(&b1, b + block * 16 + 8, 8);
            differences[block] |= (a0 ^ b0) | (a1 ^ b1);
        }
    } else {
        for (int block = 0; block < whole; ++block) {
            std::uint64_t a0, b0;
            std::memcpy(&a0, a + block * 8, 8);
            std::memcpy(&b0, b + block * 8, 8);
            differences[block] |= a0 ^ b0;
        }
    }
    const int rest = bytes - whole * blockBytes;
    // The block cut off by the right edge: at width 1366, 85 whole blocks leave 6 luma bytes, and
    // the 683 chroma bytes leave 3, both counted in entry 85. A full-word load here would also
    // take in bytes beyond the picture's width.
    if (rest > 0 && std::memcmp(a + whole * blockBytes, b + whole * blockBytes, std::size_t(rest)) != 0)
        differences[whole] |= 1;
}

} // namespace

bool comparable(const VideoFrame& current, const VideoFrame& previous)
{
    // The byte counts keep compareRows' reads inside both pixel buffers, the block count its
    // writes inside unchangedBlocks.
    return current.format == PixelFormat::I420 && previous.format == PixelFormat::I420
           && current.width == previous.width && current.height == previous.height
           && current.stride == previous.stride && current.chromaStride == previous.chromaStride
           && previous.pixels.size() >= previous.byteCount() && current.pixels.size() >= current.byteCount()
           && current.unchangedBlocks.size() == blockCount(current.width, current.height);
}

void compareRows(VideoFrame& current, const VideoFrame& previous, int first, int end)
{
    const int across = blocksAcross(current.width);
    end = std::min(end, blocksDown(current.height));
    std::uint64_t differences[512];
    std::vector<std::uint64_t> wide;
    std::uint64_t* diff = differences;
    // The stack array covers widths up to 8192 (512 blocks); only wider pictures cost an
    // allocation a call.
    if (across > 512) {
        wide.resize(std::size_t(across));
        diff = wide.data();
    }
    const int chromaWidth = current.width / 2;
    for (int row = first; row < end; ++row) {
        std::fill(diff, diff + across, 0);
        const int top = row * 16;
        const int bottom = std::min(current.height, top + 16);
        for (int y = top; y < bottom; ++y)
            accumulateRow(current.plane(0) + std::size_t(y) * current.stride,
                          previous.plane(0) + std::size_t(y) * previous.stride, current.width, 16, diff);
        for (int plane = 1; plane < 3; ++plane) {
            for (int y = top / 2; y < bottom / 2; ++y)
                accumulateRow(current.plane(plane) + std::size_t(y) * current.chromaStride,
                              previous.plane(plane) + std::size_t(y) * previous.chromaStride, chromaWidth, 8, diff);
        }
        std::uint8_t* out = current.unchangedBlocks.data() + std::size_t(row) * across;
        for (int block = 0; block < across; ++block)
            out[block] = diff[block] == 0 ? 1 : 0;
    }
}

bool allUnchanged(const VideoFrame& frame)
{
    // all_of is true for an empty range, so without the first test a frame that was never compared
    // would count as unchanged.
    return !frame.unchangedBlocks.empty()
           && std::all_of(frame.unchangedBlocks.begin(), frame.unchangedBlocks.end(),
                          [](std::uint8_t unchanged) { return unchanged != 0; });
}

} // namespace platform::UnchangedBlocks
