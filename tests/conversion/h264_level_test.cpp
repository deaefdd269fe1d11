// The H.264 level a conversion declares: the lowest level of the standard's
// table whose limits allow the output, and the argument lists it is written
// into (no ffmpeg runs here).

#include "conversion/H264Level.h"
#include "conversion/VideoConverter.h"
#include "conversion/VideoMetaInfo.h"

#include <gtest/gtest.h>

namespace {

// One output and the level it must get. A kilobits of 0 leaves the bit rate out of the choice: the
// 320 x 180 output at 25 frames is a 12 with 0 but a 30 with 8000, where the bit rate decides
// instead of the picture.
struct LevelCase {
    const char* name;
    int width;
    int height;
    double frameRate;
    int kilobits;
    const char* profile;
    int level; // 0: none known
};

// Must stay in the same namespace as LevelCase, because GoogleTest finds PrintTo by
// argument-dependent lookup. Without it a failing case would be printed as the raw bytes of the
// struct.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LowestLevel : public ::testing::TestWithParam<LevelCase> {};

// Sizes count in blocks of 16 x 16, rounded up. 1920 / 16 is 120 and 1080 / 16 is 67.5, so 68
// rows: 120 x 68 = 8160 blocks, and 244800 a second at 30 frames. Level 4.0 allows 245760, so one
// more frame a second already needs a higher level.
TEST_P(LowestLevel, IsTheFirstWhoseLimitsAllowTheOutput)
{
    const LevelCase& c = GetParam();
    // The braces fill Output by position, so its fields have to stay in the order width, height,
    // frame rate, kilobits, profile. Width and height swapped would still compile.
    const H264Level::Output output{c.width, c.height, c.frameRate, c.kilobits, QString::fromLatin1(c.profile)};
    EXPECT_EQ(H264Level::lowestLevelFor(output), c.level);
}

// Worked out by hand from table A-1: macroblocks a frame (MaxFS), a second
// (MaxMBPS), the bit rate (MaxBR, a quarter more for High) and the longest
// side (at most the root of 8 MaxFS).
INSTANTIATE_TEST_SUITE_P(
    H264Level, LowestLevel,
    ::testing::Values(
        LevelCase{"Full_HD_30", 1920, 1080, 30, 8000, "baseline", 40},   // 8160 MBs, 244800 a second
        LevelCase{"Full_HD_25_quality", 1920, 1080, 25, 0, "baseline", 40},
        LevelCase{"Full_HD_60", 1920, 1080, 60, 8000, "baseline", 42},   // 489600 a second
        LevelCase{"Full_HD_30_25Mbit", 1920, 1080, 30, 25000, "baseline", 41}, // beyond 4.0's 20 Mbit/s
        LevelCase{"Full_HD_30_25Mbit_High", 1920, 1080, 30, 25000, "high", 40}, // 20 x 1.25
        LevelCase{"HD_30", 1280, 720, 30, 5000, "baseline", 31},          // 3600 MBs
        LevelCase{"HD_60", 1280, 720, 60, 5000, "baseline", 32},          // 216000 a second, just
        LevelCase{"SD_480_30", 854, 480, 30, 2000, "baseline", 31},       // 1620 MBs, but 48600 a second
        LevelCase{"Small_30", 640, 360, 30, 0, "baseline", 30},
        LevelCase{"Tiny_25", 320, 180, 25, 0, "baseline", 12},            // 240 MBs, 6000 a second
        LevelCase{"Tiny_25_8Mbit", 320, 180, 25, 8000, "baseline", 30},
        LevelCase{"UHD_30", 3840, 2160, 30, 8000, "baseline", 51},        // 32400 MBs
        LevelCase{"UHD_60", 3840, 2160, 60, 8000, "baseline", 52},
        LevelCase{"Eight_K_30", 8192, 4320, 30, 0, "baseline", 60},
        LevelCase{"Long_side", 4096, 16, 1, 0, "baseline", 40},           // 256 MBs across needs MaxFS 8192
        LevelCase{"Beyond_every_level", 16384, 16384, 60, 0, "baseline", 0},
        LevelCase{"Size_unknown", 0, 0, 30, 0, "baseline", 0},
        LevelCase{"Rate_unknown", 1920, 1080, 0, 0, "baseline", 0}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// A level is held as ten times its number, so 40 is written "4.0". Reading takes the form with a
// point and the bare "31" alike, and text that is no number gives 0, the same value that
// lowestLevelFor uses for no level.
TEST(H264Level, TextsAsX264ReadsThem)
{
    EXPECT_EQ(H264Level::levelText(40), QStringLiteral("4.0"));
    EXPECT_EQ(H264Level::levelText(31), QStringLiteral("3.1"));
    EXPECT_EQ(H264Level::levelFromText(QStringLiteral("3.0")), 30);
    EXPECT_EQ(H264Level::levelFromText(QStringLiteral("4.1")), 41);
    EXPECT_EQ(H264Level::levelFromText(QStringLiteral("31")), 31);
    EXPECT_EQ(H264Level::levelFromText(QStringLiteral("high")), 0);
}

// A probe result made by hand, with the size and frame rate fitLevel falls back on when the
// argument list names none. A width and height of 0 stand for a source whose size could not be
// read. The file name is left unset, so a test that builds a ConvertItem sets it afterwards.
VideoMetaInfo input(int width, int height, double frameRate)
{
    VideoMetaInfo meta;
    meta.isValid = true;
    meta.hasVideo = true;
    meta.videoCodec = QStringLiteral("H264");
    meta.videoWidth = width;
    meta.videoHeight = height;
    meta.videoFrameRate = frameRate;
    return meta;
}

// Splits at single spaces: a doubled space would give an empty argument, and an argument that
// holds a space cannot be written this way. Joining with one space gives back the same text, which
// the comparison in FittedLevel relies on.
QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

// The width, height and frame rate describe the source, not the output. The fitted text is the
// complete list expected after the input, so arguments that must stay untouched are repeated in
// it.
struct ListCase {
    const char* name;
    const char* arguments; // after "-i in.mp4"
    int width;
    int height;
    double frameRate;
    const char* fitted;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class FittedLevel : public ::testing::TestWithParam<ListCase> {};

// fitLevel edits the list in place. Comparing the whole joined list, not just the value after
// -level, also catches an argument that was moved, dropped or doubled.
TEST_P(FittedLevel, OnlyTheLevelChanges)
{
    const ListCase& c = GetParam();
    QStringList arguments = words("-i /in/source.mp4") + words(c.arguments);
    H264Level::fitLevel(arguments, input(c.width, c.height, c.frameRate));
    EXPECT_EQ(arguments.join(QLatin1Char(' ')), QStringLiteral("-i /in/source.mp4 ") + QLatin1String(c.fitted));
}

// The level is raised where it is too low but not lowered: 4.1 stays for 640 x 360. A size or rate
// in the list goes before the source's, so -s 1920x1080 with -r 60 gives 489600 blocks a second
// and 4.2, though the source is 640 x 360 at 25. The other way round, a 3840 x 2160 source scaled
// to 640 x 360 keeps 3.0. With no size known, -level goes together with its value, since a value
// left alone would be read as an output file.
INSTANTIATE_TEST_SUITE_P(
    H264Level, FittedLevel,
    ::testing::Values(
        ListCase{"RecordingOfFullHd", "-vcodec libx264 -vb 8000k -preset veryfast -profile:v baseline -level 3.0 -ac 2",
                 1920, 1080, 30, "-vcodec libx264 -vb 8000k -preset veryfast -profile:v baseline -level 4.0 -ac 2"},
        ListCase{"SmallRecordingKeepsItsLevel", "-vcodec libx264 -vb 8000k -profile:v baseline -level 3.0", 640, 360, 30,
                 "-vcodec libx264 -vb 8000k -profile:v baseline -level 3.0"},
        ListCase{"AHigherLevelStays", "-vcodec libx264 -profile:v baseline -level 4.1", 640, 360, 30,
                 "-vcodec libx264 -profile:v baseline -level 4.1"},
        ListCase{"ThePresetsSizeAndRateCount", "-vcodec libx264 -profile:v baseline -level 3.0 -s 1920x1080 -r 60.000000",
                 640, 360, 25, "-vcodec libx264 -profile:v baseline -level 4.2 -s 1920x1080 -r 60.000000"},
        ListCase{"AScaledDownOutputKeepsItsLevel", "-vcodec libx264 -level 3.0 -s 640x360 -vb 2000k", 3840, 2160, 30,
                 "-vcodec libx264 -level 3.0 -s 640x360 -vb 2000k"},
        ListCase{"UnknownSizeLetsX264Choose", "-vcodec libx264 -profile:v baseline -level 3.0 -vb 8000k", 0, 0, 30,
                 "-vcodec libx264 -profile:v baseline -vb 8000k"},
        ListCase{"WithoutLevelNothingChanges", "-vcodec libx264 -crf 23", 1920, 1080, 30, "-vcodec libx264 -crf 23"},
        ListCase{"OtherEncodersAreLeftAlone", "-vcodec mpeg4 -level 3 -vb 8000k", 1920, 1080, 30,
                 "-vcodec mpeg4 -level 3 -vb 8000k"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// The converter's own builder writes the raised level for a preset that scales up.
TEST(H264Level, TheConvertersArgumentsDeclareTheLevelOfThePresetsSize)
{
    // Size, rate and bit rate are texts in a preset, as the profile file gives them, and the
    // builder has to turn them into numbers before a level can be chosen.
    profilePreset preset;
    preset.name = QStringLiteral("HD 1080p");
    preset.videoCodec = QStringLiteral("H.264");
    preset.videoWidth = QStringLiteral("1920");
    preset.videoHeight = QStringLiteral("1080");
    preset.videoFrameRate = QStringLiteral("30");
    preset.videoBitrate = QStringLiteral("8000");
    preset.keepAspectRatio = true;
    // The source is smaller than the preset on purpose. At 640 x 360 the 3.0 from the codec table
    // would be enough, so a 4.0 in the result can come only from the preset's 1920 x 1080.
    VideoMetaInfo meta = input(640, 360, 30);
    meta.fileName = QStringLiteral("/in/source.mp4");
    ConvertItem item(meta);
    item.setOutputFileName(QStringLiteral("/out/source.mp4"));
    const QStringList arguments = VideoConverter::getConvertArgumentsWithOutputPreset(preset, item);
    const qsizetype level = arguments.indexOf(QStringLiteral("-level"));
    // Stops here when -level is missing: indexOf then gives -1, and the next check would look at
    // argument 0 and report a confusing value.
    ASSERT_GE(level, 0) << arguments.join(' ').toStdString();
    EXPECT_EQ(arguments.value(level + 1), QStringLiteral("4.0"));
    // value() returns an empty string past the end of the list, where at() would assert, so a flag
    // without its value shows up as a plain failed comparison.
    EXPECT_EQ(arguments.value(arguments.indexOf(QStringLiteral("-profile:v")) + 1), QStringLiteral("baseline"));
}

} // namespace
