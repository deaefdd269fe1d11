// The MPEG-4 writer on its own: what it does when the file fails under it.
#include "platform/media/Mp4AssetWriter.h"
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

} // namespace
