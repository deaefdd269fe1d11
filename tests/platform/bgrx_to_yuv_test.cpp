// The screen's colours into YUV 4:2:0: every value the nearest to the exact
// BT.601 one (luma of its pixel, chroma of the mean of its four pixels),
// whatever the colours, as the capture's striped conversion gives them.
#include "platform/capture/StripedConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using platform::StripedConversion;
using platform::VideoFrame;

namespace {

struct Exact {
    double y, u, v;
};

Exact exactYuv(double r, double g, double b)
{
    return {16.0 + 219.0 * (0.299 * r + 0.587 * g + 0.114 * b) / 255.0,
            128.0 + 224.0 * (-0.168736 * r - 0.331264 * g + 0.5 * b) / 255.0,
            128.0 + 224.0 * (0.5 * r - 0.418688 * g - 0.081312 * b) / 255.0};
}

} // namespace

TEST(BgrxToYuv, EveryValueIsTheNearestToTheExactOne)
{
    constexpr int kWidth = 1280, kHeight = 720;
    const int stride = kWidth * 4 + 32;
    std::vector<std::uint8_t> bgrx(std::size_t(stride) * kHeight);
    std::mt19937 random(5);
    // Noise at the top, the saturated corners of the colour cube and
    // greys in the middle, smooth gradients at the bottom.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = bgrx.data() + std::size_t(y) * stride + std::size_t(x) * 4;
            if (y < 240) {
                p[0] = std::uint8_t(random()), p[1] = std::uint8_t(random()), p[2] = std::uint8_t(random());
            } else if (y < 480) {
                const int corner = (x / 8 + y / 8) % 8;
                const std::uint8_t grey = std::uint8_t((x * 7 + y) % 256);
                const bool isGrey = (x / 64) % 2 == 0;
                p[0] = isGrey ? grey : (corner & 1 ? 255 : 0);
                p[1] = isGrey ? grey : (corner & 2 ? 255 : 0);
                p[2] = isGrey ? grey : (corner & 4 ? 255 : 0);
            } else {
                p[0] = std::uint8_t(x * 255 / kWidth), p[1] = std::uint8_t((y - 480) * 255 / 240),
                p[2] = std::uint8_t(255 - x * 255 / kWidth);
            }
            p[3] = std::uint8_t(random()); // never read
        }
    VideoFrame frame = VideoFrame::i420(kWidth, kHeight);
    StripedConversion(kWidth, kHeight).convert(bgrx.data(), stride, frame);

    double worst[3] = {0, 0, 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = bgrx.data() + std::size_t(y) * stride + std::size_t(x) * 4;
            const Exact e = exactYuv(p[2], p[1], p[0]);
            worst[0] = std::max(worst[0], std::abs(frame.plane(0)[std::size_t(y) * frame.stride + x] - e.y));
        }
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* p =
                        bgrx.data() + std::size_t(2 * y + dy) * stride + std::size_t(2 * x + dx) * 4;
                    b += p[0], g += p[1], r += p[2];
                }
            const Exact e = exactYuv(r / 4, g / 4, b / 4);
            const std::size_t at = std::size_t(y) * frame.chromaStride + x;
            worst[1] = std::max(worst[1], std::abs(frame.plane(1)[at] - e.u));
            worst[2] = std::max(worst[2], std::abs(frame.plane(2)[at] - e.v));
        }
    // The nearest value is at most half a step away; the coefficients'
    // rounding may add a hair.
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_LE(worst[plane], 0.51) << "plane " << plane;
}
