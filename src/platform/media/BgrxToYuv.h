#pragma once
// BGRX pixels to YUV 4:2:0 (BT.601, limited range, as H.264 players take
// it): every luma value the nearest to the exact one of its pixel, every
// chroma value the nearest to the exact one of the mean of its four pixels.
// libyuv's conversion is faster but rounds its coefficients to 8 bits and
// its sums along the way: on saturated colours and on text that came to
// about 51 dB PSNR against the exact conversion, which at the quality an
// encoder reaches on a screen (45-50 dB) cost more than the encoder's
// settings do. This one is exact to within a rounding of a 15-bit
// coefficient (over 80 dB), about 0.75 ms for 1920x1080 on one core with
// AVX2 (libyuv: 0.3).
//
// Threading: no state; rows may be converted on several threads at once,
// each into its own rows.

#include <cstdint>

namespace platform::BgrxToYuv {

// `height` rows (even) of `width` pixels (even) from `bgrx` (`stride` bytes
// a row) into the planes.
void convert(const std::uint8_t* bgrx, int stride, std::uint8_t* y, int yStride, std::uint8_t* u, std::uint8_t* v,
             int chromaStride, int width, int height);

} // namespace platform::BgrxToYuv
