// The level an H.264 stream declares: the lowest whose limits allow its
// frame size (and each side of it), its macroblock rate, and its bit rate
// and decoder buffer; none beyond the largest level.
#include "platform/media/H264Levels.h"

#include <gtest/gtest.h>

using platform::H264Levels::lowestAllowing;
using platform::H264Levels::Stream;

namespace {

struct LevelCase {
    const char* name;
    Stream stream;
    int level; // level_idc, 0: none
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class H264Levels : public ::testing::TestWithParam<LevelCase> {};

} // namespace

TEST_P(H264Levels, TheLowestLevelThatAllowsTheStream)
{
    EXPECT_EQ(lowestAllowing(GetParam().stream), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, H264Levels,
    ::testing::Values(
        // 8 Mbit/s with half a second of buffer, as the recordings have it.
        LevelCase{"Tiny", {64, 64, 30, 8'000'000, 4'000'000}, 30},
        LevelCase{"SmallRegionAt1Mbit", {320, 240, 30, 1'000'000, 500'000}, 20},
        LevelCase{"SmallRegion", {320, 240, 30, 8'000'000, 4'000'000}, 30},
        LevelCase{"Sd", {640, 360, 30, 8'000'000, 4'000'000}, 30},
        LevelCase{"Hd30", {1280, 720, 30, 8'000'000, 4'000'000}, 31},
        LevelCase{"Hd60", {1280, 720, 60, 8'000'000, 4'000'000}, 32},
        LevelCase{"FullHd30", {1920, 1080, 30, 8'000'000, 4'000'000}, 40},
        LevelCase{"FullHd30At30Mbit", {1920, 1080, 30, 30'000'000, 15'000'000}, 41},
        LevelCase{"FullHd60", {1920, 1080, 60, 8'000'000, 4'000'000}, 42},
        LevelCase{"Qhd30", {2560, 1440, 30, 8'000'000, 4'000'000}, 50},
        LevelCase{"Qhd60", {2560, 1440, 60, 8'000'000, 4'000'000}, 51},
        LevelCase{"Uhd30", {3840, 2160, 30, 8'000'000, 4'000'000}, 51},
        LevelCase{"Uhd60", {3840, 2160, 60, 8'000'000, 4'000'000}, 52},
        // 240 x 13 blocks: few enough for 3.1, too wide for it.
        LevelCase{"DisplayWideStrip", {3840, 208, 30, 8'000'000, 4'000'000}, 40},
        LevelCase{"TwoUhdDisplays", {7680, 2160, 30, 8'000'000, 4'000'000}, 60},
        LevelCase{"BeyondEveryLevel", {16384, 16384, 30, 8'000'000, 4'000'000}, 0}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });
