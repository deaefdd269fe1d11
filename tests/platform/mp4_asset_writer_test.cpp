// The MPEG-4 writer on its own: what it does when the file fails under it.
#include "platform/media/Mp4AssetWriter.h"
#include "support/MediaProbe.h"
#include "support/SyntheticMedia.h"
#include "support/TestFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

#include <chrono>
#include <future>
#include <thread>

namespace {

QString outputPath(const QString& name)
{
    return QDir(testenv::home()).filePath(name);
}

TEST(Writer, AWriterThatFailedOnItsOwnStillCallsItsFinish)
{
    // The caller may have seen it writing just before the failure: a finish
    // asked for then must still come back, with the failure.
    testfiles::FileSizeLimit limit(256 * 1024);
    ASSERT_TRUE(limit.applied());

    using platform::Mp4AssetWriter;
    auto asset = Mp4AssetWriter::create(outputPath("fails.mp4"));
    ASSERT_TRUE(asset);
    Mp4AssetWriter::VideoSettings video;
    video.width = 320;
    video.height = 240;
    ASSERT_TRUE(asset->addVideoInput(video));
    ASSERT_TRUE(asset->startWriting(30.0));
    const auto buffers = synthetic::interleavedCapture({320, 240, 30.0}, std::nullopt, 30.0, synthetic::captureOrigin());
    asset->startSessionAtSourceTime(buffers.front().buffer.presentationTimeStamp());
    for (const auto& b : buffers) {
        for (int i = 0; i < 20000 && asset->status() == Mp4AssetWriter::Writing
                        && !asset->isReadyForMoreMediaData(platform::MediaType::Video);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (asset->status() != Mp4AssetWriter::Writing)
            break;
        asset->appendSampleBuffer(b.buffer);
    }
    for (int i = 0; i < 20000 && asset->status() == Mp4AssetWriter::Writing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    limit.lift();
    ASSERT_EQ(asset->status(), Mp4AssetWriter::Failed);

    std::promise<std::pair<Mp4AssetWriter::Status, QString>> done;
    auto result = done.get_future();
    asset->finishWriting([&done](Mp4AssetWriter::Status status, const QString& description) {
        done.set_value({status, description});
    });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto [status, description] = result.get();
    EXPECT_EQ(status, Mp4AssetWriter::Failed);
    EXPECT_FALSE(description.isEmpty());
}

// Sound is never left out for the pictures the encoder is still busy with,
// however small its runs (the live mix gives out a few frames at a time when
// the devices deliver so on a busy machine): every run is taken, and the
// file holds all of it.
TEST(Writer, SoundInTinyRunsBehindPicturesBeingEncodedIsTakenWhole)
{
    using platform::Mp4AssetWriter;
    const QString path = outputPath("tiny-runs.mp4");
    auto asset = Mp4AssetWriter::create(path);
    ASSERT_TRUE(asset);
    Mp4AssetWriter::VideoSettings video;
    video.width = 3840;
    video.height = 2160;
    ASSERT_TRUE(asset->addVideoInput(video));
    ASSERT_TRUE(asset->addAudioInput({2, 48000.0}));
    ASSERT_TRUE(asset->startWriting(30.0));
    const platform::MediaTime origin = synthetic::captureOrigin();
    asset->startSessionAtSourceTime(origin);
    // Pictures until the queue is full (the first ones at this size take the
    // encoder a tenth of a second each)...
    int frames = 0;
    while (asset->isReadyForMoreMediaData(platform::MediaType::Video) && frames < 64) {
        const auto pts = origin + platform::MediaTime::fromNanoseconds(std::int64_t(frames) * 1'000'000'000 / 30);
        ASSERT_TRUE(asset->appendSampleBuffer(
            synthetic::videoBuffer(synthetic::movingPattern(video.width, video.height, frames), pts, 30.0)));
        ++frames;
    }
    // ...and the sound of that time behind them, 4 frames a run.
    constexpr int kRunFrames = 4;
    constexpr int kRuns = 3000; // 0.25 s
    int refused = 0;
    for (int run = 0; run < kRuns; ++run) {
        const std::int64_t first = std::int64_t(run) * kRunFrames;
        const auto pts = origin + platform::MediaTime::fromNanoseconds(first * 1'000'000'000 / 48000);
        if (!asset->appendSampleBuffer(
                synthetic::audioBuffer(synthetic::sineChunk(48000.0, 2, kRunFrames, 1000.0, first), pts)))
            ++refused;
    }
    EXPECT_EQ(refused, 0) << "runs of sound left out";

    std::promise<Mp4AssetWriter::Status> done;
    auto result = done.get_future();
    asset->finishWriting([&done](Mp4AssetWriter::Status status, const QString&) { done.set_value(status); });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_EQ(result.get(), Mp4AssetWriter::Completed);
    const auto samples = mediaprobe::decodeAudio(path, 48000, 2);
    // All of it, give or take the encoder's last frame.
    EXPECT_GE(samples.frameCount(), kRuns * kRunFrames - 1024);
    EXPECT_GT(mediaprobe::toneAmplitude(samples.data, 2, 0, 48000.0, 1000.0), 0.4);
}

} // namespace
