// Where pauses and the stop fall in a recording, by each buffer's own time:
// runs of sound (20 ms at 48 kHz) cut at the instants asked and moved
// earlier by the time paused before them, frames kept or left out whole.
#include "recording/PauseTimeline.h"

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

// 20 ms of sound from `atMs`, each frame's value its frame number on the
// capture clock (from kBaseNs).
SampleBuffer sound(std::int64_t atMs)
{
    auto chunk = std::make_shared<AudioChunk>();
    chunk->format = AudioStreamDescription{48000.0, 1};
    chunk->frameCount = 960;
    for (int i = 0; i < 960; ++i)
        chunk->samples.push_back(float(atMs * 48 + i));
    return SampleBuffer::audio(chunk, MediaTime::fromNanoseconds(kBaseNs + atMs * kMs));
}

SampleBuffer frame(std::int64_t atMs)
{
    auto picture = std::make_shared<platform::VideoFrame>();
    return SampleBuffer::video(picture, MediaTime::fromNanoseconds(kBaseNs + atMs * kMs), MediaTime::make(1, 30));
}

double msOf(const SampleBuffer& buffer)
{
    return double(buffer.presentationTimeStamp().nanoseconds() - kBaseNs) / 1e6;
}

// What came out: "<captured ms>><file ms>+<frames>" for a run of sound
// (where its first frame was captured, where it now lies, its length),
// "V<file ms>" for a frame.
std::string describe(const std::vector<SampleBuffer>& placed)
{
    std::string out;
    char text[64];
    for (const SampleBuffer& buffer : placed) {
        if (!out.empty())
            out += ' ';
        if (const auto& chunk = buffer.audioChunk())
            std::snprintf(text, sizeof text, "%g>%g+%d", chunk->samples.front() / 48.0, msOf(buffer), chunk->frameCount);
        else
            std::snprintf(text, sizeof text, "V%g", msOf(buffer));
        out += text;
    }
    return out;
}

struct TimelineCase {
    const char* name;
    // 'P', 'R', 'S' at a time (ms); then the buffers: sound, or a frame
    // where the time is negative (its time is -ms).
    std::vector<std::pair<char, std::int64_t>> marks;
    std::vector<std::int64_t> buffers;
    std::string expected;
};

void PrintTo(const TimelineCase& c, std::ostream* os)
{
    *os << c.name;
}

