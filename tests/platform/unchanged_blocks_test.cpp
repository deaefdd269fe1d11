// Which 16x16 blocks of a grabbed picture changed since the picture before:
// exactly the blocks that hold a changed pixel, in any plane, at any size
// (blocks cut by the right and bottom edges included) and across the
// stripes of a large picture.
#include "platform/capture/StripedConversion.h"
#include "platform/media/UnchangedBlocks.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

using platform::StripedConversion;
using platform::VideoFrame;
namespace blocks = platform::UnchangedBlocks;

namespace {

struct Grab {
    int width, height, stride;
    std::vector<std::uint8_t> bgrx;
};

Grab randomGrab(int width, int height)
{
    Grab grab{width, height, width * 4 + 64, {}};
    grab.bgrx.resize(std::size_t(grab.stride) * height);
    std::mt19937 random(width * 31 + height);
    for (auto& byte : grab.bgrx)
        byte = std::uint8_t(random());
    return grab;
}

std::set<std::pair<int, int>> changedBlocks(const VideoFrame& frame)
{
    std::set<std::pair<int, int>> changed;
    const int across = blocks::blocksAcross(frame.width);
    for (std::size_t i = 0; i < frame.unchangedBlocks.size(); ++i)
        if (!frame.unchangedBlocks[i])
            changed.insert({int(i) % across, int(i) / across});
    return changed;
}

} // namespace

TEST(UnchangedBlocks, OnlyTheBlocksHoldingAChangedPixelAreChanged)
{
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> pixels; // changed in the grab
    };
    const Case cases[] = {
        {64, 48, {}},
        {64, 48, {{0, 0}}},
        {64, 48, {{63, 47}, {17, 16}}},
        // Blocks cut by the edges: 1366 = 85 * 16 + 6, 770 = 48 * 16 + 2.
        {1366, 770, {{1365, 769}, {1360, 0}, {0, 768}}},
        {1920, 1080, {{1919, 1079}, {960, 540}}},
        // Four stripes: the rows at their seams.
        {3840, 2160, {{5, 535}, {3000, 544}, {100, 1079}, {2000, 1080}, {3839, 2159}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.pixels.size() << " pixels");
        Grab grab = randomGrab(c.width, c.height);
        StripedConversion conversion(c.width, c.height);
        VideoFrame before = VideoFrame::i420(c.width, c.height);
        conversion.convert(grab.bgrx.data(), grab.stride, before);
        EXPECT_TRUE(before.unchangedBlocks.empty()) << "nothing to compare with";

        std::set<std::pair<int, int>> expected;
        for (auto [x, y] : c.pixels) {
            std::uint8_t* pixel = grab.bgrx.data() + std::size_t(y) * grab.stride + std::size_t(x) * 4;
            pixel[0] = std::uint8_t(pixel[0] ^ 0x80);
            expected.insert({x / 16, y / 16});
        }
        VideoFrame after = VideoFrame::i420(c.width, c.height);
        conversion.convert(grab.bgrx.data(), grab.stride, after, &before);
        ASSERT_EQ(after.unchangedBlocks.size(),
                  std::size_t(blocks::blocksAcross(c.width)) * std::size_t(blocks::blocksDown(c.height)));
        EXPECT_EQ(changedBlocks(after), expected);
        EXPECT_EQ(blocks::allUnchanged(after), expected.empty());
    }
}

TEST(UnchangedBlocks, AFrameOfAnotherSizeIsNotCompared)
{
    Grab grab = randomGrab(320, 240);
    StripedConversion conversion(320, 240);
    VideoFrame other = VideoFrame::i420(336, 240);
    VideoFrame frame = VideoFrame::i420(320, 240);
    conversion.convert(grab.bgrx.data(), grab.stride, frame, &other);
    EXPECT_TRUE(frame.unchangedBlocks.empty());
    // Compared with itself (a pool handing back the frame it compares with)
    // would say nothing changed whatever was drawn: not compared either.
    conversion.convert(grab.bgrx.data(), grab.stride, frame, &frame);
    EXPECT_TRUE(frame.unchangedBlocks.empty());
}

TEST(UnchangedBlocks, AChangeInOneChromaPlaneAloneChangesItsBlock)
{
    VideoFrame before = VideoFrame::i420(1366, 770);
    std::mt19937 random(7);
    for (auto& byte : before.pixels)
        byte = std::uint8_t(random());
    const int across = blocks::blocksAcross(before.width);
    const int down = blocks::blocksDown(before.height);
    for (int plane = 1; plane < 3; ++plane) {
        // Chroma (x, y) lies in block (x / 8, y / 8); 682 is in the block cut
        // by the right edge.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{682, 384}, std::pair{100, 200}}) {
            SCOPED_TRACE(testing::Message() << "plane " << plane << " at " << x << "," << y);
            VideoFrame after = before;
            after.plane(plane)[std::size_t(y) * after.chromaStride + std::size_t(x)] ^= 1;
            after.unchangedBlocks.assign(std::size_t(across) * std::size_t(down), 7);
            ASSERT_TRUE(blocks::comparable(after, before));
            blocks::compareRows(after, before, 0, down);
            EXPECT_EQ(changedBlocks(after), (std::set<std::pair<int, int>>{{x / 8, y / 8}}));
        }
    }
}
