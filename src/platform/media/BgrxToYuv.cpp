#include "platform/media/BgrxToYuv.h"

#include <cstddef>

namespace platform::BgrxToYuv {

namespace {

// BT.601 limited range, coefficients in 1/32768 (luma) and, applied to the
// sum of four pixels, in 1/131072 (chroma). Each row of chroma coefficients
// sums to zero, so a grey stays exactly at 128.
constexpr int kYr = 8414, kYg = 16519, kYb = 3208; // 219/255 x (0.299, 0.587, 0.114)
constexpr int kUr = -4857, kUg = -9535, kUb = 14392; // 224/255 x (-0.168736, -0.331264, 0.5)
constexpr int kVr = 14392, kVg = -12052, kVb = -2340; // 224/255 x (0.5, -0.418688, -0.081312)
constexpr int kLumaShift = 15;
constexpr int kChromaShift = 17;
constexpr int kLumaBias = (16 << kLumaShift) + (1 << (kLumaShift - 1));
constexpr int kChromaBias = (128 << kChromaShift) + (1 << (kChromaShift - 1));

} // namespace

// Compiled for AVX2 besides the baseline, the right one chosen at load time:
// the loops are plain so that the compiler vectorizes them.
__attribute__((target_clones("avx2", "default"))) void convert(const std::uint8_t* bgrx, int stride,
                                                                 std::uint8_t* y, int yStride, std::uint8_t* u,
                                                                 std::uint8_t* v, int chromaStride, int width,
                                                                 int height)
{
    for (int row = 0; row + 1 < height; row += 2) {
        const auto* top = reinterpret_cast<const std::uint32_t*>(bgrx + std::size_t(row) * std::size_t(stride));
        const auto* bottom = reinterpret_cast<const std::uint32_t*>(bgrx + std::size_t(row + 1) * std::size_t(stride));
        std::uint8_t* yTop = y + std::size_t(row) * std::size_t(yStride);
        std::uint8_t* yBottom = yTop + yStride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = top[x];
            const int b = int(p & 255), g = int((p >> 8) & 255), r = int((p >> 16) & 255);
            yTop[x] = std::uint8_t((kYr * r + kYg * g + kYb * b + kLumaBias) >> kLumaShift);
        }
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = bottom[x];
            const int b = int(p & 255), g = int((p >> 8) & 255), r = int((p >> 16) & 255);
            yBottom[x] = std::uint8_t((kYr * r + kYg * g + kYb * b + kLumaBias) >> kLumaShift);
        }
        std::uint8_t* uRow = u + std::size_t(row / 2) * std::size_t(chromaStride);
        std::uint8_t* vRow = v + std::size_t(row / 2) * std::size_t(chromaStride);
        for (int x = 0; x < width / 2; ++x) {
            const std::uint32_t p0 = top[2 * x], p1 = top[2 * x + 1], q0 = bottom[2 * x], q1 = bottom[2 * x + 1];
            const int b = int(p0 & 255) + int(p1 & 255) + int(q0 & 255) + int(q1 & 255);
            const int g = int((p0 >> 8) & 255) + int((p1 >> 8) & 255) + int((q0 >> 8) & 255) + int((q1 >> 8) & 255);
            const int r =
                int((p0 >> 16) & 255) + int((p1 >> 16) & 255) + int((q0 >> 16) & 255) + int((q1 >> 16) & 255);
            uRow[x] = std::uint8_t((kUr * r + kUg * g + kUb * b + kChromaBias) >> kChromaShift);
            vRow[x] = std::uint8_t((kVr * r + kVg * g + kVb * b + kChromaBias) >> kChromaShift);
        }
    }
}

} // namespace platform::BgrxToYuv
