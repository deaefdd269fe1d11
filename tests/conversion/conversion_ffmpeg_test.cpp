// The conversion engine against the real ffmpeg, on 2-second fixtures made by
// the tests: media information against ffprobe, every authored preset, the
// join, stop and failure, and the automatic conversion of recordings.

#include "conversion/AutoConvertQueue.h"
#include "conversion/ConvertProfile.h"
#include "conversion/RecordingConverter.h"
#include "conversion/VideoConverter.h"
#include "conversion/support/ConversionFixtures.h"
#include "platform/media/Mp4AssetWriter.h"
#include "support/MediaProbe.h"
#include "support/SyntheticMedia.h"
#include "support/TestFiles.h"
#include "shared/Lang.h"
#include "shared/ToolString.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

namespace {

// Runs conversions for real and measures the files they leave. itemFor() reads a fixture into a
// ConvertItem, presetNamed() picks a preset from the loaded profiles, and startConvertWithItem()
// returns once the row has ended, so status, log and output can be checked right after it. Tests
// that stop or kill a run start it on another thread or through the queue, slow it with
// SlowConverter and wait for a sign of the child process before acting. The last part drives
// AutoConvertQueue with TestEntry objects that record each status, and waits with waitUntilIdle()
// before it looks at results. Outputs are judged by ffprobe and decoded frames, not by what the
// engine reports about them.
QByteArray md5Of(const QString& path)
{
    return QCryptographicHash::hash(testfiles::readFile(path), QCryptographicHash::Md5);
}

QString copyTo(const QString& source, const QString& folder, const QString& name)
{
    const QString target = QDir(folder).filePath(name);
    // QFile::copy refuses to replace an existing file, so a copy left by an earlier run has to go
    // first.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(source, target));
    return target;
}

std::shared_ptr<ConvertItem> itemFor(const QString& path)
{
    auto meta = VideoConverter::getVideoMetaInfo(path);
    EXPECT_TRUE(meta.has_value()) << path.toStdString();
    // The expectation above does not end the test, so an unreadable file becomes an item with
    // empty information instead of an access to a missing value.
    auto item = std::make_shared<ConvertItem>(meta.value_or(VideoMetaInfo{}));
    // Mirrors the row's starting choice: sound is on only where the file has a stream of it. A
    // silent fixture therefore starts with sound off, which the join tests build on.
    item->setAudioEnabled(meta && meta->audioCount > 0);
    return item;
}

profilePreset presetNamed(const QString& format, const QString& name)
{
    // Looks the preset up by format and exact name and returns a copy, so a test may alter it
    // without touching the loaded profiles. Without loaded profiles the loop has nothing to go
    // through and the lookup ends in the failure below.
    for (const ConvertProfile& profile : ConvertProfile::Profiles().value_or(QList<ConvertProfile>()))
        if (profile.formatName == format)
            for (const profilePreset& preset : profile.presets)
                if (preset.name == name)
                    return preset;
    ADD_FAILURE() << "no preset " << name.toStdString();
    return {};
}

// Polls on the calling thread about every 10 ms. The predicate is tried before the clock is read,
// so a condition that already holds succeeds whatever the time limit. Values it shares with
// another thread have to be atomic or live in files.
template <typename Predicate>
bool waitFor(Predicate done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

TEST(MediaInformation, MatchesFfprobe)
{
    const QString path = fixtures::shared(fixtures::Kind::Video);
    const auto meta = VideoConverter::getVideoMetaInfo(path);
    ASSERT_TRUE(meta.has_value());
    const auto probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok);
    // value(0) gives an empty stream record when there is none, so a missing stream shows up as
    // failed comparisons instead of an access out of range.
    const auto video = probe.streamsOfType(QStringLiteral("video")).value(0);
    const auto audio = probe.streamsOfType(QStringLiteral("audio")).value(0);
    EXPECT_EQ(meta->fileName, path);
    EXPECT_EQ(meta->fileFormat, QStringLiteral("MP4"));
    EXPECT_EQ(meta->fileSize, QFileInfo(path).size());
    // Whole seconds are cut off, not rounded: a probed 2.04 gives 2.
    EXPECT_EQ(meta->seconds, static_cast<qint64>(probe.duration));
    EXPECT_EQ(meta->duration, QStringLiteral("00:00:02"));
    // The engine shows ffmpeg's codec name in capitals, so "h264" is compared as "H264".
    EXPECT_EQ(meta->videoCodec, video.codecName.toUpper());
    EXPECT_EQ(meta->videoWidth, video.width);
    EXPECT_EQ(meta->videoHeight, video.height);
    EXPECT_NEAR(meta->videoFrameRate, video.avgFrameRate, 0.01);
    ASSERT_EQ(meta->audioCount, 1);
    EXPECT_EQ(meta->audioCodec->at(0), audio.codecName.toUpper());
    EXPECT_EQ(meta->audioSampleRate->at(0).toInt(), audio.sampleRate);
    EXPECT_EQ(meta->audioChannels->at(0), audio.channelLayout);

    const auto two = VideoConverter::getVideoMetaInfo(fixtures::shared(fixtures::Kind::TwoAudio));
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->audioCount, 2);
    // The lists keep the order of the streams in the file; entry 0 belongs to the first audio
    // stream.
    EXPECT_EQ(*two->audioChannels, QStringList({QStringLiteral("stereo"), QStringLiteral("mono")}));

    const auto sound = VideoConverter::getVideoMetaInfo(fixtures::shared(fixtures::Kind::AudioOnly));
    ASSERT_TRUE(sound.has_value());
    EXPECT_FALSE(sound->hasVideo);
    EXPECT_EQ(sound->audioCount, 1);
}

TEST(MediaInformation, UnreadableAndMissingFilesGiveNothing)
{
    const QString folder = fixtures::folder(QStringLiteral("unreadable"));
    const QString text = QDir(folder).filePath(QStringLiteral("notes.mp4"));
    // The name promises a video but the content is text, so the answer has to come from reading
    // the file, not from its extension.
    testfiles::writeFile(text, "this is not a video\n");
    EXPECT_FALSE(VideoConverter::getVideoMetaInfo(text).has_value());
    EXPECT_FALSE(VideoConverter::getVideoMetaInfo(QDir(folder).filePath(QStringLiteral("missing.mp4"))).has_value());
    // Null, not merely empty: callers can tell "no information" from an empty text.
    EXPECT_TRUE(VideoMetaInfo::getVideoInfoFromFile(text).isNull());
    EXPECT_TRUE(VideoConverter::getThumbnailImage(text, 2).isEmpty());
}

TEST(MediaInformation, ThumbnailIsAPictureOfTheVideo)
{
    const QByteArray png = VideoConverter::getThumbnailImage(fixtures::shared(fixtures::Kind::Video), 2);
    const QImage image = QImage::fromData(png, "PNG");
    EXPECT_EQ(image.size(), QSize(640, 360));
    EXPECT_TRUE(VideoConverter::getThumbnailImage(fixtures::shared(fixtures::Kind::AudioOnly), 2).isEmpty());
    // The picture passes through a file in the temporary folder. The check covers the whole folder
    // after one call that gave a picture and one that gave none.
    EXPECT_TRUE(QDir(ToolString::getTempDir()).entryList({QStringLiteral("*.png")}).isEmpty()) << "the picture file is removed";
}

// A recording as the writer makes it: 8 s of one still picture (encoded
// only once a second, the frame before lasting on), then 2 s of a moving
// pattern at 30 frames a second, 60 pictures.
QString recordingWithAStillStart(const QString& path)
{
    auto writer = platform::Mp4AssetWriter::create(path);
    EXPECT_TRUE(writer);
    // ASSERT macros need a function that returns nothing, so the missing writer is caught by hand
    // before it is used.
    if (!writer)
        return path;
    platform::Mp4AssetWriter::VideoSettings video;
    video.width = 320;
    video.height = 240;
    EXPECT_TRUE(writer->addVideoInput(video));
    EXPECT_TRUE(writer->startWriting(30.0));
    const platform::MediaTime origin = synthetic::captureOrigin();
    // Makes the first frame's time the zero of the file; the frame times below start at this same
    // origin.
    writer->startSessionAtSourceTime(origin);
    // 300 frames at 30 a second make 10 s. Frames 0 to 239 are the still 8 s, frames 240 to 299
    // the 60 moving pictures the tests count.
    for (int i = 0; i < 300; ++i) {
        std::shared_ptr<platform::VideoFrame> frame =
            i < 240 ? synthetic::solidFrame(320, 240, 40, 120, 200) : synthetic::movingPattern(320, 240, i);
        frame->sequenceNumber = i + 1;
        // Frame 0 has nothing before it and frame 240 brings the first new picture, so just 1 to
        // 239 are marked as repeats.
        frame->sameAsPrevious = i > 0 && i < 240;
        // Multiplied before it is divided, so the rounding does not add up: frame 240 falls on
        // exactly 8 s, where 240 steps of 33333333 ns would end 80 ns early. The long long literal
        // is needed because 3 * 1'000'000'000 already exceeds an int.
        const auto pts = platform::MediaTime::fromNanoseconds(origin.nanoseconds() + i * 1'000'000'000LL / 30);
        // Waits for room in the writer, 1 ms at a time and at most about 20 s for one frame, so a
        // writer that hangs cannot block the test for good.
        for (int wait = 0; wait < 20000 && !writer->isReadyForMoreMediaData(platform::MediaType::Video); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writer->appendSampleBuffer(synthetic::videoBuffer(frame, pts, 30.0));
    }
    std::promise<platform::Mp4AssetWriter::Status> done;
    auto finished = done.get_future();
    // The callback writes to a promise on this function's stack, so the function has to wait for
    // it before it returns. The file is complete only after that as well.
    writer->finishWriting([&done](platform::Mp4AssetWriter::Status status, const QString&) { done.set_value(status); });
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(finished.get(), platform::Mp4AssetWriter::Completed);
    return path;
}

// The different pictures a file shows from `seconds` on: its decoded frames
// there, a frame that repeats the one before it not counted.
int picturesFrom(const QString& path, double seconds)
{
    // select keeps the frames from the given time on and mpdecimate drops those that hardly differ
    // from the one before. vfr stops ffmpeg from filling the gaps with repeats, and framemd5
    // prints one line a frame. The 5 ms taken off let a frame at 8.000 count despite rounding,
    // while the one at 7.967 stays out. The backslash keeps the comma inside the expression from
    // ending the filter.
    const QByteArray hashes = mediaprobe::run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:v"), QStringLiteral("-vf"),
         QStringLiteral("select='gte(t\\,%1)',mpdecimate").arg(seconds - 0.005), QStringLiteral("-fps_mode"),
         QStringLiteral("vfr"), QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    // Lines beginning with # are the framemd5 header; each other line that is not empty stands for
    // one picture.
    int count = 0;
    for (const QByteArray& line : hashes.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            ++count;
    return count;
}

// Files whose frames come unevenly: a still start with few frames, then 2 s
// that move at 30 frames a second.
struct UnevenFile {
    const char* name;
    // Returns the path of the file. The maker may write into the given folder or ignore it and
    // hand out a shared fixture.
    std::function<QString(const QString& folder)> make;
};

// GoogleTest finds this by its name and prints the parameter with it; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const UnevenFile& file, std::ostream* out) { *out << file.name; }

class OriginalFrameRate : public ::testing::TestWithParam<UnevenFile> {};

// Media information and "Original" go by the stream's own rate, not by its
// frames over its duration: every moving picture is kept.
TEST_P(OriginalFrameRate, TheStreamsOwnRateIsShownAndEveryMovingPictureKept)
{
    const QString folder = fixtures::folder(QStringLiteral("uneven in"));
    const QString source = GetParam().make(folder);
    // Proves the fixture before the engine is judged: if the source did not hold 60 moving
    // pictures, the same count on the output would mean nothing.
    ASSERT_EQ(picturesFrom(source, 8.0), 60) << "the fixture moves for 60 pictures";
    auto item = itemFor(source);
    // Frames over duration would be far off: about 8 still frames and 60 moving ones in 10 s make
    // 6.8 a second.
    EXPECT_NEAR(item->getMetaInfo().videoFrameRate, 30.0, 0.01);
    // The information text depends on the program's language, and the text looked for below is the
    // English one.
    Lang::changeLangWithLang(QStringLiteral("English"));
    EXPECT_TRUE(VideoMetaInfo::getVideoInfoFromFile(source).contains(QStringLiteral("30.00 fps")))
        << VideoMetaInfo::getVideoInfoFromFile(source).toStdString();

    ASSERT_TRUE(ConvertProfile::init());
    const profilePreset preset = presetNamed(QStringLiteral("MP4"), QStringLiteral("Same as source"));
    // Guards the premise of the test: with a fixed rate in this preset, the kept pictures would
    // say nothing about "Original".
    ASSERT_EQ(preset.videoFrameRate, QStringLiteral("Original"));
    VideoConverter::startConvertWithItem(item, preset, fixtures::folder(QStringLiteral("uneven out")));
    ASSERT_EQ(item->getConvertStatus(), ConvertItem::Done) << item->log().join('\n').toStdString();
    const auto probe = mediaprobe::probe(item->OutputFileName());
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_NEAR(probe.duration, 10.0, 0.2);
    // At the mean rate of about 6.8 the last 2 s would hold some 14 pictures; 60 shows that the
    // stream's own rate was used.
    EXPECT_EQ(picturesFrom(item->OutputFileName(), 8.0), 60) << item->log().join('\n').toStdString();
}

// The last argument turns each parameter into part of a test name, where GoogleTest takes letters,
// digits and underscores; the names of the files must keep to that and differ from each other.
INSTANTIATE_TEST_SUITE_P(
    MediaInformation, OriginalFrameRate,
    ::testing::Values(
        UnevenFile{"OurRecording",
                   [](const QString& folder) { return recordingWithAStillStart(QDir(folder).filePath(QStringLiteral("Screen Capture 1.mp4"))); }},
        UnevenFile{"VariableRateFromElsewhere",
                   [](const QString&) { return fixtures::shared(fixtures::Kind::VariableRate); }}),
    [](const ::testing::TestParamInfo<UnevenFile>& info) { return std::string(info.param.name); });

// What ffprobe must find in a converted file.
struct Expected {
    QString videoCodec; // empty: no video
    QString audioCodec; // empty: no audio
    int width = 0;
    int height = 0;
    double frameRate = 0;
    int sampleRate = 0;
    int channels = 0;
};

// Translates a preset's codec name, in any case, to the name ffprobe reports. Several names share
// one codec: mpeg4, divx and xvid all come out as mpeg4. An unknown name gets a question mark in
// front, so it cannot match and the failure message shows which entry is missing.
QString ffprobeCodec(const QString& codec)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("h.264"), QStringLiteral("h264")},   {QStringLiteral("hevc"), QStringLiteral("hevc")},
        {QStringLiteral("mpeg4"), QStringLiteral("mpeg4")},  {QStringLiteral("divx"), QStringLiteral("mpeg4")},
        {QStringLiteral("xvid"), QStringLiteral("mpeg4")},   {QStringLiteral("wmv2"), QStringLiteral("wmv2")},
        {QStringLiteral("flv"), QStringLiteral("flv1")},     {QStringLiteral("vp8"), QStringLiteral("vp8")},
        {QStringLiteral("mpeg2"), QStringLiteral("mpeg2video")}, {QStringLiteral("mpeg1"), QStringLiteral("mpeg1video")},
        {QStringLiteral("ogv"), QStringLiteral("theora")},   {QStringLiteral("paldv"), QStringLiteral("dvvideo")},
        {QStringLiteral("ntscdv"), QStringLiteral("dvvideo")}, {QStringLiteral("gif"), QStringLiteral("gif")},
        {QStringLiteral("aac"), QStringLiteral("aac")},      {QStringLiteral("mp3"), QStringLiteral("mp3")},
        {QStringLiteral("wma"), QStringLiteral("wmav2")},    {QStringLiteral("ac3"), QStringLiteral("ac3")},
        {QStringLiteral("webm"), QStringLiteral("vorbis")},  {QStringLiteral("vorbis"), QStringLiteral("vorbis")},
        {QStringLiteral("mp2"), QStringLiteral("mp2")},      {QStringLiteral("pcmdv"), QStringLiteral("pcm_s16le")},
        {QStringLiteral("wav"), QStringLiteral("pcm_s16le")}, {QStringLiteral("flac"), QStringLiteral("flac")},
    };
    return names.value(codec.toLower(), QStringLiteral("?") + codec);
}

// Works out the result from the preset's text and the source alone, without asking the engine, so
// that a mistake there cannot hide in the expectation. It has to follow the engine's rules for
// "Auto", "Original", odd sizes and a missing height.
Expected expectedFor(const profilePreset& preset, const VideoMetaInfo& source)
{
    Expected expected;
    if (!preset.isAudio) {
        expected.videoCodec = ffprobeCodec(preset.videoCodec);
        // Clears the lowest bit, so 853 becomes 852. Text without a number, the empty one
        // included, reads as 0 and leads to the branches below.
        const int width = preset.videoWidth.toInt() & ~1;
        const int height = preset.videoHeight.toInt() & ~1;
        if (width > 0 && height > 0) {
            expected.width = width;
            expected.height = height;
        } else if (width > 0) { // GIF: height from the source's shape
            expected.width = width;
            // Multiplied first, since width / videoWidth would be 0 in whole numbers: 320 * 360 /
            // 640 = 180.
            expected.height = (width * source.videoHeight / source.videoWidth) & ~1;
        } else {
            expected.width = source.videoWidth;
            expected.height = source.videoHeight;
        }
        // "Auto" and "Original" both read as 0, which stands for the source's own rate here. The
        // sample rate below is treated alike.
        const double rate = preset.videoFrameRate.toDouble();
        expected.frameRate = rate > 0 ? rate : source.videoFrameRate;
    }
    if (!preset.audioCodec.isEmpty()) {
        expected.audioCodec = ffprobeCodec(preset.audioCodec);
        const int rate = preset.audioSampleRate.toInt();
        expected.sampleRate = rate > 0 ? rate : source.audioSampleRate->at(0).toInt();
        // Anything but Mono is expected as two channels, in line with the argument tests, where
        // 5.1 becomes 2 as well.
        expected.channels = preset.audioChannel.compare(QLatin1String("Mono"), Qt::CaseInsensitive) == 0 ? 1 : 2;
    }
    return expected;
}

// Whether an H.264 level allows a picture size and rate: its frame and its
// macroblocks a second within the limits of table A-1 (the levels from 3.0).
bool levelAllows(int level, int width, int height, double frameRate)
{
    struct Limits {
        int level;
        int frameMacroblocks;
        double macroblocksPerSecond;
    };
    static const Limits table[] = {{30, 1620, 40500},   {31, 3600, 108000},  {32, 5120, 216000},
                                   {40, 8192, 245760},  {41, 8192, 245760},  {42, 8704, 522240},
                                   {50, 22080, 589824}, {51, 36864, 983040}, {52, 36864, 2073600}};
    // Partly filled macroblocks count whole: 1920x1080 is 120 x 68 = 8160. At 30 frames that makes
    // 244800 a second, inside level 4.0; at 60 it makes 489600, which needs 4.2.
    const int frame = ((width + 15) / 16) * ((height + 15) / 16);
    for (const Limits& limits : table)
        if (limits.level == level)
            return frame <= limits.frameMacroblocks && frame * frameRate <= limits.macroblocksPerSecond;
    // A level outside the table counts as not allowed, and so does the 0 that levelOf() gives for
    // a stream without one.
    return false;
}

// ffprobe reports ten times the level as a whole number, 31 for 3.1, which is also how the table
// above is keyed.
int levelOf(const mediaprobe::StreamInfo& stream) { return stream.raw.value(QStringLiteral("level")).toInt(); }

// Converts one fixture with every loaded preset and checks each output against expectedFor(). The
// jobs are collected first, run by six threads and judged only after all of them have ended, so
// the vector does not change while threads read it.
TEST(EveryPreset, ConvertsTheFixtureToItsCodecSizeAndRate)
{
    const QString source = fixtures::shared(fixtures::Kind::Video);
    const QString out = fixtures::folder(QStringLiteral("presets"));
    ASSERT_TRUE(ConvertProfile::init());
    struct Job {
        profilePreset preset;
        std::shared_ptr<ConvertItem> item;
    };
    std::vector<Job> jobs;
    for (const ConvertProfile& profile : *ConvertProfile::Profiles())
        for (const profilePreset& preset : profile.presets) {
            auto item = itemFor(source);
            // Format and preset name together keep outputs in the shared folder apart. The slash
            // has to go because "MP3 192 kb/s" would otherwise name a subfolder.
            item->setOutputTitle(QStringLiteral("%1 %2").arg(profile.formatName, preset.name).replace(QLatin1Char('/'), QLatin1Char('-')));
            jobs.push_back({preset, item});
        }
    // Without this an empty or badly loaded list of profiles would pass with nothing converted.
    ASSERT_GT(jobs.size(), 30u);

    // Each conversion has its own child; no stop is asked for, so they may run at once.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            // Each next++ hands out a different index, so no job is run twice. A thread ends when
            // its index reaches the size; with six threads the counter may end up to six past it,
            // which does no harm.
            for (size_t i = next++; i < jobs.size(); i = next++)
                VideoConverter::startConvertWithItem(jobs[i].item, jobs[i].preset, out);
        });
    // After the joins the items' states and logs can be read from this thread without a race.
    for (auto& worker : workers)
        worker.join();

    const VideoMetaInfo sourceMeta = jobs.front().item->getMetaInfo();
    for (const Job& job : jobs) {
        const std::string name = (job.preset.profileName + QLatin1Char('/') + job.preset.name).toStdString();
        SCOPED_TRACE(name);
        ASSERT_EQ(job.item->getConvertStatus(), ConvertItem::Done) << job.item->log().join('\n').toStdString();
        const QString output = job.item->OutputFileName();
        EXPECT_TRUE(output.endsWith(QLatin1Char('.') + job.preset.extensionName));
        const auto probe = mediaprobe::probe(output);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        EXPECT_NEAR(probe.duration, 2.0, 0.35);
        const Expected expected = expectedFor(job.preset, sourceMeta);
        const auto videos = probe.streamsOfType(QStringLiteral("video"));
        const auto audios = probe.streamsOfType(QStringLiteral("audio"));
        if (expected.videoCodec.isEmpty()) {
            EXPECT_TRUE(videos.isEmpty());
        } else {
            ASSERT_EQ(videos.size(), 1);
            EXPECT_EQ(videos[0].codecName, expected.videoCodec);
            EXPECT_EQ(videos[0].width, expected.width);
            EXPECT_EQ(videos[0].height, expected.height);
            // GIF stores frame times in hundredths of a second, so 30 frames a second can only be
            // approached by mixing delays of 3 and 4; its mean rate gets more room.
            const double tolerance = job.preset.videoCodec.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0 ? 0.6 : 0.05;
            EXPECT_NEAR(videos[0].avgFrameRate, expected.frameRate, tolerance);
            // The level table belongs to H.264; other codecs number their levels differently.
            if (expected.videoCodec == QLatin1String("h264"))
                EXPECT_TRUE(levelAllows(levelOf(videos[0]), expected.width, expected.height, expected.frameRate))
                    << "level " << levelOf(videos[0]) << " for " << expected.width << "x" << expected.height << " at "
                    << expected.frameRate;
        }
        if (expected.audioCodec.isEmpty()) {
            EXPECT_TRUE(audios.isEmpty());
        } else {
            ASSERT_EQ(audios.size(), 1);
            EXPECT_EQ(audios[0].codecName, expected.audioCodec);
            EXPECT_EQ(audios[0].sampleRate, expected.sampleRate);
            EXPECT_EQ(audios[0].channels, expected.channels);
        }
    }
    EXPECT_EQ(QFileInfo(source).size(), QFileInfo(fixtures::shared(fixtures::Kind::Video)).size());
}

