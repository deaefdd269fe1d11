// The recording writer's bit rate and the level its stream declares,
// checked in the files with ffprobe: the rate chosen holds over every second
// after a still screen (which costs next to nothing), and the level is the
// lowest that allows the picture size, the frame rate and that rate.

#include "recording/ZTAVVideoWritter.h"
#include "recording/support/WriterFeed.h"
#include "support/MediaProbe.h"
#include "support/SyntheticMedia.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

using platform::MediaTime;
using writerfeed::feed;
using writerfeed::finish;

namespace {

constexpr double kBitRate = 8e6; // what the recorders' writer writes

QString outputPath(const QString& name)
{
    return QDir(testenv::home()).filePath(name);
}

synthetic::TimedBuffer frameAt(std::shared_ptr<const platform::VideoFrame> frame, int tick, int fps)
{
    const MediaTime pts =
        MediaTime::fromNanoseconds(synthetic::captureOrigin().nanoseconds() + std::int64_t(tick) * 1'000'000'000LL / fps);
    return {synthetic::videoBuffer(std::move(frame), pts, fps), true};
}

} // namespace

// 20 s of grainy moving pictures (more than 8 Mbit/s can carry), a desktop
// that stands still for 60 s, then moving pictures again, at the frames'
// real times (handed over faster than that). What the still screen saved is
// not spent on the pictures after it: no whole second of them carries more
// than half again the rate.
TEST(WriterRate, NoSecondAfterAStillScreenCarriesMuchMoreThanTheRate)
{
    constexpr int kWidth = 640, kHeight = 360, kFps = 30;
    constexpr int kBefore = 20, kStill = 60, kAfter = 20;
    const QString path = outputPath(QStringLiteral("still-then-moving.mp4"));
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, kWidth, kHeight, 0, 0.0);
    int tick = 0;
    for (; tick < kBefore * kFps; ++tick)
        feed(*writer, {frameAt(synthetic::grainyPicture(kWidth, kHeight, tick), tick, kFps)});
    // The screen source hands on the picture that stands, with its number.
    const std::shared_ptr<const platform::VideoFrame> still =
        synthetic::asI420(*synthetic::screenPattern(kWidth, kHeight, tick));
    for (; tick < (kBefore + kStill) * kFps; ++tick)
        feed(*writer, {frameAt(still, tick, kFps)});
    for (; tick < (kBefore + kStill + kAfter) * kFps; ++tick)
        feed(*writer, {frameAt(synthetic::grainyPicture(kWidth, kHeight, tick), tick, kFps)});
    ASSERT_TRUE(finish(*writer).first);

    const std::vector<double> bits = mediaprobe::bitsPerSecond(path);
    ASSERT_EQ(bits.size(), std::size_t(kBefore + kStill + kAfter));
    // The moving pictures do take the whole rate (else the check says
    // nothing).
    EXPECT_GT(bits[kBefore / 2], 0.8 * kBitRate);
    for (int second = kBefore + kStill; second < kBefore + kStill + kAfter; ++second)
        EXPECT_LE(bits[std::size_t(second)], 1.5 * kBitRate) << "second " << second;
}

struct LevelCase {
    const char* name;
    int width;
    int height;
    int fps;
    int level; // ffprobe's: 10 x the level
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriterLevels : public ::testing::TestWithParam<LevelCase> {};

// The level is the lowest whose frame size, macroblock rate, bit rate and
// buffer allow the stream: a small region at 8 Mbit/s needs 3 for its rate
// (2.2 would take its size), a strip as wide as a 4K display needs 4 for its
// width, 1080p30 4, 2160p60 5.2.
TEST_P(WriterLevels, TheStreamDeclaresTheLowestLevelThatAllowsIt)
{
    const LevelCase& c = GetParam();
    const QString path = outputPath(QStringLiteral("level-%1.mp4").arg(QLatin1String(c.name)));
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, c.width, c.height, 0, 0.0);
    for (int tick = 0; tick < 6; ++tick)
        feed(*writer, {frameAt(synthetic::grainyPicture(c.width, c.height, tick), tick, c.fps)});
    ASSERT_TRUE(finish(*writer).first);

    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto video = probe.streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(video.first().width, c.width);
    EXPECT_EQ(video.first().height, c.height);
    EXPECT_EQ(video.first().raw.value(QStringLiteral("level")).toInt(), c.level);
}

INSTANTIATE_TEST_SUITE_P(Writer, WriterLevels,
                         ::testing::Values(LevelCase{"SmallRegion", 320, 240, 30, 30},
                                           LevelCase{"Hd60", 1280, 720, 60, 32},
                                           LevelCase{"FullHd30", 1920, 1080, 30, 40},
                                           LevelCase{"DisplayWideStrip", 3840, 208, 30, 40},
                                           LevelCase{"Uhd60", 3840, 2160, 60, 52}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });
