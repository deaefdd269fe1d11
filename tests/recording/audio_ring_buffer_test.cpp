/*
 * Stores numbered frames in an AudioRingBuffer and checks which of them a fetch gives back, what
 * it answers, and which range the ring then reports. The table-driven test runs its stores first,
 * compares the bounds, and then runs its fetches against that settled ring. Separate tests cover
 * clearing and reallocating, frame sizes that are not a multiple of four bytes, and a producer and
 * a consumer working at once. Most of them build their data with framesFrom and sampleFor, so an
 * expected sample can be worked out from its frame number alone.
 */
#include "recording/audio/AudioRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Two 32-bit "channels" per frame; a frame's samples are derived from its number
// so that any misplaced or torn frame shows.
constexpr uint32_t kChannels = 2;
constexpr uint32_t kBytesPerFrame = kChannels * 4;

// The added 1 keeps sample values off zero for the frames used here, so stored sound cannot pass
// for silence: frame 0 gives 1 and 2, frame 100 gives 201 and 202.
uint32_t sampleFor(int64_t frame, uint32_t channel) { return uint32_t(frame) * 2 + channel + 1; }

std::vector<uint32_t> framesFrom(int64_t first, uint32_t count)
{
    std::vector<uint32_t> data;
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < kChannels; ++c)
            data.push_back(sampleFor(first + i, c));
    return data;
}

struct StoreStep {
    int64_t first;
    uint32_t count;
    bool accepted;
};

// The expected answer is negative when the block begins before the ring's start: 98 against a
// start of 100 gives -2. Otherwise it is the distance between the block's end and the ring's end,
// whichever lies further on. With 100 to 108 held, 4 frames at 102 end at 106 and give 2, while 8
// frames at 104 end at 112 and give 4. A positive answer alone therefore does not tell whether
// anything was copied, which is why the copied frames are listed separately.
struct FetchStep {
    int64_t first;
    uint32_t count;
    double answer;
    // Per fetched frame: true = its own stored samples, false = silence.
    // Empty when nothing is copied (the destination stays untouched).
    std::vector<bool> stored;
};