TEST(Runner, JoinedOutputOfTwoRowsLastsTheirSumWithAwkwardNames)
{
    const QString in = fixtures::folder(QStringLiteral("join-in"));
    const QString out = fixtures::folder(QStringLiteral("join 'out' é"));
    // Quotes, blanks and letters outside ASCII in both the folder and the names have to survive
    // the child's arguments and the join list.
    const QString first = copyTo(fixtures::shared(fixtures::Kind::Video), in, QStringLiteral("it's a clip é.mp4"));
    const QString second = copyTo(fixtures::shared(fixtures::Kind::SmallVideo), in, QStringLiteral("zweite 'Ü' Datei.mp4"));
    ASSERT_TRUE(ConvertProfile::init());
    profilePreset preset = presetNamed(QStringLiteral("MP4"), QStringLiteral("SD 480p"));
    // Brings the rows to matching streams so that they can be joined without another encoding; a
    // row without sound would get silence for it.
    preset.isMerge = true;
    QStringList outputs;
    for (const QString& path : {first, second}) {
        auto item = itemFor(path);
        VideoConverter::startConvertWithItem(item, preset, out);
        ASSERT_EQ(item->getConvertStatus(), ConvertItem::Done) << item->log().join('\n').toStdString();
        outputs << item->OutputFileName();
    }
    EXPECT_EQ(QFileInfo(outputs[0]).fileName(), QStringLiteral("it's a clip é.mp4"));

    // A path that no longer exists is left out of the list.
    const QString list = VideoConverter::concatListText(outputs + QStringList{QDir(out).filePath(QStringLiteral("gone.mp4"))});
    // One line feed an entry: two for the two outputs, none for the path that is gone.
    EXPECT_EQ(list.count(QStringLiteral("\n")), 2);
    // Inside single quotes a quote cannot be escaped, so it is written as a closing quote, an
    // escaped quote and an opening one. The folder's 'out' therefore appears as '\''out'\''.
    EXPECT_TRUE(list.contains(QStringLiteral("file '") + QString(out).replace(QLatin1Char('\''), QStringLiteral("'\\''"))));

    const QString joined = QDir(QFileInfo(outputs[0]).absolutePath()).filePath(QStringLiteral("it's a clip é-merge.mp4"));
    ASSERT_TRUE(VideoConverter::startMerge(outputs, joined, preset.profileName));
    const auto probe = mediaprobe::probe(joined);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_NEAR(probe.duration, 4.0, 0.3);
    EXPECT_EQ(probe.streamsOfType(QStringLiteral("video")).size(), 1);
    EXPECT_EQ(probe.streamsOfType(QStringLiteral("audio")).size(), 1);
}

TEST(Runner, AJoinOfFilesWhoseStreamsDifferFails)
{
    const QString out = fixtures::folder(QStringLiteral("join-differ"));
    ASSERT_TRUE(ConvertProfile::init());
    // Each row keeps its own sound: 44.1 kHz, then 48 kHz.
    profilePreset preset = presetNamed(QStringLiteral("MP4"), QStringLiteral("Same as source"));
    // Forces one picture size on both rows so that the sound is what keeps them apart. isMerge
    // stays off, as it would even out the sound as well.
    preset.videoWidth = QStringLiteral("640");
    preset.videoHeight = QStringLiteral("360");
    preset.keepAspectRatio = false;
    QStringList outputs;
    for (const auto kind : {fixtures::Kind::Video, fixtures::Kind::TwoAudio}) {
        auto item = itemFor(fixtures::shared(kind));
        VideoConverter::startConvertWithItem(item, preset, out);
        ASSERT_EQ(item->getConvertStatus(), ConvertItem::Done) << item->log().join('\n').toStdString();
        outputs << item->OutputFileName();
    }
    const QString joined = QDir(out).filePath(QStringLiteral("joined.mp4"));
    EXPECT_FALSE(VideoConverter::startMerge(outputs, joined, preset.profileName)) << "its sound would drift";
    // A failed join must not leave a file that looks like a result, while the rows it was made
    // from stay.
    EXPECT_FALSE(QFileInfo::exists(joined));
    for (const QString& output : outputs)
        EXPECT_TRUE(QFileInfo::exists(output)) << "the separate files stay";
}

TEST(Runner, AFileNameNeverAddsALineToTheJoinList)
{
    const QString out = fixtures::folder(QStringLiteral("join-line-feed"));
    // The name without an extension is deliberate: it is what would remain of the next name if the
    // list were cut at its first line feed.
    const QString first = copyTo(fixtures::shared(fixtures::Kind::SmallVideo), out, QStringLiteral("clip"));
    // Read line by line, this name would list "clip" cut at half a second.
    const QString crafted = copyTo(fixtures::shared(fixtures::Kind::SmallVideo), out,
                                   QStringLiteral("clip\noutpoint 0.5\n#.mp4"));
    const QString other = copyTo(fixtures::shared(fixtures::Kind::SmallVideo), out, QStringLiteral("return\r#.mp4"));
    for (const QString& odd : {crafted, other}) {
        const QString list = VideoConverter::concatListText({first, odd});
        // Each line has to be one complete quoted entry. A name that broke over lines would leave
        // a line without its closing quote or one that does not begin with "file".
        for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith(QStringLiteral("file '")) && line.endsWith(QLatin1Char('\'')))
                << line.toStdString();
        const QString joined = QDir(out).filePath(QStringLiteral("joined.mp4"));
        // The join is expected to fail as a whole rather than go on without the odd file, and to
        // leave nothing behind.
        EXPECT_FALSE(VideoConverter::startMerge({first, odd}, joined, QStringLiteral("MP4")));
        EXPECT_FALSE(QFileInfo::exists(joined));
    }
    // Quotes, blanks and backslashes are written so that the name stays one name.
    const QString quoted = copyTo(fixtures::shared(fixtures::Kind::SmallVideo), out, QStringLiteral("it's a \\ clip.mp4"));
    const QString joined = QDir(out).filePath(QStringLiteral("quoted.mp4"));
    ASSERT_TRUE(VideoConverter::startMerge({first, quoted}, joined, QStringLiteral("MP4")));
    EXPECT_NEAR(mediaprobe::probe(joined).duration, 4.0, 0.3);
}

// Converts one row with sound and one with its sound switched off, then compares their audio
// streams. The join copies streams, so the silence has to share the sample rate and channel count
// of the real sound.
TEST(Runner, JoinedRowWithoutSoundGetsMatchingSilence)
{
    const QString out = fixtures::folder(QStringLiteral("join-silence"));
    ASSERT_TRUE(ConvertProfile::init());
    profilePreset preset = presetNamed(QStringLiteral("MP4"), QStringLiteral("SD 480p"));
    preset.isMerge = true;
    auto loud = itemFor(fixtures::shared(fixtures::Kind::Video));
    auto quiet = itemFor(fixtures::shared(fixtures::Kind::SmallVideo));
    // Sets the name of the output, so that the two rows are easy to tell apart in the folder.
    quiet->setOutputTitle(QStringLiteral("quiet"));
    quiet->setAudioEnabled(false);
    VideoConverter::startConvertWithItem(loud, preset, out);
    VideoConverter::startConvertWithItem(quiet, preset, out);
    ASSERT_EQ(quiet->getConvertStatus(), ConvertItem::Done) << quiet->log().join('\n').toStdString();
    const auto silent = mediaprobe::probe(quiet->OutputFileName()).streamsOfType(QStringLiteral("audio"));
    const auto sound = mediaprobe::probe(loud->OutputFileName()).streamsOfType(QStringLiteral("audio"));
    // Both sizes are asserted before entry 0 is read, because indexing an empty list is not
    // allowed.
    ASSERT_EQ(silent.size(), 1);
    ASSERT_EQ(sound.size(), 1);
    EXPECT_EQ(silent[0].sampleRate, sound[0].sampleRate);
    EXPECT_EQ(silent[0].channels, sound[0].channels);
    const QString joined = QDir(out).filePath(QStringLiteral("joined.mp4"));
    ASSERT_TRUE(VideoConverter::startMerge({loud->OutputFileName(), quiet->OutputFileName()}, joined, preset.profileName));
    EXPECT_NEAR(mediaprobe::probe(joined).duration, 4.0, 0.3);
}

// Adds up the files directly in the folder, subfolders left out. The list is read anew on each
// call, so the result follows a file that is still growing.
qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        total += file.size();
    return total;
}

// Converts the item on a thread of its own; true when the conversion ended by
// itself. One that runs on past its input would fill the disk: it is stopped
// once its folder holds more than 20 MB or it has run 20 s.
bool convertEndsByItself(const std::shared_ptr<ConvertItem>& item, const profilePreset& preset, const QString& out)
{
    std::atomic<bool> ended{false};
    std::thread run([&] {
        VideoConverter::startConvertWithItem(item, preset, out);
        ended.store(true);
    });
    // The result of the wait is not needed: it ends on a finished run, on too many bytes or after
    // 20 s, and the flag read next tells which. A run that finishes just at the limit still counts
    // as ended by itself.
    waitFor([&] { return ended.load() || folderBytes(out) > 20 * 1024 * 1024; }, 20000);
    const bool byItself = ended.load();
    if (!byItself)
        VideoConverter::stopConvert();
    // Needed on both paths: the thread uses locals of this function by reference, and destroying a
    // std::thread that was not joined ends the program.
    run.join();
    return byItself;
}

TEST(Runner, SilenceForAJoinedSilentRowLastsAsLongAsTheRow)
{
    ASSERT_TRUE(ConvertProfile::init());
    // Two formats with sound alone and one with picture. In the first two no video stream can end
    // the output, so its length rests on the length given to the silence itself.
    const std::pair<const char*, const char*> presets[] = {
        {"MP3", "MP3 192 kb/s"}, {"M4A", "AAC 128 kb/s"}, {"MP4", "SD 480p"}};
    for (const auto& [format, name] : presets) {
        SCOPED_TRACE(name);
        // A folder for each format, since convertEndsByItself() measures the whole folder and
        // files of an earlier round would count towards its limit.
        const QString out = fixtures::folder(QStringLiteral("join-silent-%1").arg(QLatin1String(format)));
        profilePreset preset = presetNamed(QLatin1String(format), QLatin1String(name));
        preset.isMerge = true;
        auto silent = itemFor(fixtures::shared(fixtures::Kind::SilentVideo));
        ASSERT_FALSE(silent->getConvertSettings().audioEnabled) << "a file without sound has no audio to choose";
        ASSERT_TRUE(convertEndsByItself(silent, preset, out)) << "the silence must end with the row";
        ASSERT_EQ(silent->getConvertStatus(), ConvertItem::Done) << silent->log().join('\n').toStdString();
        const auto probe = mediaprobe::probe(silent->OutputFileName());
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        EXPECT_EQ(probe.streamsOfType(QStringLiteral("audio")).size(), 1);
        // Checked on both sides: too long means the silence ran on, too short that it was cut off
        // before the row's 2 s.
        EXPECT_LE(probe.duration, 2.1);
        EXPECT_GE(probe.duration, 1.9);
    }
}

// The row has no picture and its sound is switched off, so both streams of the output have to be
// generated. Neither source ends by nature, which is why the conversion runs under the guard of
// convertEndsByItself().
TEST(Runner, AJoinedSoundFileWithItsSoundOffGetsBlackPictureAndSilence)
{
    const QString out = fixtures::folder(QStringLiteral("join-sound-off"));
    ASSERT_TRUE(ConvertProfile::init());
    profilePreset preset = presetNamed(QStringLiteral("MP4"), QStringLiteral("SD 480p"));
    preset.isMerge = true;
    auto sound = itemFor(fixtures::shared(fixtures::Kind::AudioOnly));
    sound->setAudioEnabled(false); // "No audio" chosen in its row
    ASSERT_TRUE(convertEndsByItself(sound, preset, out));
    ASSERT_EQ(sound->getConvertStatus(), ConvertItem::Done) << sound->log().join('\n').toStdString();
    const auto probe = mediaprobe::probe(sound->OutputFileName());
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto video = probe.streamsOfType(QStringLiteral("video"));
    const auto audio = probe.streamsOfType(QStringLiteral("audio"));
    ASSERT_EQ(video.size(), 1);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(video[0].width, 854);
    EXPECT_EQ(video[0].height, 480);
    EXPECT_EQ(audio[0].sampleRate, 44100);
    EXPECT_NEAR(probe.duration, 2.0, 0.15);
    const auto samples = mediaprobe::decodeAudio(sound->OutputFileName(), 44100, 2);
    ASSERT_GT(samples.frameCount(), 0);
    // Having an audio stream does not prove silence: the file's own sound could have been mapped
    // by mistake. Almost nothing at 440 Hz in the decoded samples rules that out for this tone.
    EXPECT_LT(mediaprobe::toneAmplitude(samples.data, 2, 0, 44100, 440), 0.01) << "its own sound is left out";
}

