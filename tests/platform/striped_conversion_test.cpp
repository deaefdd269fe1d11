// The striped conversion of a grabbed picture: the same YUV 4:2:0 as one
// conversion of the whole picture, at every size from one stripe to several.
#include "platform/capture/StripedConversion.h"

#include <gtest/gtest.h>

#include <libyuv/convert.h>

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
        libyuv::ARGBToI420(bgrx.data(), stride, whole.plane(0), whole.stride, whole.plane(1), whole.chromaStride,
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
