// The sample writer end to end: synthetic frames and tones in, an MPEG-4 file
// out, checked with ffprobe; and the ways writing can fail.

#include "platform/DispatchQueue.h"
#include "platform/media/BgrxToYuv.h"
#include "platform/media/UnchangedBlocks.h"
#include "recording/CaptureWritingSteps.h"
#include "recording/ZTAVRecorder.h"
#include "platform/media/AudioFileWriter.h"
#include "recording/ZTAVVideoWritter.h"
#include "recording/support/WriterFeed.h"
#include "support/MediaProbe.h"
#include "support/SyntheticMedia.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using platform::MediaTime;
using platform::SampleBuffer;

namespace {

QString outputPath(const QString& name)
{
    return QDir(testenv::home()).filePath(name);
}

using writerfeed::feed;
using writerfeed::finish;

struct FileCase {
    const char* name;
    int width;
    int height;
    int expectedWidth;
    int expectedHeight;
    std::optional<synthetic::AudioSettings> audio;
    QString expectedLayout; // ffprobe's channel_layout; empty: not checked
};

// Test output names the case instead of dumping its bytes.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriterFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(WriterFiles, MakesAPlayableMpeg4File)
{
    const FileCase& c = GetParam();
    const QString path = outputPath(QString("%1.mp4").arg(c.name));
    const int channels = c.audio ? c.audio->channels : 0;
    const double rate = c.audio ? c.audio->sampleRate : 0.0;
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, c.width, c.height, channels, rate);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->isRecording());

    // Audio starts 0.3 s before the first frame: that part is not in the file.
    const auto buffers = synthetic::interleavedCapture({c.width, c.height, 30.0}, c.audio, 3.0,
                                                       synthetic::captureOrigin(), c.audio ? 0.3 : 0.0);
    feed(*writer, buffers);
    EXPECT_TRUE(writer->isRecording());
    const auto [ok, info] = finish(*writer);
    ASSERT_TRUE(ok) << info.value(kAVRecorderErrorDomainKey).toString().toStdString();
    EXPECT_FALSE(writer->isRecording());

    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_TRUE(probe.formatName.contains("mp4"));
    const auto videos = probe.streamsOfType("video");
    ASSERT_EQ(videos.size(), 1);
    const auto& v = videos.first();
    EXPECT_EQ(v.codecName, "h264");
    EXPECT_EQ(v.pixFmt, "yuv420p");
    EXPECT_EQ(v.width, c.expectedWidth);
    EXPECT_EQ(v.height, c.expectedHeight);
    EXPECT_NEAR(v.avgFrameRate, 30.0, 1.5);
    EXPECT_EQ(v.nbFrames, 90);
    EXPECT_NEAR(v.startTime, 0.0, 0.001);
    EXPECT_NEAR(probe.duration, 3.0, 0.1);

    // The settings travel in the first video packet, right after the audio
    // encoder's priming packet: within the first few KB.
    EXPECT_TRUE(mediaprobe::x264SettingsText(path, 4096).contains("bitrate=8000 "))
        << mediaprobe::x264SettingsText(path).toStdString();
    EXPECT_TRUE(mediaprobe::moovAfterMdat(path)) << mediaprobe::topLevelBoxes(path).join(",").toStdString();

    const auto times = mediaprobe::framePresentationTimes(path);
    ASSERT_EQ(times.size(), 90u);
    for (std::size_t i = 1; i < times.size(); ++i)
        ASSERT_GT(times[i], times[i - 1]) << "frame " << i;

    const auto audios = probe.streamsOfType("audio");
    if (!c.audio) {
        EXPECT_TRUE(audios.isEmpty());
        return;
    }
    ASSERT_EQ(audios.size(), 1);
    const auto& a = audios.first();
    EXPECT_EQ(a.codecName, "aac");
    EXPECT_EQ(a.profile, "LC");
    EXPECT_EQ(a.sampleRate, static_cast<int>(c.audio->sampleRate));
    EXPECT_EQ(a.channels, c.audio->channels);
    if (!c.expectedLayout.isEmpty())
        EXPECT_EQ(a.channelLayout, c.expectedLayout);
    EXPECT_NEAR(static_cast<double>(a.bitRate), 128000.0, 12800.0);
    EXPECT_GE(a.startTime, 0.0);
    EXPECT_LT(a.startTime, 0.1);
    EXPECT_NEAR(a.duration, 3.0, 0.1);

    // Audio packets follow their samples.
    const auto audioPackets = mediaprobe::packets(path, "a:0");
    ASSERT_GT(audioPackets.size(), 10);
    for (int i = 1; i < audioPackets.size() - 1; ++i)
        ASSERT_NEAR(audioPackets[i].pts - audioPackets[i - 1].pts, 1024.0 / c.audio->sampleRate, 1e-6) << i;

    // And carry the tone.
    const auto samples = mediaprobe::decodeAudio(path, a.sampleRate, a.channels);
    ASSERT_GT(samples.frameCount(), a.sampleRate);
    EXPECT_GT(mediaprobe::toneAmplitude(samples.data, samples.channels, 0, a.sampleRate, c.audio->frequency), 0.3);
}