TEST(Runner, StopMidwayLeavesNoPartialFileAndTheInputUntouched)
{
    const QString in = fixtures::folder(QStringLiteral("stop-in"));
    const QString out = fixtures::folder(QStringLiteral("stop-out"));
    const QString source = copyTo(fixtures::shared(fixtures::Kind::Video), in, QStringLiteral("clip.mp4"));
    // Taken before the run so that the input can be compared byte for byte after the stop.
    const QByteArray before = md5Of(source);
    ASSERT_TRUE(ConvertProfile::init());
    const profilePreset preset = presetNamed(QStringLiteral("MP4"), QStringLiteral("Same as source"));
    auto item = itemFor(source);

    fixtures::SlowConverter slow;
    // An id left from an earlier run would let waitForPid() return at once, before the new child
    // exists.
    QFile::remove(slow.pidFile());
    // Marks the row as taken before the thread starts. A stop then finds it converting and ends it
    // as Stopped; a row still waiting would become Cancelled, as the next test shows.
    item->setConvertStatus(ConvertItem::Converting);
    std::thread run([&] { VideoConverter::startConvertWithItem(item, preset, out); });
    // Makes sure a child process is there to be stopped; a stop sent earlier would test another
    // path.
    ASSERT_GT(slow.waitForPid(), 0);
    // Progress arrives while it runs.
    EXPECT_TRUE(waitFor([&] { return item->convertingProgress() > 0; }, 10000));
    // Shows that a partial file was there, so that its absence after the stop means it was removed
    // and not that it was never written.
    EXPECT_TRUE(QFileInfo::exists(item->OutputFileName()));
    VideoConverter::stopConvert();
    // The row gets its final state on the running thread, so state, files and log are looked at
    // after the join.
    run.join();

    EXPECT_EQ(item->getConvertStatus(), ConvertItem::Stopped);
    EXPECT_FALSE(QFileInfo::exists(item->OutputFileName()));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(md5Of(source), before);
    // The last log line shows that an ffmpeg process did run and that its end was waited for.
    EXPECT_TRUE(item->log().last().startsWith(QStringLiteral("exit code: ")));

    VideoConverter::stopConvert(); // nothing runs: no effect
    EXPECT_EQ(item->getConvertStatus(), ConvertItem::Stopped);
}

// Takes rows through the three points a stop can meet: waiting, done and converting. Only the
// named row may react, and the outcome depends on its state: Cancelled, unchanged or Stopped.
TEST(Runner, AStopStopsItsOwnRowAtWhateverPointItHasReached)
{
    const QString out = fixtures::folder(QStringLiteral("stop-own"));
    ASSERT_TRUE(ConvertProfile::init());
    const profilePreset preset = presetNamed(QStringLiteral("MP4"), QStringLiteral("SD 480p"));

    // Stopped before its turn: never started, nothing written.
    auto waiting = itemFor(fixtures::shared(fixtures::Kind::SmallVideo));
    VideoConverter::stopConvert(waiting);
    EXPECT_EQ(waiting->getConvertStatus(), ConvertItem::Cancelled);
    // The step by which a runner claims a waiting row fails once the row is cancelled, so it
    // cannot be started by accident afterwards.
    EXPECT_FALSE(waiting->compareAndSetConvertStatus(ConvertItem::Waiting, ConvertItem::Converting));
    // Even a direct start leaves a cancelled row as it is: no child process, no output, no change
    // of state.
    VideoConverter::startConvertWithItem(waiting, preset, out);
    EXPECT_EQ(waiting->getConvertStatus(), ConvertItem::Cancelled);
    EXPECT_FALSE(waiting->log().last().startsWith(QStringLiteral("exit code: "))) << "no ffmpeg ran";
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

    // A finished row is left alone, and so is its file.
    auto done = itemFor(fixtures::shared(fixtures::Kind::SmallVideo));
    VideoConverter::startConvertWithItem(done, preset, out);
    ASSERT_EQ(done->getConvertStatus(), ConvertItem::Done);
    VideoConverter::stopConvert(done);
    EXPECT_EQ(done->getConvertStatus(), ConvertItem::Done);
    EXPECT_TRUE(QFileInfo::exists(done->OutputFileName()));

    // Running: ended, whichever row another run converts.
    fixtures::SlowConverter slow;
    QFile::remove(slow.pidFile());
    auto running = itemFor(fixtures::shared(fixtures::Kind::Video));
    // Set before the thread starts, so the checks below do not depend on how far that thread has
    // come.
    running->setConvertStatus(ConvertItem::Converting);
    std::thread run([&] { VideoConverter::startConvertWithItem(running, preset, out); });
    ASSERT_GT(slow.waitForPid(), 0);
    VideoConverter::stopConvert(done); // another row: no effect on this run
    EXPECT_EQ(running->getConvertStatus(), ConvertItem::Converting);
    VideoConverter::stopConvert(running);
    run.join();
    EXPECT_EQ(running->getConvertStatus(), ConvertItem::Stopped);
    EXPECT_FALSE(QFileInfo::exists(running->OutputFileName()));
}

TEST(Runner, FailuresEndTheRowFailedWithoutOutput)
{
    const QString out = fixtures::folder(QStringLiteral("fail-out"));
    // Names a codec the engine does not know; the row has to end as Failed instead of being
    // converted with some default.
    profilePreset bad;
    bad.name = QStringLiteral("Bad");
    bad.extensionName = QStringLiteral("mp4");
    bad.videoCodec = QStringLiteral("NoSuchCodec");
    bad.videoBitrate = QStringLiteral("Auto");
    bad.videoFrameRate = QStringLiteral("Auto");
    auto item = itemFor(fixtures::shared(fixtures::Kind::Video));
    VideoConverter::startConvertWithItem(item, bad, out);
    EXPECT_EQ(item->getConvertStatus(), ConvertItem::Failed);
    // Has to come before the copy below, which puts a file of its own into this folder.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

    // A missing input never starts ffmpeg.
    const QString vanishing = copyTo(fixtures::shared(fixtures::Kind::Video), out, QStringLiteral("vanishing.mp4"));
    auto gone = itemFor(vanishing);
    // Removed only after its information was read, so the item looks complete and the loss is
    // noticed when the conversion starts.
    QFile::remove(vanishing);
    VideoConverter::startConvertWithItem(gone, presetNamed(QStringLiteral("MP4"), QStringLiteral("SD 480p")), out);
    EXPECT_EQ(gone->getConvertStatus(), ConvertItem::Failed);
    EXPECT_EQ(gone->log().size(), 2) << "banner and arguments, no exit code";
}

TEST(Runner, ExistingOutputIsNeverOverwritten)
{
    const QString out = fixtures::folder(QStringLiteral("free-name"));
    // Takes the name the output would get: taken.mov converted to mp4 gives taken.mp4. The engine
    // has to move on to taken(1).mp4 and leave this text as it is.
    testfiles::writeFile(QDir(out).filePath(QStringLiteral("taken.mp4")), "keep me");
    const QString source = copyTo(fixtures::shared(fixtures::Kind::SmallVideo), out, QStringLiteral("taken.mov"));
    auto item = itemFor(source);
    VideoConverter::startConvertWithItem(item, presetNamed(QStringLiteral("MP4"), QStringLiteral("SD 480p")), out);
    EXPECT_EQ(item->getConvertStatus(), ConvertItem::Done);
    EXPECT_EQ(QFileInfo(item->OutputFileName()).fileName(), QStringLiteral("taken(1).mp4"));
    EXPECT_EQ(testfiles::readFile(QDir(out).filePath(QStringLiteral("taken.mp4"))), QByteArray("keep me"));
}

// --- Automatic conversion of recordings -------------------------------------------

class TestEntry : public AutoConvertEntry {
public:
    explicit TestEntry(QString path, QString format = QStringLiteral("MOV"))
        : m_path(std::move(path))
        , m_format(std::move(format))
    {
    }
    QString FileName() const override { return m_path; }
    void setFileName(const QString& path) override { m_path = path; }
    QString convertFormat() const override { return m_format; }
    int convertStatus() const override { return m_status.load(); }
    void setConvertStatus(int status) override
    {
        // The current status is atomic and the history has its own lock, so a reader may briefly
        // see a new status that the history does not hold yet.
        m_status.store(status);
        std::lock_guard lock(m_mutex);
        m_history.append(status);
    }
    QList<int> history() const
    {
        std::lock_guard lock(m_mutex);
        return m_history;
    }
    bool isScheduleTask() const override { return schedule; }
    bool isShutDownAfterProgressing() const override { return sleepAfter; }
    // Set by a test before the entry is queued. An entry marked this way is not opened after its
    // conversion.
    bool schedule = false;
    // Asks for sleep once the work is done; the queue answers through its last callback, which the
    // test counts.
    bool sleepAfter = false;

private:
    QString m_path;
    QString m_format;
    // The starting value is not part of the history, so the first recorded state is the first one
    // the queue sets.
    std::atomic<int> m_status{4};
    // Mutable so that history() can lock it although it is const.
    mutable std::mutex m_mutex;
    QList<int> m_history;
};

