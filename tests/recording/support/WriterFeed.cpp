/*
 * Feeds a writer no faster than it takes media and turns its finish callback into a return value,
 * so that a test can write a capture and check the outcome in plain sequence.
 */
#include "recording/support/WriterFeed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace writerfeed {

void feed(ZTAVWritter& writer, const std::vector<synthetic::TimedBuffer>& buffers)
{
    for (const auto& b : buffers) {
        if (writer.isRecording()) {
            // The wait is bounded: after 20000 sleeps of 1 ms the buffer is offered anyway, and
            // the check below decides.
            for (int i = 0; i < 20000 && !writer.isReadyForMoreMediaData(b.isVideo); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(writer.writeWithSampleBuffer(b.buffer, b.isVideo), WriteResult::Appended);
    }
}

std::pair<bool, QVariantMap> finish(ZTAVWritter& writer)
{
    std::promise<std::pair<bool, QVariantMap>> done;
    auto result = done.get_future();
    writer.stopWritingWithFinishWrittingWithBlock(
        [&done](bool ok, const QVariantMap& info) { done.set_value({ok, info}); });
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return {false, {{"timeout", true}}};
    return result.get();
}

} // namespace writerfeed
