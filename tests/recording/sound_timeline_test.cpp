// Where pauses and the stop fall in a recording's sound: runs of 20 ms at
// 48 kHz cut at the instants asked, the marks in order between them, and
// which frames of the picture wait for the sound.
#include "recording/SoundTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using platform::AudioChunk;
using platform::AudioStreamDescription;
using platform::MediaTime;
using platform::SampleBuffer;

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kBaseNs = 5'000'000'000'000; // a capture-clock instant

// 20 ms of sound from `atMs`, each frame's value its frame number.
SampleBuffer sound(std::int64_t atMs)
{
    auto chunk = std::make_shared<AudioChunk>();
    chunk->format = AudioStreamDescription{48000.0, 1};
    chunk->frameCount = 960;
    for (int i = 0; i < 960; ++i)
        chunk->samples.push_back(float(i));
    return SampleBuffer::audio(chunk, MediaTime::fromNanoseconds(kBaseNs + atMs * kMs));
}

// What came out, in order: "W<first ms>+<frames>" for a run written (its
// time and its length), "P", "R", "S" for the marks.
std::string describe(const std::vector<SoundTimeline::Step>& steps)
{
    std::string out;
    for (const SoundTimeline::Step& step : steps) {
        if (!out.empty())
            out += ' ';
        if (step.isMark) {
            out += step.mark == SoundTimeline::Mark::Pause ? "P" : step.mark == SoundTimeline::Mark::Resume ? "R" : "S";
            continue;
        }
        const auto& chunk = step.sound.audioChunk();
        const double ms = double(step.sound.presentationTimeStamp().nanoseconds() - kBaseNs) / 1e6;
        char text[64];
        std::snprintf(text, sizeof text, "W%g+%d", ms, chunk->frameCount);
        out += text;
        // The frames are the buffer's own, from where the run begins.
        const int first = int(std::lround(std::fmod(ms, 20.0) * 48.0));
        EXPECT_EQ(chunk->samples.front(), float(first)) << out;
    }
    return out;
}

struct TimelineCase {
    const char* name;
    // Marks: 'P', 'R', 'S' at a time (ms); then the sound buffers (ms).
    std::vector<std::pair<char, double>> marks;
    std::vector<std::int64_t> buffers;
    std::string expected;
};

void PrintTo(const TimelineCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimelineTable : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(TimelineTable, CutsTheSoundAtTheMarks)
{
    const TimelineCase& c = GetParam();
    SoundTimeline timeline;
    for (const auto& [kind, atMs] : c.marks)
        timeline.mark(kind == 'P' ? SoundTimeline::Mark::Pause
                                  : kind == 'R' ? SoundTimeline::Mark::Resume : SoundTimeline::Mark::Stop,
                      kBaseNs + std::int64_t(std::llround(atMs * 1e6)));
    std::vector<SoundTimeline::Step> steps;
    for (std::int64_t atMs : c.buffers) {
        const auto some = timeline.passSound(sound(atMs));
        steps.insert(steps.end(), some.begin(), some.end());
    }
    EXPECT_EQ(describe(steps), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, TimelineTable,
    ::testing::Values(
        TimelineCase{"NoMarksWritesEverything", {}, {0, 20, 40}, "W0+960 W20+960 W40+960"},
        // Asked while the sound was still 40 ms behind: what lies before the
        // pause is written all the same, to the frame.
        TimelineCase{"APauseAndResumeCutToTheFrame",
                     {{'P', 30}, {'R', 75}},
                     {0, 20, 40, 60, 80},
                     "W0+960 W20+480 P R W75+240 W80+960"},
        TimelineCase{"MarksOnBufferEdges", {{'P', 40}, {'R', 80}}, {0, 20, 40, 60, 80}, "W0+960 W20+960 P R W80+960"},
        TimelineCase{"AShortPauseInsideOneBuffer", {{'P', 5}, {'R', 15}}, {0, 20}, "W0+240 P R W15+240 W20+960"},
        TimelineCase{"TwoPauses",
                     {{'P', 10}, {'R', 30}, {'P', 50}, {'R', 90}},
                     {0, 20, 40, 60, 80, 100},
                     "W0+480 P R W30+480 W40+480 P R W90+480 W100+960"},
        TimelineCase{"NothingAfterTheStop", {{'S', 50}}, {0, 20, 40, 60, 80}, "W0+960 W20+960 W40+480 S"},
        TimelineCase{"AStopDuringAPause", {{'P', 10}, {'S', 50}}, {0, 20, 40, 60}, "W0+480 P S"},
        // A mark before the buffer (the sound had passed it when it was
        // asked) acts where the buffer begins.
        TimelineCase{"AMarkTheSoundHadPassed", {{'P', 0}, {'R', 10}}, {20, 40}, "P R W20+960 W40+960"}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

// The picture up to a mark goes on; after a mark the sound has not reached
// it waits, until the sound gets there (or, with no sound at all, until the
// mark is overdue).
TEST(SoundTimeline, ThePictureWaitsForTheSoundAtEachMark)
{
    SoundTimeline timeline;
    const auto at = [](std::int64_t ms) { return kBaseNs + ms * kMs; };
    EXPECT_TRUE(timeline.takesFrame(at(10)));
    timeline.mark(SoundTimeline::Mark::Pause, at(100));
    timeline.mark(SoundTimeline::Mark::Resume, at(200));
    EXPECT_TRUE(timeline.takesFrame(at(90)));
    EXPECT_FALSE(timeline.takesFrame(at(100)));
    EXPECT_FALSE(timeline.takesFrame(at(210))); // the sound has not got to the resume
    timeline.passSound(sound(80));
    timeline.passSound(sound(100));
    EXPECT_TRUE(timeline.takesFrame(at(150))); // in the pause the sound reached: the steps drop it
    EXPECT_FALSE(timeline.takesFrame(at(210)));
    timeline.passSound(sound(200));
    EXPECT_TRUE(timeline.takesFrame(at(210)));

    // No sound reaches a pause: a frame 3 s later takes it as reached.
    timeline.mark(SoundTimeline::Mark::Pause, at(1000));
    EXPECT_TRUE(timeline.overdue(at(2000), 3'000 * kMs).empty());
    const auto reached = timeline.overdue(at(4100), 3'000 * kMs);
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0], SoundTimeline::Mark::Pause);
    EXPECT_TRUE(timeline.takesFrame(at(4100)));
    // The stop is never overdue: it ends the picture at once.
    timeline.mark(SoundTimeline::Mark::Stop, at(5000));
    EXPECT_TRUE(timeline.overdue(at(9000), 3'000 * kMs).empty());
    EXPECT_FALSE(timeline.takesFrame(at(9000)));
    EXPECT_FALSE(timeline.stopReached());
}

} // namespace