TEST(RecordingConversion, FormatArgumentSets)
{
    // Joined to one text, the whole list is compared, order included. The format name is taken in
    // either case, here "avi" and below "MOV".
    EXPECT_EQ(RecordingConverter::formatArguments(QStringLiteral("avi"))->join(' '),
              QStringLiteral("-vcodec mpeg4 -vb 8000k -vtag DX50 -qscale 3 -acodec ac3 -ac 2 -ab 192k -ar 44100"));
    EXPECT_EQ(RecordingConverter::formatArguments(QStringLiteral("MOV"))->join(' '),
              QStringLiteral("-vcodec libx264 -vb 8000k -preset veryfast -profile:v baseline -level 3.0 -ac 2 -ab 192k -ar 44100"));
    // An unknown format has no arguments, which is what makes its conversion fail, although
    // outputExtension() still answers "mp4" for it.
    EXPECT_FALSE(RecordingConverter::formatArguments(QStringLiteral("mkv")).has_value());
    EXPECT_EQ(RecordingConverter::outputExtension(QStringLiteral("WMV")), QStringLiteral("wmv"));
    EXPECT_EQ(RecordingConverter::outputExtension(QStringLiteral("mkv")), QStringLiteral("mp4"));
}

struct RecordingShape {
    const char* name;
    int width;
    int height;
    int frameRate;
    int level; // the lowest that allows it, 3.0 at least (the format's own)
};

// Lets GoogleTest show the name of the shape in messages instead of its bytes.
void PrintTo(const RecordingShape& shape, std::ostream* os) { *os << shape.name; }

class ConvertedRecordingLevel : public ::testing::TestWithParam<RecordingShape> {};

// A recording converted to the default format declares a level that allows
// its size and rate, and keeps the format's profile.
TEST_P(ConvertedRecordingLevel, AllowsTheRecordingsSizeAndRate)
{
    const RecordingShape& shape = GetParam();
    const QString folder = fixtures::folder(QStringLiteral("auto-level ") + QLatin1String(shape.name));
    const QString recording = fixtures::videoOfSize(QDir(folder).filePath(QStringLiteral("Screen Capture 1.mp4")),
                                                    shape.width, shape.height, shape.frameRate);
    // Called directly, without the queue: convert() returns when the file is finished and gives
    // both its state and its path.
    const RecordingConverter::Result result = RecordingConverter::convert(recording, QStringLiteral("MOV"));
    ASSERT_EQ(result.status, RecordingConverter::Done);
    const auto probe = mediaprobe::probe(result.outputPath);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto video = probe.streamsOfType(QStringLiteral("video")).value(0);
    EXPECT_EQ(video.codecName, QStringLiteral("h264"));
    EXPECT_EQ(video.width, shape.width);
    EXPECT_EQ(video.height, shape.height);
    // ffprobe's name for what x264 writes when asked for the baseline profile, so raising the
    // level must not change the profile.
    EXPECT_EQ(video.profile, QStringLiteral("Constrained Baseline"));
    // The format's own arguments say level 3.0. Larger recordings need more, so the level has to
    // be raised to the lowest that fits and no further.
    EXPECT_EQ(levelOf(video), shape.level);
    EXPECT_TRUE(levelAllows(levelOf(video), shape.width, shape.height, shape.frameRate));
}

// Hd30 sits exactly on a limit: 80 x 45 = 3600 macroblocks and 108000 a second are the most level
// 3.1 allows. Small25 needs just 20 x 12 = 240 and shows that the level does not go below 3.0.
INSTANTIATE_TEST_SUITE_P(RecordingConversion, ConvertedRecordingLevel,
                         ::testing::Values(RecordingShape{"FullHd30", 1920, 1080, 30, 40},
                                           RecordingShape{"FullHd60", 1920, 1080, 60, 42},
                                           RecordingShape{"Hd30", 1280, 720, 30, 31},
                                           RecordingShape{"Small25", 320, 180, 25, 30}),
                         [](const ::testing::TestParamInfo<RecordingShape>& info) { return std::string(info.param.name); });

// Queues four entries that end differently: a plain one, a schedule task, a recording that does
// not exist and a format that is not supported. A failure must not keep the entries behind it from
// their turn.
TEST(RecordingConversion, MovReplacesTheRecordingAndTheQueueGoesInOrder)
{
    const QString folder = fixtures::folder(QStringLiteral("auto"));
    auto first = std::make_shared<TestEntry>(copyTo(fixtures::shared(fixtures::Kind::SmallVideo), folder, QStringLiteral("Screen Capture 3.mp4")));
    auto second = std::make_shared<TestEntry>(copyTo(fixtures::shared(fixtures::Kind::SmallVideo), folder, QStringLiteral("Screen Capture 4.mp4")), QStringLiteral("avi"));
    second->schedule = true;
    second->sleepAfter = true;
    auto missing = std::make_shared<TestEntry>(QDir(folder).filePath(QStringLiteral("deleted.mp4")));
    auto unknown = std::make_shared<TestEntry>(copyTo(fixtures::shared(fixtures::Kind::SmallVideo), folder, QStringLiteral("Screen Capture 5.mp4")), QStringLiteral("mkv"));
    const QByteArray unknownBefore = md5Of(unknown->FileName());

    QStringList opened;
    int saves = 0;
    int sleeps = 0;
    // The callbacks note what the queue asks of the program: the paths to open, the saves and the
    // wish to sleep. They refer to locals, so these are declared before the queue and outlive it.
    AutoConvertQueue queue({[&](const QString& path) { opened << path; }, [&] { ++saves; }, [] {}, [&] { ++sleeps; }});
    queue.enqueue(first);
    queue.enqueue(second);
    queue.enqueue(missing);
    queue.enqueue(unknown);
    // The first entry is taken up as soon as it is queued and the others wait, since the queue
    // converts one at a time.
    EXPECT_EQ(first->convertStatus(), RecordingConverter::Converting);
    EXPECT_EQ(second->convertStatus(), RecordingConverter::Waiting);
    EXPECT_EQ(queue.items().size(), 4);
    queue.waitUntilIdle();

    EXPECT_EQ(first->convertStatus(), RecordingConverter::Done);
    // The new file takes the place of the recording: the entry points to the .mov and the .mp4 is
    // gone.
    EXPECT_EQ(first->FileName(), QDir(folder).filePath(QStringLiteral("Screen Capture 3.mov")));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Screen Capture 3.mp4"))));
    const auto mov = mediaprobe::probe(first->FileName());
    ASSERT_TRUE(mov.ok);
    EXPECT_EQ(mov.streamsOfType(QStringLiteral("video")).value(0).codecName, QStringLiteral("h264"));
    EXPECT_EQ(mov.streamsOfType(QStringLiteral("audio")).value(0).sampleRate, 44100);

    EXPECT_EQ(second->convertStatus(), RecordingConverter::Done);
    EXPECT_TRUE(second->FileName().endsWith(QStringLiteral("Screen Capture 4.avi")));
    // Having been queued behind another entry it has to pass through Waiting first; an entry that
    // starts at once need not.
    EXPECT_EQ(second->history().first(), RecordingConverter::Waiting);
    EXPECT_EQ(second->history().last(), RecordingConverter::Done);
    EXPECT_FALSE(second->history().contains(RecordingConverter::Failed));
    EXPECT_EQ(sleeps, 1) << "the schedule task asked for sleep afterwards";

    EXPECT_EQ(missing->convertStatus(), RecordingConverter::Failed);
    EXPECT_EQ(unknown->convertStatus(), RecordingConverter::Failed);
    EXPECT_EQ(md5Of(unknown->FileName()), unknownBefore) << "a format outside the five leaves the recording alone";

    // Opened in the order they finished; schedule-task and missing recordings never.
    EXPECT_EQ(opened, QStringList({first->FileName(), unknown->FileName()}));
    // At least one save for each of the four entries, failed ones included; how many more is left
    // open.
    EXPECT_GE(saves, 4);
    EXPECT_TRUE(queue.items().isEmpty());
}