class PauseTimelineTable : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(PauseTimelineTable, PlacesEachBufferByItsTime)
{
    const TimelineCase& c = GetParam();
    PauseTimeline timeline;
    for (const auto& [kind, atMs] : c.marks) {
        const std::int64_t at = kBaseNs + atMs * kMs;
        kind == 'P' ? timeline.pause(at) : kind == 'R' ? timeline.resume(at) : timeline.stop(at);
    }
    std::vector<SampleBuffer> placed;
    for (std::int64_t atMs : c.buffers) {
        const auto some = timeline.place(atMs < 0 ? frame(-atMs) : sound(atMs));
        placed.insert(placed.end(), some.begin(), some.end());
    }
    EXPECT_EQ(describe(placed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, PauseTimelineTable,
    ::testing::Values(
        TimelineCase{"NoMarksPlacesEverythingAsItIs", {}, {0, 20, -30}, "0>0+960 20>20+960 V30"},
        // The sound up to the pause and from the resume, cut to the frame
        // and closed up: it goes on where it stopped.
        TimelineCase{"APauseIsCutOutToTheFrame",
                     {{'P', 30}, {'R', 75}},
                     {0, 20, 40, 60, 80},
                     "0>0+960 20>20+480 75>30+240 80>35+960"},
        TimelineCase{"AShortPauseInsideOneRun", {{'P', 5}, {'R', 15}}, {0, 20}, "0>0+240 15>5+240 20>10+960"},
        TimelineCase{"TwoPausesAddUp",
                     {{'P', 10}, {'R', 30}, {'P', 50}, {'R', 90}},
                     {0, 20, 40, 60, 80, 100},
                     "0>0+480 30>10+480 40>20+480 90>30+480 100>40+960"},
        TimelineCase{"NothingWhilePausedYet", {{'P', 30}}, {20, 40, 60}, "20>20+480"},
        TimelineCase{"NothingAfterTheStop", {{'S', 50}}, {0, 20, 40, 60}, "0>0+960 20>20+960 40>40+480"},
        TimelineCase{"AStopWhilePaused", {{'P', 10}, {'S', 50}}, {0, 20, 40, 60}, "0>0+480"},
        // Frames whole: kept before a pause, left out inside it, moved after it.
        TimelineCase{"FramesByTheirTimes",
                     {{'P', 100}, {'R', 200}, {'S', 300}},
                     {-90, -100, -150, -200, -250, -300},
                     "V90 V100 V150"},
        // The sound comes seconds after the picture: each is placed by its
        // own time all the same, and they lie together in the file.
        TimelineCase{"SoundAfterThePicture",
                     {{'P', 40}, {'R', 1040}},
                     {-30, -1050, 20, 40, 1040},
                     "V30 V50 20>20+960 1040>40+960"}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

// With the frame time known a pause lasts whole frame times: a frame after
// it lands on a tick of the file's grid, and the sound after it still goes
// on where the sound before it stopped, beside that frame.
TEST(PauseTimeline, APauseLastsWholeFrameTimesSoThePictureKeepsItsTicks)
{
    // 25 frames a second: a tick every 40 ms.
    PauseTimeline timeline;
    timeline.setFrameDuration(MediaTime::make(1, 25));
    // From tick 3 (120 ms); the resume asked 50 ms later, a tick and a
    // quarter: the pause lasts two ticks, up to tick 5 (200 ms).
    timeline.pause(kBaseNs + 120 * kMs);
    timeline.resume(kBaseNs + 170 * kMs);
    const auto atTick = [&](int k) {
        return SampleBuffer::video(std::make_shared<platform::VideoFrame>(),
                                   MediaTime::fromNanoseconds(kBaseNs + k * 40 * kMs), MediaTime::make(1, 25));
    };
    std::vector<SampleBuffer> placed;
    for (int k : {3, 4, 5, 6}) {
        const auto some = timeline.place(atTick(k));
        placed.insert(placed.end(), some.begin(), some.end());
    }
    // Ticks 3 and 4 are in the pause; ticks 5 and 6 move to ticks 3 and 4,
    // and only a pause of whole ticks puts them there.
    EXPECT_EQ(describe(placed), "V120 V160");
    // The sound up to the pause, nothing of its rest, then from its end on,
    // at the place of the picture of tick 5.
    placed.clear();
    for (std::int64_t atMs : {100, 160, 180, 200}) {
        const auto some = timeline.place(sound(atMs));
        placed.insert(placed.end(), some.begin(), some.end());
    }
    EXPECT_EQ(describe(placed), "100>100+960 200>120+960");
}

// Sound given out while the pause was not yet asked may run past its
// instant (the mix hands on what it has): what comes after the pause goes
// on where that sound ended, since the file takes sound frame after frame
// and an overlap would put everything after it late.
TEST(PauseTimeline, SoundAfterAPauseFollowsSoundThatRanPastItsInstant)
{
    PauseTimeline timeline;
    std::vector<SampleBuffer> placed;
    const auto add = [&](std::int64_t atMs) {
        const auto some = timeline.place(sound(atMs));
        placed.insert(placed.end(), some.begin(), some.end());
    };
    add(0);
    add(20); // to 40 ms, before the pause at 30 ms was asked
    timeline.pause(kBaseNs + 30 * kMs);
    timeline.resume(kBaseNs + 70 * kMs);
    add(60); // 70-80 would lie at 30-40 of the file, which holds sound already
    add(80);
    EXPECT_EQ(describe(placed), "0>0+960 20>20+960 80>40+960");
}

TEST(PauseTimeline, ASecondPauseOrAResumeWithoutOneChangesNothing)
{
    PauseTimeline timeline;
    timeline.resume(kBaseNs + 10 * kMs);
    timeline.pause(kBaseNs + 20 * kMs);
    timeline.pause(kBaseNs + 30 * kMs);
    timeline.resume(kBaseNs + 40 * kMs);
    EXPECT_EQ(describe(timeline.place(sound(0))), "0>0+960");
    EXPECT_EQ(describe(timeline.place(sound(40))), "40>20+960");
    EXPECT_FALSE(timeline.reachedStop(kBaseNs + 100 * kMs));
    timeline.stop(kBaseNs + 100 * kMs);
    EXPECT_TRUE(timeline.reachedStop(kBaseNs + 100 * kMs));
    EXPECT_FALSE(timeline.reachedStop(kBaseNs + 99 * kMs));
}

} // namespace

// The last frame before the stop lasts a whole frame time in the file: the
// sound goes on to its end, first to the next tick after the stop, then,
// once the picture has ended, to the end of the frame really kept.
TEST(PauseTimeline, TheSoundEndsWhereTheLastFrameEnds)
{
    struct Case {
        const char* name;
        std::vector<int> ticks; // frames placed, at these ticks of 40 ms
        bool pictureEnded;
        std::int64_t expectedStopMs;
        const char* expectedSound;
    };
    // The stop at 130 ms, between ticks 3 (120 ms) and 4 (160 ms).
    const Case cases[] = {
        {"NoFrameYet", {}, false, 130, "100>100+960 120>120+480"},
        {"BeforeThePictureEnds", {0, 1, 2, 3}, false, 160, "100>100+960 120>120+960 140>140+960"},
        {"TheLastFrameKept", {0, 1, 2, 3}, true, 160, "100>100+960 120>120+960 140>140+960"},
        // The frame of tick 3 never came: the picture ends with tick 2's.
        {"ALastFrameThatNeverCame", {0, 1, 2}, true, 120, "100>100+960"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseTimeline timeline;
        timeline.setFrameDuration(MediaTime::make(1, 25));
        for (int k : c.ticks)
            timeline.place(SampleBuffer::video(std::make_shared<platform::VideoFrame>(),
                                               MediaTime::fromNanoseconds(kBaseNs + k * 40 * kMs),
                                               MediaTime::make(1, 25)));
        timeline.stop(kBaseNs + 130 * kMs);
        if (!c.ticks.empty())
            timeline.place(frame(160)); // at the stop's next tick: left out
        if (c.pictureEnded)
            timeline.pictureEnded();
        EXPECT_EQ(timeline.soundStopNs(), kBaseNs + c.expectedStopMs * kMs);
        std::vector<SampleBuffer> placed;
        for (std::int64_t atMs : {100, 120, 140, 160}) {
            const auto some = timeline.place(sound(atMs));
            placed.insert(placed.end(), some.begin(), some.end());
        }
        EXPECT_EQ(describe(placed), c.expectedSound);
    }
}

// Sound goes into the file only as far as the picture is known to reach:
// dated ahead of the stop, or beside a frame due before the stop that never
// came, it would run on past the picture's end. What waited comes out with
// the frame that reaches it, or cut at the picture's end once that is known.
TEST(PauseTimeline, TheSoundWaitsForThePictureToReachIt)
{
    struct Step {
        char kind;        // 'V' a frame, 'A' sound (20 ms), 'S' the stop, 'E' the picture ended
        std::int64_t atMs;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected; // everything given out, in order
    };
    // 25 frames a second: a tick every 40 ms.
    const Case cases[] = {
        {"AFrameLetsOutTheSoundThatWaited",
         {{'V', 0}, {'A', 0}, {'A', 20}, {'A', 40}, {'A', 60}, {'V', 40}, {'V', 80}},
         "V0 0>0+960 20>20+960 V40 40>40+960 60>60+960 V80"},
        // The frame of tick 3 (120 ms) never came: the sound placed before
        // the picture ended stops where tick 2's frame ends.
        {"ALastFrameThatNeverCame",
         {{'V', 0}, {'V', 40}, {'V', 80}, {'S', 130}, {'V', 160}, {'A', 100}, {'A', 120}, {'A', 140}, {'E', 0}},
         "V0 V40 V80 100>100+960"},
        // A source that dates its sound ahead: given out before the stop was
        // asked, it ran past the picture's end.
        {"SoundDatedAheadOfTheStop",
         {{'V', 0}, {'V', 40}, {'V', 80}, {'V', 120}, {'A', 100}, {'A', 120}, {'A', 140}, {'A', 160}, {'A', 180},
          {'S', 130}, {'V', 160}, {'E', 0}},
         "V0 V40 V80 V120 100>100+960 120>120+960 140>140+960"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseTimeline timeline;
        timeline.setFrameDuration(MediaTime::make(1, 25));
        std::vector<SampleBuffer> placed;
        for (const Step& step : c.steps) {
            std::vector<SampleBuffer> some;
            if (step.kind == 'V')
                some = timeline.place(SampleBuffer::video(std::make_shared<platform::VideoFrame>(),
                                                          MediaTime::fromNanoseconds(kBaseNs + step.atMs * kMs),
                                                          MediaTime::make(1, 25)));
            else if (step.kind == 'A')
                some = timeline.place(sound(step.atMs));
            else if (step.kind == 'S')
                timeline.stop(kBaseNs + step.atMs * kMs);
            else
                some = timeline.pictureEnded();
            placed.insert(placed.end(), some.begin(), some.end());
        }
        EXPECT_EQ(describe(placed), c.expected);
    }
}