// The bounds are those expected after the last store, with endFrame one past the newest frame: 8
// frames stored at 100 give 100 and 108.
struct RingCase {
    const char* name;
    uint32_t capacity;
    std::vector<StoreStep> stores;
    int64_t startFrame;
    int64_t endFrame;
    std::vector<FetchStep> fetches;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

std::vector<bool> all(uint32_t n, bool value) { return std::vector<bool>(n, value); }

std::vector<bool> concat(std::vector<bool> a, const std::vector<bool>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AudioRingBufferTable : public testing::TestWithParam<RingCase> {};

TEST_P(AudioRingBufferTable, StoresAndFetchesBySampleTime)
{
    const RingCase& c = GetParam();
    AudioRingBuffer ring(kBytesPerFrame, c.capacity);
    EXPECT_EQ(ring.capacityBytes(), kBytesPerFrame * c.capacity);

    for (const StoreStep& s : c.stores) {
        const std::vector<uint32_t> data = framesFrom(s.first, s.count);
        // A refused store must also leave the ring as it was; the bounds and fetches checked below
        // would show a partial write.
        EXPECT_EQ(ring.Store(data.data(), s.count, s.first), s.accepted) << "store at " << s.first;
    }
    EXPECT_EQ(ring.startFrame(), c.startFrame);
    EXPECT_EQ(ring.endFrame(), c.endFrame);

    for (const FetchStep& f : c.fetches) {
        // A non-zero filler tells a destination left alone from one filled with silence, which is
        // zero.
        const uint32_t marker = 0xDEADBEEF;
        std::vector<uint32_t> out(size_t(f.count) * kChannels, marker);
        EXPECT_EQ(ring.Fetch(out.data(), f.count, f.first), f.answer) << "fetch at " << f.first;
        for (uint32_t i = 0; i < f.count; ++i) {
            for (uint32_t ch = 0; ch < kChannels; ++ch) {
                const uint32_t got = out[i * kChannels + ch];
                // This test has to come first, because an empty list must not be indexed by frame.
                if (f.stored.empty())
                    EXPECT_EQ(got, marker) << "fetch at " << f.first << " copied frame " << i;
                else if (f.stored[i])
                    EXPECT_EQ(got, sampleFor(f.first + i, ch)) << "fetch at " << f.first << " frame " << i;
                else
                    EXPECT_EQ(got, 0u) << "fetch at " << f.first << " frame " << i << " should be silent";
            }
        }
    }
}

// The expected bounds follow from the capacity. Storing 1 to 6 and then 7 to 11 in 8 frames ends
// at 12, so the start moves to 12 - 8 = 4. With 1 to 6 and then 9 to 10, the end is 11 and the
// start 3, and the skipped frames 7 and 8 read as silence. A store at 30 after 10 to 13 leaves
// none of the old frames within 8 of the new end, so the start becomes 30 and not 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioRingBufferTable,
    testing::Values(
        RingCase {"store_then_fetch_same_frames", 16, {{100, 8, true}}, 100, 108,
                  {{100, 8, 0.0, all(8, true)}, {102, 4, 2.0, all(4, true)}}},
        RingCase {"fetch_not_yet_stored_is_positive_and_copies_nothing", 16, {{100, 8, true}}, 100, 108,
                  {{104, 8, 4.0, {}}, {200, 2, 94.0, {}}}},
        RingCase {"fetch_before_start_is_negative_and_copies_nothing", 16, {{100, 8, true}}, 100, 108,
                  {{98, 4, -2.0, {}}}},
        RingCase {"wrap_around_keeps_the_newest_capacity_frames", 8, {{1, 6, true}, {7, 5, true}}, 4, 12,
                  {{4, 8, 0.0, all(8, true)}, {9, 3, 0.0, all(3, true)}, {3, 2, -1.0, {}}}},
        RingCase {"a_gap_between_stores_reads_as_silence", 16, {{1, 4, true}, {7, 2, true}}, 1, 9,
                  {{1, 8, 0.0, concat(concat(all(4, true), all(2, false)), all(2, true))}}},
        RingCase {"a_gap_across_the_end_of_the_block_reads_as_silence", 8, {{1, 6, true}, {9, 2, true}}, 3, 11,
                  {{3, 8, 0.0, concat(concat(all(4, true), all(2, false)), all(2, true))}}},
        RingCase {"more_frames_than_capacity_are_refused", 8, {{10, 4, true}, {14, 9, false}}, 10, 14,
                  {{10, 4, 0.0, all(4, true)}}},
        RingCase {"frame_zero_counts_as_empty_so_the_next_store_restarts", 16, {{0, 4, true}, {4, 4, true}}, 4, 8,
                  {{0, 4, -4.0, {}}, {4, 4, 0.0, all(4, true)}}},
        RingCase {"a_jump_beyond_capacity_restarts_the_ring", 8, {{10, 4, true}, {30, 2, true}}, 30, 32,
                  {{10, 4, -20.0, {}}, {30, 2, 0.0, all(2, true)}}},
        RingCase {"storing_older_frames_again_keeps_the_bounds", 16, {{10, 8, true}, {12, 2, true}}, 10, 18,
                  {{10, 8, 0.0, all(8, true)}}},
        RingCase {"an_empty_store_changes_nothing", 16, {{100, 8, true}, {104, 0, true}}, 100, 108,
                  {{100, 8, 0.0, all(8, true)}}},
        RingCase {"an_empty_ring_answers_not_yet_stored", 16, {}, 0, 0, {{5, 3, 8.0, {}}}}),
    [](const testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

TEST(AudioRingBuffer, ClearEmptiesAndSilences)
{
    AudioRingBuffer ring(kBytesPerFrame, 16);
    const std::vector<uint32_t> data = framesFrom(50, 8);
    ASSERT_TRUE(ring.Store(data.data(), 8, 50));
    EXPECT_EQ(ring.Clear(), 0);
    EXPECT_EQ(ring.startFrame(), 0);
    EXPECT_EQ(ring.endFrame(), 0);
    std::vector<uint32_t> out(8 * kChannels, 7);
    // An empty ring has its end at 0, so a block that was held before the clearing now counts as
    // not yet stored.
    EXPECT_GT(ring.Fetch(out.data(), 8, 50), 0.0);

    // Reallocation with another frame size starts empty and zeroed too.
    EXPECT_EQ(ring.Allocate(4, 10), 0);
    // Frame size comes first and capacity second: 4 bytes times 10 frames.
    EXPECT_EQ(ring.capacityBytes(), 40u);
    EXPECT_EQ(ring.endFrame(), 0);
}

TEST(AudioRingBuffer, FrameSizesThatAreNoWholeWordsRoundTrip)
{
    // The whole block is 15 bytes, so neither a frame nor the ring is a multiple of four bytes.
    AudioRingBuffer ring(3, 5);
    const unsigned char first[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const unsigned char second[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    ASSERT_TRUE(ring.Store(first, 3, 20));
    ASSERT_TRUE(ring.Store(second, 3, 23)); // wraps: frames 21..25 remain
    unsigned char out[15] = {};
    EXPECT_EQ(ring.Fetch(out, 5, 21), 0.0);
    // Frame 20, bytes 1 to 3, has been pushed out, so the oldest byte left is 4.
    const unsigned char expected[15] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(out[i], expected[i]) << "byte " << i;
}

// One producer and one consumer on two threads, the consumer reading close
// behind and sometimes over the frames being replaced: every frame it is given
// is either exactly what was stored for that frame number or silence.
TEST(AudioRingBuffer, ConcurrentProducerAndConsumerNeverSeeTornFrames)
{
    // The ring holds eight chunks, so each further store replaces the oldest chunk, where half of
    // the consumer's fetches aim.
    constexpr uint32_t kCapacity = 256;
    constexpr uint32_t kChunk = 32;
    constexpr int64_t kLastFrame = 400000;
    AudioRingBuffer ring(kBytesPerFrame, kCapacity);
    // Holds the frame after the last one stored. The release store after Store pairs with the
    // consumer's acquire load, so a consumer that sees this number also sees those frames in the
    // ring.
    std::atomic<int64_t> produced {0};
    // The two threads overlap however they are scheduled: the producer starts
    // once the consumer runs and goes on until the consumer fetched enough.
    constexpr int64_t kFetches = 20000;
    std::atomic<bool> consumerRunning {false};
    std::atomic<int64_t> fetches {0};
    std::atomic<bool> producerDone {false};

    std::thread producer([&] {
        while (!consumerRunning.load())
            std::this_thread::yield();
        // Numbering starts at 1 because a ring that ends at frame 0 counts as empty. Either unmet
        // condition keeps the loop going, so a slow consumer still gets its full number of
        // fetches.
        for (int64_t frame = 1; frame < kLastFrame || fetches.load() < kFetches; frame += kChunk) {
            const std::vector<uint32_t> data = framesFrom(frame, kChunk);
            ring.Store(data.data(), kChunk, frame);
            produced.store(frame + kChunk, std::memory_order_release);
        }
        producerDone.store(true);
    });

    int64_t bad = 0;
    int64_t delivered = 0;
    std::vector<uint32_t> out(kCapacity * kChannels);
    consumerRunning.store(true);
    while (!producerDone.load()) {
        // With end at 1025, the near fetch starts at 961 and the far one at 770. The ring then
        // holds 769 to 1024, and the next store moves its start to 801, right through the far
        // block.
        const int64_t end = produced.load(std::memory_order_acquire);
        // Alternately just behind the producer and at the oldest frames held.
        const int64_t first = (delivered % 2) ? end - kChunk * 2 : end - kCapacity + 1;
        // Too little has been produced yet. Skipping leaves delivered unchanged, so the first
        // fetch is a far one and waits until end reaches 257.
        if (first < 1)
            continue;
        std::fill(out.begin(), out.end(), 0xFFFFFFFF);
        const double answer = ring.Fetch(out.data(), kChunk, first);
        // The producer overtook this block, which is allowed; only a sample that is neither filler
        // nor zero counts as torn. In the other branch even silence is an error, since the
        // producer leaves no gaps.
        if (answer < 0) {
            // Nothing valid was copied: the block is either untouched or silent.
            for (uint32_t i = 0; i < kChunk * kChannels; ++i)
                if (out[i] != 0xFFFFFFFF && out[i] != 0)
                    ++bad;
        } else {
            // The frames asked for were all published before the fetch began,
            // so a non-negative answer means they were copied.
            for (uint32_t i = 0; i < kChunk; ++i)
                for (uint32_t ch = 0; ch < kChannels; ++ch)
                    if (out[i * kChannels + ch] != sampleFor(first + i, ch))
                        ++bad;
        }
        ++delivered;
        // Overtaken fetches count too. The producer waits for this number, so it must go up on
        // every fetch or the test would not end.
        fetches.store(delivered);
    }
    producer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GE(delivered, kFetches);
}

} // namespace
