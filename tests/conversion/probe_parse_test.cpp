// Reading ffmpeg's console output: media information, durations, progress
// times and the information text.

#include "conversion/VideoConverter.h"
#include "conversion/VideoMetaInfo.h"
#include "shared/Lang.h"

#include <gtest/gtest.h>

namespace {

// The creation_time line stands before the Duration line and holds both the word "time" and
// figures with colons, so a reader that takes the first clock time it meets would get 03:04:05.
const char* kHeader = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/videos/a.mp4':\n"
                      "  Metadata:\n    creation_time   : 2024-01-02T03:04:05.000000Z\n";

// One complete probe output, with a stream that has every value and an audio stream that lacks its
// bit rate. The last line is what ffmpeg prints when it is given an input and no output, which is
// how a probe runs.
TEST(ProbeParse, VideoAndAudioStreams)
{
    const QString output = QString::fromLatin1(kHeader)
        + QStringLiteral("  Duration: 00:01:23.45, start: 0.000000, bitrate: 1500 kb/s\n"
                         "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709), "
                         "1280x720 [SAR 1:1 DAR 16:9], 2000 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)\n"
                         "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s (default)\n"
                         "  Stream #0:2[0x3](eng): Audio: ac3, 48000 Hz, 5.1(side)\n"
                         "At least one output file must be specified\n");
    const auto meta = VideoConverter::metaInfoFromFFMPEGOutput(QStringLiteral("/videos/a.mp4"), output);
    ASSERT_TRUE(meta.has_value());
    EXPECT_TRUE(meta->isValid);
    EXPECT_EQ(meta->duration, QStringLiteral("00:01:23"));
    // 1 minute and 23 seconds make 83. The fraction is cut here and in the duration text, and only
    // exactSeconds keeps the .45.
    EXPECT_EQ(meta->seconds, 83);
    EXPECT_DOUBLE_EQ(meta->exactSeconds, 83.45);
    EXPECT_EQ(meta->overallBitrate, 1500);
    EXPECT_EQ(meta->fileFormat, QStringLiteral("MP4"));
    EXPECT_TRUE(meta->hasVideo);
    EXPECT_EQ(meta->videoCodec, QStringLiteral("H264"));
    // The tag "0x31637661" has the form digits, x, digits and would read as 0 by 31637661, so
    // stopping at the first match would give a width of 0.
    EXPECT_EQ(meta->videoWidth, 1280) << "the codec tag matches the size pattern, the later size wins";
    EXPECT_EQ(meta->videoHeight, 720);
    EXPECT_EQ(meta->videoBitrate, 2000);
    EXPECT_DOUBLE_EQ(meta->videoFrameRate, 29.97);
    // Stops before the lists are read. They run in parallel, one entry for each audio stream, so a
    // stream without a bit rate has to leave an empty entry: skipping it would shift the values of
    // later streams.
    ASSERT_EQ(meta->audioCount, 2);
    EXPECT_EQ(*meta->audioCodec, QStringList({QStringLiteral("AAC"), QStringLiteral("AC3")}));
    EXPECT_EQ(*meta->audioSampleRate, QStringList({QStringLiteral("44100"), QStringLiteral("48000")}));
    EXPECT_EQ(*meta->audioChannels, QStringList({QStringLiteral("stereo"), QStringLiteral("5.1(side)")}));
    // QString's == treats a null and an empty string as equal, so this does not tell which of the
    // two is stored. Checks that depend on the difference call isNull.
    EXPECT_EQ(*meta->audioBitrate, QStringList({QStringLiteral("128"), QStringLiteral("")})) << "four parts: no bit rate";
}

// An unknown duration does not make the whole result invalid: the times become zero and the rest
// is still read. The video stream names no bit rate of its own, so it is worked out as 1500 - 128
// = 1372.
TEST(ProbeParse, MissingValuesAndDerivedBitRate)
{
    const QString output = QStringLiteral("Input #0, matroska,webm, from 'b.mkv':\n"
                                          "  Duration: N/A, start: 0.000000, bitrate: 1500 kb/s\n"
                                          "  Stream #0:0: Video: vp8, yuv420p(progressive), 640x360, 30 fps\n"
                                          "  Stream #0:1: Audio: vorbis, 44100 Hz, stereo, fltp, 128 kb/s\n");
    const auto meta = VideoConverter::metaInfoFromFFMPEGOutput(QStringLiteral("/b.mkv"), output);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->seconds, 0);
    EXPECT_EQ(meta->exactSeconds, 0.0);
    EXPECT_EQ(meta->duration, QStringLiteral("00:00:00"));
    EXPECT_EQ(meta->videoCodec, QStringLiteral("VP8"));
    EXPECT_EQ(meta->videoBitrate, 1372) << "overall less the first audio stream";