synthetic::AudioSettings audioSettings(double rate, int channels)
{
    synthetic::AudioSettings settings;
    settings.sampleRate = rate;
    settings.channels = channels;
    settings.framesPerChunk = static_cast<int>(rate / 50);
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriterFiles,
    ::testing::Values(FileCase{"VideoOnly", 320, 240, 320, 240, std::nullopt, {}},
                      FileCase{"StereoAt48k", 640, 480, 640, 480, audioSettings(48000, 2), "stereo"},
                      FileCase{"OddSizeRoundedDown", 201, 101, 200, 100, std::nullopt, {}},
                      FileCase{"MonoAt44k", 320, 240, 320, 240, audioSettings(44100, 1), "mono"},
                      FileCase{"FourChannels", 320, 240, 320, 240, audioSettings(48000, 4), "4.0"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Sound lies where it was captured against the picture however it begins:
// before the first frame (what lies before it is left out, to the frame),
// with it, or later (the first run after the first frame, or the first the
// live mix gives after waiting for a late source): a click 800 ms after the
// first frame is 800 ms into the file.
TEST(Writer, SoundKeepsItsPlaceHoweverItBegins)
{
    for (const int soundFromMs : {-15, 0, 10, 50, 100, 700}) {
        SCOPED_TRACE(soundFromMs);
        const QString path = outputPath(QStringLiteral("sound-from-%1.mp4").arg(soundFromMs));
        auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, 64, 64, 2, 48000.0);
        ASSERT_TRUE(writer);
        const std::int64_t origin = synthetic::captureOrigin().nanoseconds();
        std::vector<synthetic::TimedBuffer> buffers;
        for (int ms = std::min(0, soundFromMs); ms < 1500; ++ms) {
            if (ms >= 0 && ms % 33 == 0)
                buffers.push_back({synthetic::videoBuffer(synthetic::movingPattern(64, 64, ms / 33 + 1),
                                                          MediaTime::fromNanoseconds(origin + std::int64_t(ms) * 1'000'000),
                                                          30.0),
                                   true});
            if (ms >= soundFromMs && (ms - soundFromMs) % 20 == 0) {
                auto chunk = std::make_shared<platform::AudioChunk>();
                chunk->format = {48000.0, 2};
                chunk->frameCount = 960;
                for (int i = 0; i < 960; ++i) {
                    const float v = std::int64_t(ms) * 48 + i == 800 * 48 ? 1.0f : 0.0f;
                    chunk->samples.push_back(v);
                    chunk->samples.push_back(v);
                }
                buffers.push_back({synthetic::audioBuffer(chunk, MediaTime::fromNanoseconds(origin + std::int64_t(ms) * 1'000'000)),
                                   false});
            }
        }
        // The first frame makes the file; sound before it is what a source
        // delivered before it.
        std::stable_partition(buffers.begin(), buffers.end(), [](const synthetic::TimedBuffer& b) {
            return b.isVideo && b.buffer.presentationTimeStamp().nanoseconds() == synthetic::captureOrigin().nanoseconds();
        });
        feed(*writer, buffers);
        const auto [ok, info] = finish(*writer);
        ASSERT_TRUE(ok);
        const auto probe = mediaprobe::probe(path);
        const auto audio = probe.streamsOfType(QStringLiteral("audio"));
        ASSERT_EQ(audio.size(), 1);
        const mediaprobe::Samples samples = mediaprobe::decodeAudio(path, 48000, 1);
        std::size_t loudest = 0;
        for (std::size_t i = 0; i < samples.data.size(); ++i)
            if (std::abs(samples.data[i]) > std::abs(samples.data[loudest]))
                loudest = i;
        EXPECT_NEAR(audio[0].startTime * 1e3 + double(loudest) / 48.0, 800.0, 0.5);
    }
}

// The pictures of the still-stretch test: 64x48, 4x3 blocks.
struct StillCase {
    const char* name;
    platform::PixelFormat format; // BGRX as a camera gives it, I420 with its unchanged blocks as the screen does
};

void PrintTo(const StillCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriterStill : public ::testing::TestWithParam<StillCase> {};

// A frame at every tick, whatever the screen does: a picture that stands
// still is written as copies of it (a few bytes each, not encoded again),
// ticks the source missed get copies too, a change is encoded at once (the
// encoder told which blocks changed when the frame follows the one encoded
// last), also one that claims to be unchanged after a frame that never
// arrived (its blocks were compared with that frame: not to be trusted).
// The file has a constant 30 fps for FFmpeg and GStreamer and shows what
// was captured.
TEST_P(WriterStill, StillStretchesAreCopiesAndEveryTickHasItsFrame)
{
    const StillCase& c = GetParam();
    constexpr int kWidth = 64, kHeight = 48;
    const QString path = outputPath(QStringLiteral("still-%1.mp4").arg(QString::fromLatin1(c.name)));
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, kWidth, kHeight, 0, 0.0);
    // A: blue; B: A with a white block at block (1, 1); C: green; D: red.
    const auto picture = [&](int which) {
        auto bgrx = synthetic::solidFrame(kWidth, kHeight, which == 2 ? 40 : which == 3 ? 30 : 200,
                                          which == 2 ? 190 : 40, which == 3 ? 210 : 40);
        if (which == 1)
            for (int y = 16; y < 32; ++y)
                std::fill(bgrx->pixels.begin() + y * bgrx->stride + 16 * 4,
                          bgrx->pixels.begin() + y * bgrx->stride + 32 * 4, std::uint8_t(255));
        if (c.format == platform::PixelFormat::BGRX)
            return bgrx;
        auto yuv = std::make_shared<platform::VideoFrame>(platform::VideoFrame::i420(kWidth, kHeight));
        platform::BgrxToYuv::convert(bgrx->pixels.data(), bgrx->stride, yuv->plane(0), yuv->stride, yuv->plane(1),
                                     yuv->plane(2), yuv->chromaStride, kWidth, kHeight);
        return yuv;
    };
    const auto compared = [&](std::shared_ptr<platform::VideoFrame> frame,
                              const std::shared_ptr<platform::VideoFrame>& before) {
        if (c.format == platform::PixelFormat::I420) {
            frame->unchangedBlocks.assign(platform::UnchangedBlocks::blockCount(kWidth, kHeight), 7);
            platform::UnchangedBlocks::compareRows(*frame, *before, 0, 3);
        }
        return frame;
    };
    // 4 s at 30 fps. 0: A; 1-29 A again ("same as previous", numbered on);
    // 30: B (numbered on: one block changed); 31-59: B again; 60: C, which
    // claims to be the same as the frame before, but its number says that
    // one was lost (and it was C too); 61-89: frame 60 handed on again (its
    // own number); 90-99: ticks the source missed; 100: D; 101-119: D again.
    std::vector<std::shared_ptr<platform::VideoFrame>> frames(120);
    std::uint64_t number = 0;
    for (int i = 0; i < 120; ++i) {
        if (i == 0) {
            frames[i] = picture(0);
        } else if (i == 30) {
            frames[i] = compared(picture(1), frames[i - 1]);
        } else if (i == 60) {
            frames[i] = compared(picture(2), picture(2));
            number += 5;
        } else if (i == 100) {
            frames[i] = picture(3);
        } else if (i > 60 && i < 90) {
            frames[i] = frames[60];
        } else if (i >= 90 && i < 100) {
            continue;
        } else {
            auto again = std::make_shared<platform::VideoFrame>(*frames[i - 1]);
            again->sameAsPrevious = true;
            frames[i] = compared(again, frames[i - 1]);
        }
        if (frames[i] != frames[60] || i == 60)
            frames[i]->sequenceNumber = ++number;
        frames[i]->sameAsPrevious = frames[i]->sameAsPrevious || i == 60;
    }
    const MediaTime origin = synthetic::captureOrigin();
    std::vector<synthetic::TimedBuffer> buffers;
    for (int i = 0; i < 120; ++i)
        if (frames[i])
            buffers.push_back({synthetic::videoBuffer(frames[i], MediaTime::fromNanoseconds(
                                                                     origin.nanoseconds() + i * 1'000'000'000LL / 30),
                                                      30.0),
                               true});
    feed(*writer, buffers);
    ASSERT_TRUE(finish(*writer).first);
    // The four changes encoded, and each once more three ticks later (what
    // stood still since, coded finer); everything else copies.
    const std::set<int> encoded{0, 3, 30, 33, 60, 63, 100, 103};
    EXPECT_EQ(writer->videoFramesCopied(), 120 - qint64(encoded.size()));

    // Every tick a frame, each lasting one frame period; a copy is a few
    // bytes.
    const auto packets = mediaprobe::packets(path);
    ASSERT_EQ(packets.size(), 120);
    for (int i = 0; i < 120; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(packets[i].pts, i / 30.0, 0.0001);
        EXPECT_NEAR(packets[i].duration, 1 / 30.0, 0.0001);
        if (!encoded.count(i))
            EXPECT_LE(packets[i].size, 40);
    }
    EXPECT_TRUE(packets[0].keyFrame);
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_NEAR(probe.duration, 4.0, 0.01);
    const auto video = probe.streamsOfType("video");
    ASSERT_EQ(video.size(), 1);
    EXPECT_NEAR(video.first().avgFrameRate, 30.0, 0.01);
    EXPECT_EQ(video.first().raw.value("r_frame_rate").toString(), QStringLiteral("30/1"));
    // The stream's own timing says what the file does: a fixed 30 fps.
    const mediaprobe::H264Timing timing = mediaprobe::h264Timing(path);
    ASSERT_TRUE(timing.present);
    EXPECT_TRUE(timing.fixedFrameRate);
    EXPECT_DOUBLE_EQ(timing.frameRate(), 30.0);

    // What was captured, picture by picture.
    const auto pictures = mediaprobe::decodePictures(path, 30.0, kWidth, kHeight);
    ASSERT_EQ(pictures.size(), 120);
    const auto near = [](const std::vector<int>& rgb, int r, int g, int b) {
        return std::abs(rgb[0] - r) < 24 && std::abs(rgb[1] - g) < 24 && std::abs(rgb[2] - b) < 24;
    };
    for (int i = 0; i < 120; ++i) {
        SCOPED_TRACE(i);
        const auto centre = pictures[i].pixel(24, 24); // in block (1, 1)
        const auto corner = pictures[i].pixel(52, 40); // in block (3, 2)
        if (i < 30) {
            EXPECT_TRUE(near(centre, 40, 40, 200));
        } else if (i < 60) {
            EXPECT_TRUE(near(centre, 255, 255, 255));
            EXPECT_TRUE(near(corner, 40, 40, 200));
        } else if (i < 100) {
            EXPECT_TRUE(near(centre, 40, 190, 40));
            EXPECT_TRUE(near(corner, 40, 190, 40));
        } else {
            EXPECT_TRUE(near(centre, 210, 40, 30));
        }
    }

    const mediaprobe::GstreamerDecode gst = mediaprobe::decodeWithGstreamer(path);
    ASSERT_TRUE(gst.ok) << gst.error.toStdString();
    ASSERT_EQ(gst.pts.size(), 120u);
    for (std::size_t i = 0; i < 120; ++i) {
        EXPECT_NEAR(gst.pts[i], i / 30.0, 0.0001) << i;
        EXPECT_NEAR(gst.durations[i], 1 / 30.0, 0.0001) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Writer, WriterStill,
                         ::testing::Values(StillCase{"Bgrx", platform::PixelFormat::BGRX},
                                           StillCase{"I420WithItsBlocks", platform::PixelFormat::I420}),
                         [](const ::testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

// 3840x2160 at 60 frames a second, every frame a new picture, as the screen
// source gives them (YUV 4:2:0, handed to the encoder without a copy): every
// frame is in the file at its time, and GStreamer decodes them all.
TEST(Writer, A4KStreamAt60FramesASecondHoldsEveryFrame)
{
    constexpr int kWidth = 3840, kHeight = 2160, kFrames = 90;
    const QString path = outputPath("4k60.mp4");
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, kWidth, kHeight, 0, 0.0);
    // A few distinct pictures in turn: a band that moves down.
    std::vector<std::shared_ptr<platform::VideoFrame>> pictures;
    for (int p = 0; p < 6; ++p) {
        auto frame = std::make_shared<platform::VideoFrame>(platform::VideoFrame::i420(kWidth, kHeight));
        std::fill(frame->plane(0), frame->plane(0) + frame->lumaBytes(), std::uint8_t(40));
        std::fill(frame->plane(1), frame->plane(1) + 2 * frame->chromaBytes(), std::uint8_t(128));
        for (int y = p * 300; y < p * 300 + 200; ++y)
            std::fill(frame->plane(0) + std::size_t(y) * frame->stride, frame->plane(0) + std::size_t(y + 1) * frame->stride,
                      std::uint8_t(220));
        pictures.push_back(frame);
    }
    const MediaTime origin = synthetic::captureOrigin();
    for (int i = 0; i < kFrames; ++i) {
        // Numbered on: each frame is a change. Made as it is handed over,
        // so that only the frames in the writer's queue are in memory.
        auto frame = std::make_shared<platform::VideoFrame>(*pictures[std::size_t(i % 6)]);
        frame->sequenceNumber = std::uint64_t(i + 1);
        const MediaTime pts = MediaTime::fromNanoseconds(origin.nanoseconds() + i * 1'000'000'000LL / 60);
        feed(*writer, {{synthetic::videoBuffer(frame, pts, 60.0), true}});
    }
    ASSERT_TRUE(finish(*writer).first);

    const auto packets = mediaprobe::packets(path);
    ASSERT_EQ(packets.size(), kFrames);
    for (int i = 0; i < kFrames; ++i)
        ASSERT_NEAR(packets[i].pts, i / 60.0, 0.0001) << "frame " << i;
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto video = probe.streamsOfType("video");
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(QSize(video.first().width, video.first().height), QSize(kWidth, kHeight));
    EXPECT_NEAR(probe.duration, kFrames / 60.0, 0.01);
    const mediaprobe::GstreamerDecode gst = mediaprobe::decodeWithGstreamer(path);
    ASSERT_TRUE(gst.ok) << gst.error.toStdString();
    EXPECT_EQ(gst.pts.size(), std::size_t(kFrames));
}

TEST(Writer, DropsVideoWhoseTimeDoesNotMoveForward)
{
    const QString path = outputPath("repeat.mp4");
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, 64, 48, 0, 0.0);
    const MediaTime origin = synthetic::captureOrigin();
    std::vector<synthetic::TimedBuffer> buffers;
    for (int i : {0, 1, 2, 2, 1, 3, 4}) {
        const MediaTime pts = MediaTime::fromNanoseconds(origin.nanoseconds() + i * 33333333LL);
        buffers.push_back({synthetic::videoBuffer(synthetic::movingPattern(64, 48, i), pts, 30.0), true});
    }
    feed(*writer, buffers);
    ASSERT_TRUE(finish(*writer).first);
    const auto times = mediaprobe::framePresentationTimes(path);
    ASSERT_EQ(times.size(), 5u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]);
}

TEST(Writer, AnUnwritableFolderFailsTheFirstVideoBuffer)
{
    const QString path = QDir(testenv::home()).filePath("missing-folder/out.mp4");
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, 320, 240, 2, 48000.0);
    const auto buffers = synthetic::interleavedCapture({320, 240, 30.0}, audioSettings(48000, 2), 0.2,
                                                       synthetic::captureOrigin(), 0.1);
    std::vector<WriteResult> results;
    for (const auto& b : buffers)
        results.push_back(writer->writeWithSampleBuffer(b.buffer, b.isVideo));
    // Audio before the first frame is dropped (0); the first frame cannot start (1).
    ASSERT_FALSE(buffers.front().isVideo);
    EXPECT_EQ(results.front(), WriteResult::Appended);
    const auto firstVideo = std::find_if(buffers.begin(), buffers.end(), [](const auto& b) { return b.isVideo; });
    EXPECT_EQ(results[firstVideo - buffers.begin()], WriteResult::StartFailed);
    EXPECT_FALSE(writer->isRecording());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(Writer, ADiskThatIsFullFromTheStartFailsTheFirstVideoBuffer)
{
    // A file size limit of nothing stands in for a disk without room: the
    // file is made, its first write refused.
    testfiles::FileSizeLimit limit(0);
    ASSERT_TRUE(limit.applied());
    const QString path = outputPath("no-room.mp4");
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, 320, 240, 0, 0.0);
    const auto buffers = synthetic::interleavedCapture({320, 240, 30.0}, std::nullopt, 0.1, synthetic::captureOrigin());
    EXPECT_EQ(writer->writeWithSampleBuffer(buffers.front().buffer, true), WriteResult::StartFailed);
    limit.lift();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// What may stand where a writer is asked to write: it is left as it was and
// the writer fails to start.
struct StandingCase {
    const char* name;
    std::function<void(const QString& path, const QString& elsewhere)> place;
};

const StandingCase kStanding[] = {
    {"a file", [](const QString& p, const QString&) { testfiles::writeFile(p, "kept"); }},
    {"a read-only file",
     [](const QString& p, const QString&) {
         testfiles::writeFile(p, "kept");
         QFile::setPermissions(p, QFile::ReadOwner);
     }},
    {"a link", [](const QString& p, const QString& elsewhere) {
         testfiles::writeFile(elsewhere, "kept");
         QFile::link(elsewhere, p);
     }},
    {"a dangling link", [](const QString& p, const QString& elsewhere) { QFile::link(elsewhere, p); }},
};

void expectLeftAsItWas(const StandingCase& c, const QString& path, const QString& elsewhere)
{
    SCOPED_TRACE(c.name);
    const QFileInfo info(path);
    if (info.isSymLink()) {
        EXPECT_EQ(info.symLinkTarget(), elsewhere);
        EXPECT_EQ(testfiles::readFile(elsewhere), QFileInfo::exists(elsewhere) ? "kept" : "<unreadable>");
    } else {
        EXPECT_EQ(testfiles::readFile(path), "kept");
    }
}

TEST(Writer, TheWritersNeverWriteOverOrThroughWhatStandsAtTheirPath)
{
    int n = 0;
    for (const StandingCase& c : kStanding) {
        for (const char* extension : {"mp4", "m4a"}) {
            SCOPED_TRACE(std::string(c.name) + " " + extension);
            ++n;
            const QString path = outputPath(QStringLiteral("standing-%1.%2").arg(n).arg(QLatin1String(extension)));
            const QString elsewhere = outputPath(QStringLiteral("elsewhere-%1").arg(n));
            c.place(path, elsewhere);
            const bool targetExisted = QFileInfo::exists(elsewhere);
            if (QLatin1String(extension) == QLatin1String("mp4")) {
                // The recording's writer.
                auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, 320, 240, 0, 0.0);
                const auto buffers =
                    synthetic::interleavedCapture({320, 240, 30.0}, std::nullopt, 0.1, synthetic::captureOrigin());
                EXPECT_EQ(writer->writeWithSampleBuffer(buffers.front().buffer, true), WriteResult::StartFailed);
            } else {
                // The microphone track's.
                platform::AudioFileWriter writer;
                platform::Error error;
                EXPECT_FALSE(writer.open(path, {}, &error));
                EXPECT_FALSE(error.localizedDescription().isEmpty());
            }
            expectLeftAsItWas(c, path, elsewhere);
            EXPECT_EQ(QFileInfo::exists(elsewhere), targetExisted);
        }
    }
}

TEST(Writer, FinishingAWriterThatNeverStartedDoesNothing)
{
    const QString path = outputPath("never.mp4");
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, 320, 240, 0, 0.0);
    bool called = false;
    writer->stopWritingWithFinishWrittingWithBlock([&called](bool, const QVariantMap&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(Writer, MakingTheWriterLeavesAnOlderFileAtThePath)
{
    const QString path = outputPath("old.mp4");
    testfiles::writeFile(path, "old recording");
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, 320, 240, 0, 0.0);
    EXPECT_EQ(testfiles::readFile(path), "old recording");
    EXPECT_EQ(writer->outputFilePath(), path);
    EXPECT_EQ(writer->startTime().value, 0);
}

// The steps over the real writer: what a recorder's delegate sees.
class StepsDelegate : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap& info) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
        infos.push_back(info.value(kAVRecorderErrorDomainKey).toString());
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString& path) override
    {
        std::lock_guard lock(mutex);
        finished.push_back(path);
        done.notify_all();
    }
    bool waitForFinish()
    {
        std::unique_lock lock(mutex);
        return done.wait_for(lock, std::chrono::seconds(60), [this] { return !finished.empty(); });
    }
    std::mutex mutex; // guards the lists
    std::condition_variable done;
    std::vector<qint64> statuses;
    std::vector<QString> infos;
    std::vector<QString> finished;
};

CaptureWritingSteps::WriterRule screenLikeRule(int width, int height)
{
    return [width, height](const SampleBuffer& buffer, bool isVideo, bool noAudio)
               -> std::optional<CaptureWritingSteps::WriterParameters> {
        if (noAudio && isVideo)
            return CaptureWritingSteps::WriterParameters{width, height, 0, 0.0};
        if (!noAudio && !isVideo) {
            const auto f = buffer.streamDescription();
            return CaptureWritingSteps::WriterParameters{width, height, f.channelsPerFrame, f.sampleRate};
        }
        return std::nullopt;
    };
}

TEST(WriterSteps, AnUnwritableFolderReportsInitFailedAndStillFinishes)
{
    ZTAVRecorder recorder;
    StepsDelegate delegate;
    recorder.setDelegate(&delegate);
    platform::SerialQueue queue("test.capture.queue");
    CaptureWritingSteps steps(&recorder, queue, screenLikeRule(320, 240));
    const QString path = QDir(testenv::home()).filePath("missing-folder/out.mp4");
    steps.beginRecording(QUrl::fromLocalFile(path));
    steps.setNoAudio(true);
    const auto buffers = synthetic::interleavedCapture({320, 240, 30.0}, std::nullopt, 0.1, synthetic::captureOrigin());
    queue.sync([&] {
        for (const auto& b : buffers)
            steps.processSampleBuffer(b.buffer, b.isVideo);
    });
    ASSERT_FALSE(delegate.statuses.empty());
    EXPECT_EQ(delegate.statuses.front(), statusCode(RecorderStatus::WriterError));
    EXPECT_EQ(delegate.infos.front(), kAVRecorderErrorInitFailed);
    steps.stopWriting();
    ASSERT_TRUE(delegate.waitForFinish());
    EXPECT_EQ(delegate.statuses.back(), statusCode(RecorderStatus::Finishing));
    EXPECT_EQ(delegate.finished, (std::vector<QString>{path}));
}

TEST(WriterSteps, ARecordingWithAPauseEndsAsOneContinuousFile)
{
    ZTAVRecorder recorder;
    StepsDelegate delegate;
    recorder.setDelegate(&delegate);
    platform::SerialQueue queue("test.capture.queue");
    std::shared_ptr<ZTAVWritter> writer; // the real writer, kept to pace the feeding
    CaptureWritingSteps steps(&recorder, queue, screenLikeRule(320, 240),
                              [&writer](const QString& path, int w, int h, qint32 channels, double rate) {
                                  writer = ZTAVVideoWritter::initWithOutputFilePath(path, w, h, channels, rate);
                                  return writer;
                              });
    const QString path = outputPath("paused.mp4");
    steps.beginRecording(QUrl::fromLocalFile(path));
    steps.setNoAudio(false);

    // 4 s of capture; 1.5 s..2.5 s fall into a pause.
    const auto buffers = synthetic::interleavedCapture({320, 240, 30.0}, audioSettings(48000, 2), 4.0,
                                                       synthetic::captureOrigin());
    const std::int64_t origin = synthetic::captureOrigin().nanoseconds();
    bool paused = false, resumed = false;
    queue.sync([&] {
        for (const auto& b : buffers) {
            const double at = (b.buffer.presentationTimeStamp().nanoseconds() - origin) / 1e9;
            if (!paused && at >= 1.5) {
                steps.pauseRecording();
                paused = true;
            }
            if (!resumed && at >= 2.5) {
                steps.resumeRecording();
                resumed = true;
            }
            for (int i = 0; i < 20000 && writer && writer->isRecording() && !writer->isReadyForMoreMediaData(b.isVideo);
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            steps.processSampleBuffer(b.buffer, b.isVideo);
        }
    });
    EXPECT_NEAR(steps.recordingDuration(), 3.0, 0.05);
    steps.stopWriting();
    ASSERT_TRUE(delegate.waitForFinish());
    EXPECT_EQ(delegate.statuses, (std::vector<qint64>{statusCode(RecorderStatus::Started), statusCode(RecorderStatus::Finishing)}));

    const auto probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_NEAR(probe.duration, 3.0, 0.15);
    const auto times = mediaprobe::framePresentationTimes(path);
    // 120 frames minus 30 paused and the first one, which came before any
    // audio made the writer; the tick of the one that waited for audio after
    // the pause has a copy of the picture before: a frame at every tick.
    EXPECT_EQ(times.size(), 89u);
    for (std::size_t i = 1; i < times.size(); ++i)
        ASSERT_NEAR(times[i] - times[i - 1], 1.0 / 30.0, 0.0001) << "frame " << i;
    const auto audioPackets = mediaprobe::packets(path, "a:0");
    for (int i = 1; i < audioPackets.size() - 1; ++i)
        ASSERT_NEAR(audioPackets[i].pts - audioPackets[i - 1].pts, 1024.0 / 48000, 1e-6) << i;
}

TEST(WriterSteps, AStopBeforeAnyBufferReportsTheFinishAndLeavesNoFile)
{
    ZTAVRecorder recorder;
    StepsDelegate delegate;
    recorder.setDelegate(&delegate);
    platform::SerialQueue queue("test.capture.queue");
    CaptureWritingSteps steps(&recorder, queue, screenLikeRule(320, 240));
    const QString path = outputPath("nothing.mp4");
    steps.beginRecording(QUrl::fromLocalFile(path));
    steps.stopWriting();
    ASSERT_TRUE(delegate.waitForFinish());
    EXPECT_EQ(delegate.statuses, (std::vector<qint64>{statusCode(RecorderStatus::Finishing)}));
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
