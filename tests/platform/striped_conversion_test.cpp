// The striped conversion of a grabbed picture: the same YUV 4:2:0 as one
// conversion of the whole picture, and the same unchanged blocks as one
// comparison of the whole picture, at every size from one stripe to several.
#include "platform/capture/StripedConversion.h"
#include "platform/media/BgrxToYuv.h"
#include "platform/media/UnchangedBlocks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using platform::StripedConversion;
using platform::VideoFrame;

TEST(StripedConversion, StripesGiveWhatOneConversionGives)
{
    struct Size {
        int width, height, stripes;
    };
    for (const Size size : {Size{320, 240, 1}, Size{2560, 1440, 2}, Size{3840, 2160, 4}, Size{3840, 2162, 4}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const int stride = size.width * 4 + 64; // rows with room beyond them, as a grab may have
        std::vector<std::uint8_t> bgrx(std::size_t(stride) * size.height);
        std::mt19937 random(size.width);
        for (auto& byte : bgrx)
            byte = std::uint8_t(random());

        VideoFrame whole = VideoFrame::i420(size.width, size.height);
        platform::BgrxToYuv::convert(bgrx.data(), stride, whole.plane(0), whole.stride, whole.plane(1),
                                     whole.plane(2), whole.chromaStride, size.width, size.height);
        StripedConversion conversion(size.width, size.height);
        EXPECT_EQ(conversion.stripes(), size.stripes);
        VideoFrame striped = VideoFrame::i420(size.width, size.height);
        // Twice: the helpers take the second job as they took the first.
        for (int round = 0; round < 2; ++round) {
            std::fill(striped.pixels.begin(), striped.pixels.end(), 0);
            conversion.convert(bgrx.data(), stride, striped);
            EXPECT_TRUE(striped.pixels == whole.pixels) << "round " << round;
        }
    }
}

TEST(StripedConversion, StripesFindTheUnchangedBlocksOneComparisonFinds)
{
    namespace blocks = platform::UnchangedBlocks;
    // Four stripes, blocks cut by the bottom edge (2162 = 135 * 16 + 2).
    constexpr int kWidth = 3840, kHeight = 2162;
    const int stride = kWidth * 4;
    std::vector<std::uint8_t> bgrx(std::size_t(stride) * kHeight);
    std::mt19937 random(9);
    for (auto& byte : bgrx)
        byte = std::uint8_t(random());
    StripedConversion conversion(kWidth, kHeight);
    ASSERT_EQ(conversion.stripes(), 4);
    VideoFrame before = VideoFrame::i420(kWidth, kHeight);
    conversion.convert(bgrx.data(), stride, before);
    // Changes scattered over the picture, some on the stripes' seams (rows
    // 535-544 hold the first seam), some in the last, cut row of blocks.
    for (int i = 0; i < 400; ++i) {
        const int x = int(random() % kWidth);
        const int y = i % 4 == 0 ? 535 + int(random() % 10) : i % 4 == 1 ? kHeight - 1 - int(random() % 2)
                                                                          : int(random() % kHeight);
        bgrx[std::size_t(y) * stride + std::size_t(x) * 4 + std::size_t(random() % 3)] ^= 0x10;
    }
    VideoFrame striped = VideoFrame::i420(kWidth, kHeight);
    conversion.convert(bgrx.data(), stride, striped, &before);

    VideoFrame whole = striped;
    whole.unchangedBlocks.assign(blocks::blockCount(kWidth, kHeight), 7);
    ASSERT_TRUE(blocks::comparable(whole, before));
    blocks::compareRows(whole, before, 0, blocks::blocksDown(kHeight));
    EXPECT_TRUE(striped.unchangedBlocks == whole.unchangedBlocks);
    const auto changed = std::count(whole.unchangedBlocks.begin(), whole.unchangedBlocks.end(), 0);
    EXPECT_GT(changed, 200);
    EXPECT_LT(changed, 400);
}