    // Output without any media lines gives no value at all, unlike the N/A duration above, which
    // gives a result with zeros.
    EXPECT_FALSE(VideoConverter::metaInfoFromFFMPEGOutput(QStringLiteral("/x.txt"),
                                                          QStringLiteral("/x.txt: Invalid data found when processing input\n"))
                     .has_value());
}

// The frame rate is the stream's own ("tbr"), not its frames over its
// duration ("fps"), unless "tbr" is only the time base (in thousands).
TEST(ProbeParse, FrameRateIsTheStreamsOwn)
{
    struct Case {
        const char* rates;
        double expected;
    };
    // The first case is a variable-rate file: 6.80 is an average, 30 the rate to use. A tbr of 90k
    // is a time base, so 12.50 fps is taken in its place, and without fps the rate is 0, for
    // unknown. The last case has a plain tbr and no fps, which is enough.
    const Case cases[] = {
        {"212 kb/s, 6.80 fps, 30 tbr, 15360 tbn", 30.0},
        {"2000 kb/s, 29.97 fps, 29.97 tbr, 30k tbn", 29.97},
        {"1000 kb/s, 12.50 fps, 90k tbr, 90k tbn", 12.5},
        {"1000 kb/s, 90k tbr, 90k tbn (attached pic)", 0.0},
        {"1000 kb/s, 59.94 tbr, 60k tbn", 59.94},
    };
    for (const Case& c : cases) {
        const QString output = QStringLiteral("  Duration: 00:00:10.00, start: 0.000000, bitrate: 1500 kb/s\n"
                                              "  Stream #0:0(und): Video: h264 (High), yuv420p, 320x240, %1\n")
                                   .arg(QLatin1String(c.rates));
        const auto meta = VideoConverter::metaInfoFromFFMPEGOutput(QStringLiteral("/d.mp4"), output);
        ASSERT_TRUE(meta.has_value()) << c.rates;
        EXPECT_DOUBLE_EQ(meta->videoFrameRate, c.expected) << c.rates;
    }
}

TEST(ProbeParse, AudioOnlyInformationText)
{
    const QString output = QStringLiteral("Input #0, mp3, from 'c.mp3':\n"
                                          "  Duration: 00:00:04.00, start: 0.000000, bitrate: 128 kb/s\n"
                                          "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n");
    auto meta = VideoConverter::metaInfoFromFFMPEGOutput(QStringLiteral("/c.mp3"), output);
    ASSERT_TRUE(meta.has_value());
    EXPECT_FALSE(meta->hasVideo);
    // ffmpeg's output does not give the file size, so it is set by hand. Megabytes are decimal:
    // 2400000 / 1000000 = 2.40, where dividing by 1024 twice would give 2.29.
    meta->fileSize = 2400000;
    const QString text = VideoMetaInfo::getVideoInfoFromMeta(meta);
    // The empty lines before "Audio" remain where the video block would stand, so the spacing is
    // part of the expected text.
    EXPECT_EQ(text, QStringLiteral("Size\t: 2.40 MB\nDuration\t: 00:00:04\n\n\nAudio\n#1\n"
                                   "Codec\t: MP3\nSample rate\t: 44100 Hz\n"
                                   "Bit rate\t: 128.00 kb/s\nChannels\t: stereo"));
    // No media information gives a null string, not an empty one, and isNull is needed to check
    // that.
    EXPECT_TRUE(VideoMetaInfo::getVideoInfoFromMeta(std::nullopt).isNull());
}