// Kills the child process from outside while it writes. The recording may be removed only after a
// complete conversion, so it has to stay byte for byte, with the entry still pointing to it and
// the partial .mov gone.
TEST(RecordingConversion, KilledMidwayKeepsTheRecording)
{
    const QString folder = fixtures::folder(QStringLiteral("auto-killed"));
    const QString recording = copyTo(fixtures::shared(fixtures::Kind::Video), folder, QStringLiteral("Screen Capture 7.mp4"));
    const QByteArray before = md5Of(recording);
    fixtures::SlowConverter slow;
    QFile::remove(slow.pidFile());
    auto entry = std::make_shared<TestEntry>(recording);
    AutoConvertQueue queue({[](const QString&) {}, [] {}, [] {}, [] {}});
    queue.enqueue(entry);
    // The probe runs first; the conversion's own process writes the id last.
    const QString mov = QDir(folder).filePath(QStringLiteral("Screen Capture 7.mov"));
    // Bytes in the new file prove that the conversion itself is running, so the id read next
    // belongs to it and not to the probe before it.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(mov).size() > 0; }, 15000));
    EXPECT_TRUE(QFileInfo::exists(recording)) << "the recording stays until the new file is complete";
    const qint64 pid = testfiles::readText(slow.pidFile()).trimmed().toLongLong();
    // More than a guard for reading the file: kill() with 0 or a negative number addresses whole
    // process groups, the test's own among them.
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    queue.waitUntilIdle();

    EXPECT_EQ(entry->convertStatus(), RecordingConverter::Failed);
    EXPECT_EQ(entry->FileName(), recording);
    EXPECT_EQ(md5Of(recording), before);
    EXPECT_FALSE(QFileInfo::exists(mov));
}

// Signal 0 delivers nothing and just checks that the process can be reached. A child that has
// ended but was not yet waited for still counts as present, so this turns true only once it has
// been collected.
bool processGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }

// Takes an entry out of the queue at two moments, during the child's run and after its end. In
// both cases the recording has to stay, and a converted file, even a finished one, must not be
// left beside it.
TEST(RecordingConversion, TakingOutTheConvertingEntryStopsItAndLeavesNoConvertedCopy)
{
    struct Case {
        const char* name;
        bool afterFfmpegEnded; // taken out once ffmpeg is done, before its end reached the queue
    };
    for (const Case& c : {Case{"while ffmpeg runs", false}, Case{"after ffmpeg ended", true}}) {
        SCOPED_TRACE(c.name);
        const QString folder = fixtures::folder(QStringLiteral("auto-taken-out"));
        const QString recording = copyTo(fixtures::shared(fixtures::Kind::Video), folder, QStringLiteral("Screen Capture 8.mp4"));
        const QString mov = QDir(folder).filePath(QStringLiteral("Screen Capture 8.mov"));
        const QByteArray before = md5Of(recording);
        fixtures::SlowConverter slow;
        QFile::remove(slow.pidFile());
        auto entry = std::make_shared<TestEntry>(recording);
        QStringList opened;
        AutoConvertQueue queue({[&](const QString& path) { opened << path; }, [] {}, [] {}, [] {}});
        queue.enqueue(entry);
        // The probe runs first; the conversion's own process writes the id last.
        ASSERT_TRUE(waitFor([&] { return QFileInfo(mov).size() > 0; }, 15000));
        const qint64 pid = testfiles::readText(slow.pidFile()).trimmed().toLongLong();
        ASSERT_GT(pid, 0);
        // Waits for the child to be gone while the queue has not yet taken in its end, so the
        // converted file may be complete when the entry is removed.
        if (c.afterFfmpegEnded)
            ASSERT_TRUE(waitFor([&] { return processGone(pid); }, 15000));
        // Only the pointer is handed over; the test keeps its own reference and can still look at
        // the entry afterwards.
        queue.remove(entry.get());
        if (!c.afterFfmpegEnded)
            EXPECT_TRUE(waitFor([&] { return processGone(pid); }, 3000)) << "its ffmpeg is stopped";
        // The removed run still has to end and clean up on its thread, so the folder is looked at
        // after this.
        queue.waitUntilIdle();

        EXPECT_FALSE(QFileInfo::exists(mov)) << "no converted copy outside the list";
        EXPECT_EQ(md5Of(recording), before);
        EXPECT_EQ(entry->FileName(), recording);
        EXPECT_TRUE(opened.isEmpty());
    }
}

// Queues a new entry while the stopped conversion of a removed one is still ending. The new one
// must neither start beside it nor receive its result.
TEST(RecordingConversion, AnEntryArrivingAfterATakenOutOneWaitsForItsStopAndIsConvertedOnce)
{
    const QString folder = fixtures::folder(QStringLiteral("auto-after-taken-out"));
    auto gone = std::make_shared<TestEntry>(copyTo(fixtures::shared(fixtures::Kind::Video), folder, QStringLiteral("Screen Capture 10.mp4")));
    auto next = std::make_shared<TestEntry>(copyTo(fixtures::shared(fixtures::Kind::SmallVideo), folder, QStringLiteral("Screen Capture 11.mp4")));
    fixtures::SlowConverter slow;
    QFile::remove(slow.pidFile());
    QStringList opened;
    AutoConvertQueue queue({[&](const QString& path) { opened << path; }, [] {}, [] {}, [] {}});
    queue.enqueue(gone);
    ASSERT_TRUE(waitFor([&] { return QFileInfo(QDir(folder).filePath(QStringLiteral("Screen Capture 10.mov"))).size() > 0; }, 15000));
    // The removal and the next enqueue follow each other directly, so that the new entry arrives
    // before the stopped run has ended.
    queue.remove(gone.get());
    queue.enqueue(next);
    // The stopped run still ends on its thread; the main thread does not wait for it.
    EXPECT_EQ(next->convertStatus(), RecordingConverter::Waiting);
    queue.waitUntilIdle();

    EXPECT_EQ(next->convertStatus(), RecordingConverter::Done);
    QList<int> states = next->history();
    // Merges neighbouring equal states, so setting one twice is allowed. A second run would still
    // show, since Done would be followed by Converting again.
    states.erase(std::unique(states.begin(), states.end()), states.end());
    EXPECT_EQ(states, (QList<int>{RecordingConverter::Waiting, RecordingConverter::Converting, RecordingConverter::Done}))
        << "converted once, with its true result";
    EXPECT_EQ(next->FileName(), QDir(folder).filePath(QStringLiteral("Screen Capture 11.mov")));
    EXPECT_TRUE(mediaprobe::probe(next->FileName()).ok);
    EXPECT_EQ(opened, QStringList{next->FileName()});
    // The removed recording keeps its .mp4 and has no .mov, the converted one has just its .mov.
    // QDir lists by name, which fixes the order of the two.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("Screen Capture 10.mp4"), QStringLiteral("Screen Capture 11.mov")}));
}

} // namespace