// The text in the chosen language: its labels, and numbers in its own form,
// the size as the list of recordings shows it (two decimals).
TEST(ProbeParse, VideoInformationTextInEachLanguage)
{
    VideoMetaInfo meta;
    meta.fileSize = 13600000;
    meta.duration = QStringLiteral("00:00:02");
    meta.hasVideo = true;
    meta.videoCodec = QStringLiteral("H264");
    meta.videoWidth = 640;
    meta.videoHeight = 360;
    meta.videoBitrate = 1953;
    meta.videoFrameRate = 29.97;
    // The labels and the decimal sign change with the language, while the codec, the resolution
    // and the clock time stay as they are. The video bit rate is a whole number here, unlike the
    // audio one, which is written with two decimals.
    const std::pair<const char*, QString> cases[] = {
        {"English", QStringLiteral("Size\t: 13.60 MB\nDuration\t: 00:00:02\n\nVideo\nCodec\t: H264\n"
                                   "Resolution\t: 640x360\nBit rate\t: 1953 kb/s\nFrame rate\t: 29.97 fps")},
        {"German", QStringLiteral("Größe\t: 13,60 MB\nDauer\t: 00:00:02\n\nVideo\nCodec\t: H264\n"
                                  "Auflösung\t: 640x360\nBitrate\t: 1953 kb/s\nBildrate\t: 29,97 fps")},
    };
    for (const auto& [language, expected] : cases) {
        Lang::changeLangWithLang(QString::fromLatin1(language));
        EXPECT_EQ(VideoMetaInfo::getVideoInfoFromMeta(meta), expected) << language;
    }
    // The language is shared by the whole process. Other tests expect English labels, so it is put
    // back. The checks in the loop are EXPECTs, which do not return, so this line is reached after
    // a mismatch too.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

// The flag chooses between whole seconds as text and the clock time. The two functions differ in
// the second form: a duration loses its fraction, while the progress time keeps the ".50".
TEST(ProbeParse, DurationAndProgressTimes)
{
    EXPECT_EQ(VideoConverter::getDurationFromFFMPEGOutput(QStringLiteral("  Duration: 00:01:23.45, start"), true),
              QStringLiteral("83"));
    EXPECT_EQ(VideoConverter::getDurationFromFFMPEGOutput(QStringLiteral("  Duration: 00:01:23.45, start"), false),
              QStringLiteral("00:01:23"));
    EXPECT_TRUE(VideoConverter::getDurationFromFFMPEGOutput(QStringLiteral("nothing"), true).isNull());

    const QString line = QStringLiteral("frame=  12 fps=0.0 q=28.0 size=0kB time=00:00:30.50 bitrate=N/A speed=1x");
    EXPECT_EQ(VideoConverter::getCurrentTimeFromFFMPEGOutput(line, true), QStringLiteral("30"));
    EXPECT_EQ(VideoConverter::getCurrentTimeFromFFMPEGOutput(line, false), QStringLiteral("00:00:30.50"));
    EXPECT_TRUE(VideoConverter::getCurrentTimeFromFFMPEGOutput(QStringLiteral("time=N/A"), true).isNull());
    // The word "time" alone is not enough. Here it ends another word and is followed by spaces and
    // a colon, not by an equals sign.
    EXPECT_TRUE(VideoConverter::getCurrentTimeFromFFMPEGOutput(QStringLiteral("creation_time   : 2024"), true).isNull());
}

TEST(ProbeParse, ThumbnailPositions)
{
    // The cases stand on both sides of each step: 3 seconds still gives 1 and 4 gives 3, 10 still
    // gives 3 and 11 gives 10. A length of 0, as an unknown duration is stored, gives 1.
    const std::pair<int, int> cases[] = {{3, 1}, {4, 3}, {10, 3}, {11, 10}, {0, 1}};
    for (const auto& [seconds, position] : cases)
        EXPECT_EQ(VideoConverter::thumbnailPosition(seconds), position) << seconds;
}

} // namespace
