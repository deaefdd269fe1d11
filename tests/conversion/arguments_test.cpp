// The argument list of one conversion and the fitting filter, on made-up
// media information (no ffmpeg runs here).

#include "conversion/VideoConverter.h"

#include <gtest/gtest.h>

namespace {

// Compares the argument list that VideoConverter builds from hand-made presets and media
// information with the expected pieces, and the fitting filter with expected strings. video() or
// audioOnly() describes the source and videoPreset() the target; build() joins both in a
// ConvertItem and returns the finished list. holds() searches that list for neighbouring pieces
// cut by words(), so an option is checked together with its value, while contains() shows that an
// option is absent. The tests share no state: each alters its own preset between builds, so a
// setting carries over to the later checks of the same test. In the join tests the position counts
// too, because ffmpeg applies options to the file that follows them.
VideoMetaInfo video(int width, int height, double fps = 30, int bitrate = 2000)
{
    VideoMetaInfo meta;
    meta.isValid = true;
    meta.fileName = QStringLiteral("/in/source.mp4");
    meta.seconds = 12;
    // Differs from the whole seconds above so that a test can tell the two apart: the join tests
    // expect d=12.480, which a length taken from seconds would give as 12.
    meta.exactSeconds = 12.48;
    meta.hasVideo = true;
    meta.videoCodec = QStringLiteral("H264");
    meta.videoWidth = width;
    meta.videoHeight = height;
    meta.videoFrameRate = fps;
    meta.videoBitrate = bitrate;
    meta.audioCount = 1;
    meta.audioCodec = QStringList{QStringLiteral("AAC")};
    meta.audioChannels = QStringList{QStringLiteral("stereo")};
    meta.audioSampleRate = QStringList{QStringLiteral("44100")};
    meta.audioBitrate = QStringList{QStringLiteral("128")};
    return meta;
}

VideoMetaInfo audioOnly()
{
    // The audio lists of video() stay filled, so the result still has one stereo AAC stream; the
    // frame size becomes 0x0 and the picture is switched off below.
    VideoMetaInfo meta = video(0, 0);
    meta.hasVideo = false;
    meta.videoCodec = QString();
    return meta;
}

profilePreset videoPreset(const char* codec, const char* width, const char* height)
{
    profilePreset preset;
    preset.name = QStringLiteral("Test");
    preset.profileName = QStringLiteral("MP4");
    preset.extensionName = QStringLiteral("mp4");
    preset.videoCodec = QLatin1String(codec);
    preset.videoWidth = QLatin1String(width);
    preset.videoHeight = QLatin1String(height);
    preset.videoBitrate = QStringLiteral("Auto");
    preset.videoFrameRate = QStringLiteral("Auto");
    preset.keepAspectRatio = true;
    preset.audioCodec = QStringLiteral("aac");
    preset.audioBitrate = QStringLiteral("Auto");
    preset.audioChannel = QStringLiteral("Auto");
    preset.audioSampleRate = QStringLiteral("Auto");
    return preset;
}

QStringList build(const profilePreset& preset, const VideoMetaInfo& meta, bool audio = true)
{
    ConvertItem item(meta);
    item.setAudioEnabled(audio);
    item.setOutputFileName(QStringLiteral("/out/file.mp4"));
    return VideoConverter::getConvertArgumentsWithOutputPreset(preset, item);
}

// True when the list holds the pieces one after the other.
bool holds(const QStringList& list, const QStringList& pieces)
{
    // Adding on the left keeps the bound from going negative: with more pieces than list entries
    // the loop does not run and the answer is false. Whole entries are compared, so "-r 24" does
    // not match "24.000000".
    for (qsizetype i = 0; i + pieces.size() <= list.size(); ++i)
        if (list.mid(i, pieces.size()) == pieces)
            return true;
    return false;
}
// Splits at every single blank, so two blanks in a row would give an empty piece and a piece that
// itself holds a blank cannot be written this way.
QStringList words(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); }

TEST(ConvertArguments, FrameSizeKeepsTheAspectRatioOrSetsIt)
{
    auto preset = videoPreset("H.264", "640", "480");
    auto arguments = build(preset, video(1920, 1080));
    // The smaller factor wins: 640/1920 is 0.333 and 480/1080 is 0.444, so the picture becomes
    // 640x360 and the 120 rows left over are split into 60 above and 60 below.
    EXPECT_TRUE(holds(arguments, words("-s 640x480 -vf scale=640:360,pad=640:480:0:60"))) << arguments.join(' ').toStdString();
    preset.keepAspectRatio = false;
    arguments = build(preset, video(1920, 1080));
    EXPECT_TRUE(holds(arguments, words("-s 640x480 -aspect 640:480")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-vf")));

    arguments = build(videoPreset("H.264", "1280", "720"), video(1280, 720));
    EXPECT_TRUE(holds(arguments, words("-s 1280x720")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-vf")));
    // Half of 1708x960 would fill 854x480 exactly, yet the expected picture is 852 wide; the 2
    // columns left over are split, hence the offset of 1.
    EXPECT_TRUE(holds(build(videoPreset("H.264", "854", "480"), video(1708, 960)),
                      words("-s 854x480 -vf scale=852:480,pad=854:480:1:0")));
    // The size is read as numbers: the odd 853 goes down to the even 852, and the letter after 480
    // is dropped.
    EXPECT_TRUE(holds(build(videoPreset("H.264", "853", "480p"), video(1280, 720)), words("-s 852x480")));
    EXPECT_FALSE(build(videoPreset("H.264", "", ""), video(1280, 720)).contains(QStringLiteral("-s")));
}

TEST(ConvertArguments, GifTakesItsHeightFromTheSource)
{
    // Height from the source's shape: 320 * 720 / 1280 = 180.
    EXPECT_TRUE(holds(build(videoPreset("GIF", "320", ""), video(1280, 720)), words("-s 320x180")));
    // A source of 0x0 has no shape to derive a height from, so no size is given at all.
    EXPECT_FALSE(build(videoPreset("GIF", "320", ""), audioOnly()).contains(QStringLiteral("-s")));
    // A missing height is filled in for GIF alone of the two codecs tried here; H.264 with one
    // side empty gets no size.
    EXPECT_FALSE(build(videoPreset("H.264", "320", ""), video(1280, 720)).contains(QStringLiteral("-s")));
    EXPECT_FALSE(build(videoPreset("GIF", "320", ""), video(1280, 720)).contains(QStringLiteral("-qscale")));
}

TEST(ConvertArguments, BitRateAndFrameRate)
{
    auto preset = videoPreset("MPEG4", "", "");
    // "Auto" means a fixed quality here, not a bit rate: -qscale for MPEG4, while H.264 below gets
    // -crf and neither -qscale nor -vb.
    EXPECT_TRUE(holds(build(preset, video(640, 360)), words("-qscale 3")));
    preset.videoBitrate = QStringLiteral("Original");
    // A source bit rate of 0 stands for unknown, and "Original" then falls back to 128k instead of
    // asking ffmpeg for 0k.
    EXPECT_TRUE(holds(build(preset, video(640, 360, 30, 0)), words("-vb 128k")));
    EXPECT_TRUE(holds(build(preset, video(640, 360, 30, 1500)), words("-vb 1500k")));
    preset.videoBitrate = QStringLiteral("8000 kb/s");
    EXPECT_TRUE(holds(build(preset, video(640, 360)), words("-vb 8000k")));

    auto h264 = videoPreset("H.264", "", "");
    const QStringList arguments = build(h264, video(640, 360));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-qscale")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-vb")));
    EXPECT_TRUE(arguments.contains(QStringLiteral("-crf")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-r")));

    h264.videoFrameRate = QStringLiteral("Original");
    // With an unknown source rate of 0, "Original" falls back to 24. A known rate is written with
    // six decimals, as the next check shows for 29.97.
    EXPECT_TRUE(holds(build(h264, video(640, 360, 0)), words("-r 24")));
    EXPECT_TRUE(holds(build(h264, video(640, 360, 29.97)), words("-r 29.970000")));
    h264.videoFrameRate = QStringLiteral("25");
    EXPECT_TRUE(holds(build(h264, video(640, 360)), words("-r 25.000000")));
}

TEST(ConvertArguments, PixelFormatFollowsTheCodec)
{
    // 640x360 is 40 x 23 = 920 macroblocks, 27600 a second at 30 frames, which stays within the
    // 1620 and 40500 of level 3.0.
    EXPECT_TRUE(holds(build(videoPreset("H.264", "", ""), video(640, 360)), words("-level 3.0 -pix_fmt yuv420p")));
    auto dv = videoPreset("DV", "720", "480");
    dv.name = QStringLiteral("dv");
    EXPECT_TRUE(holds(build(dv, video(640, 360)), words("-vcodec dvvideo -pix_fmt yuv411p")));
    // A codec that names its pixel format keeps it: NTSC DV is 4:1:1.
    const QStringList ntsc = build(videoPreset("NTSCDV", "720", "480"), video(640, 360));
    // Counted, not just searched for: ffmpeg goes by the last of repeated output options, so a
    // second, general -pix_fmt would override the codec's own.
    EXPECT_EQ(ntsc.count(QStringLiteral("-pix_fmt")), 1);
    EXPECT_TRUE(holds(ntsc, words("-pix_fmt yuv411p")));
}

TEST(ConvertArguments, AudioChoices)
{
    auto preset = videoPreset("H.264", "", "");
    preset.audioChannel = QStringLiteral("5.1");
    // Plain "5.1" is brought down to two channels, while "5.1(side)" below is passed on as a
    // channel layout and must then come without -ac.
    EXPECT_TRUE(holds(build(preset, video(640, 360)), words("-ac 2")));
    preset.audioChannel = QStringLiteral("5.1(side)");
    auto arguments = build(preset, video(640, 360));
    EXPECT_TRUE(holds(arguments, words("-channel_layout 5.1(side)")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-ac")));
    preset.audioChannel = QStringLiteral("Original");
    EXPECT_TRUE(holds(build(preset, video(640, 360)), words("-ac 2")));
    preset.audioChannel = QStringLiteral("Mono");
    EXPECT_TRUE(holds(build(preset, video(640, 360)), words("-ac 1")));
    preset.audioChannel = QStringLiteral("Auto");
    EXPECT_FALSE(build(preset, video(640, 360)).contains(QStringLiteral("-ac")));

    preset.audioBitrate = QStringLiteral("Original");
    preset.audioSampleRate = QStringLiteral("Original");
    // Both values come from the source's first stream as video() fills it: 128 and 44100.
    EXPECT_TRUE(holds(build(preset, video(640, 360)), words("-ab 128k -ar 44100")));
    preset.audioBitrate = QStringLiteral("192");
    preset.audioSampleRate = QStringLiteral("48000");
    EXPECT_TRUE(holds(build(preset, video(640, 360)), words("-acodec aac -strict -2 -ab 192k -ar 48000")));

    arguments = build(preset, video(640, 360), false);
    EXPECT_TRUE(arguments.contains(QStringLiteral("-an")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-acodec")));

    // Copies the preset with its 192 and 48000 still set. The expected run goes straight from the
    // codec to "-f mp4", so neither value may stand between them.
    auto ringtone = preset;
    ringtone.isAudio = true;
    ringtone.profileName = QStringLiteral("M4R");
    arguments = build(ringtone, video(640, 360));
    EXPECT_TRUE(holds(arguments, words("-acodec aac -strict -2 -f mp4")));
    EXPECT_TRUE(arguments.contains(QStringLiteral("-vn")));
    for (const char* videoOnly : {"-s", "-r", "-vb", "-qscale", "-vcodec", "-pix_fmt"})
        EXPECT_FALSE(arguments.contains(QLatin1String(videoOnly))) << videoOnly;
}

TEST(ConvertArguments, JoiningAddsSilenceAndBlackPicture)
{
    auto preset = videoPreset("H.264", "1280", "720");
    preset.isMerge = true;
    preset.audioChannel = QStringLiteral("Stereo");
    preset.audioSampleRate = QStringLiteral("48000");
    auto arguments = build(preset, video(640, 360), false);
    // The 11 entries are the source, the silence as a second input and the maps. Picture comes
    // from input 0 and sound from input 1; -shortest ends the output with the shorter of them.
    EXPECT_EQ(arguments.mid(0, 11), words("-i /in/source.mp4 -f lavfi -i aevalsrc=0:c=stereo:s=48000:d=12.480 -map 0:v -map 1:a -shortest"));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-an"))) << "joined files all carry sound";

    preset.videoFrameRate = QStringLiteral("original");
    arguments = build(preset, audioOnly(), true);
    EXPECT_TRUE(holds(arguments, words("-f lavfi -i color=c=black:s=1280x720:r=30:duration=12.480")));
    // The output path has to close the list, since ffmpeg applies output options to the file name
    // that comes after them.
    EXPECT_EQ(arguments.mid(arguments.size() - 2), words("-y /out/file.mp4"));

    // The black picture takes the size as numbers, never the text as written.
    preset.videoWidth = QStringLiteral("abc");
    // A colon separates options in a lavfi source, so this text pasted in as it stands would add
    // one. With a width that is no number the whole size falls back to 640x480.
    preset.videoHeight = QStringLiteral("720:x=1");
    arguments = build(preset, audioOnly(), true);
    EXPECT_TRUE(holds(arguments, words("-f lavfi -i color=c=black:s=640x480:r=30:duration=12.480")))
        << arguments.join(' ').toStdString();
    preset.videoWidth = QStringLiteral("853");
    preset.videoHeight = QStringLiteral("480");
    arguments = build(preset, audioOnly(), true);
    EXPECT_TRUE(holds(arguments, words("-f lavfi -i color=c=black:s=852x480:r=30:duration=12.480")))
        << arguments.join(' ').toStdString();

    // A row of unknown length gets no endless source and none of its own sound.
    VideoMetaInfo unknown = video(640, 360);
    // The length of the silence comes from exactSeconds. At 0 there is no end to give it, so the
    // row goes without added sound even though isMerge is set.
    unknown.exactSeconds = 0;
    arguments = build(preset, unknown, false);
    EXPECT_FALSE(arguments.contains(QStringLiteral("lavfi")));
    EXPECT_TRUE(arguments.contains(QStringLiteral("-an")));
}

// Inputs come first, each with its own input options; everything after the
// last input is for the output.
void expectInputsFirst(const QStringList& arguments)
{
    const qsizetype lastInput = arguments.lastIndexOf(QStringLiteral("-i"));
    for (const char* option : {"-map", "-shortest", "-vn", "-an", "-s", "-vcodec", "-acodec"}) {
        // Finds the first place of the option; if that lies behind the last input, any repeat does
        // too. Options a case does not use give -1 and are skipped.
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        if (at >= 0)
            EXPECT_GT(at, lastInput) << option << " in " << arguments.join(' ').toStdString();
    }
}

TEST(ConvertArguments, JoiningMapsEachStreamFromItsSourceAfterTheInputs)
{
    auto preset = videoPreset("H.264", "1280", "720");
    preset.isMerge = true;
    preset.audioChannel = QStringLiteral("Stereo");
    preset.audioSampleRate = QStringLiteral("44100");
    struct Case {
        const char* name;
        VideoMetaInfo meta;
        bool audio;
        bool audioPreset;
        const char* inputs; // after "-i /in/source.mp4"
        // Expected directly behind the inputs. Empty means that no -map may occur anywhere, as
        // ffmpeg's own choice of streams is enough.
        const char* maps;
    };
    // Map numbers follow the order of the inputs: the source is 0, added silence 1 and a black
    // picture after it 2, which gives "-map 2:v -map 1:a". With the sound preset no picture is
    // needed, and the silence is bounded by its own d=12.480.
    const Case cases[] = {
        {"video, sound off", video(640, 360), false, false, "-f lavfi -i aevalsrc=0:c=stereo:s=44100:d=12.480",
         "-map 0:v -map 1:a -shortest"},
        {"sound file, sound on", audioOnly(), true, false,
         "-f lavfi -i color=c=black:s=1280x720:r=30:duration=12.480", ""}, // its only picture and its sound
        {"sound file, sound off", audioOnly(), false, false,
         "-f lavfi -i aevalsrc=0:c=stereo:s=44100:d=12.480 -f lavfi -i color=c=black:s=1280x720:r=30:duration=12.480",
         "-map 2:v -map 1:a -shortest"},
        {"video, sound off, sound preset", video(640, 360), false, true, "-f lavfi -i aevalsrc=0:c=stereo:s=44100:d=12.480",
         "-map 1:a -vn"},
        {"video, sound on", video(640, 360), true, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profilePreset p = preset;
        p.isAudio = c.audioPreset;
        const QStringList arguments = build(p, c.meta, c.audio);
        QStringList head = words("-i /in/source.mp4");
        // Splitting an empty text still yields one empty piece, which would make the expected head
        // one entry too long; hence the check before words().
        if (*c.inputs)
            head << words(c.inputs);
        EXPECT_EQ(arguments.mid(0, head.size()), head) << arguments.join(' ').toStdString();
        if (*c.maps)
            EXPECT_EQ(arguments.mid(head.size(), words(c.maps).size()), words(c.maps)) << arguments.join(' ').toStdString();
        else
            EXPECT_FALSE(arguments.contains(QStringLiteral("-map")));
        expectInputsFirst(arguments);
    }
}

TEST(FittingFilter, Cases)
{
    struct Case {
        double sw, sh, ow, oh;
        const char* expected;
    };
    // Source size first, then output size. For 640x480 into 1280x720 the factors are 2 and 1.5;
    // 1.5 wins, giving 960x720 and bars of (1280 - 960) / 2 = 160. An equal size needs no filter,
    // and a 0 on either side gives an empty string instead of a division by zero.
    const Case cases[] = {
        {1920, 1080, 640, 480, "scale=640:360,pad=640:480:0:60"},
        {1708, 960, 854, 480, "scale=852:480,pad=854:480:1:0"},
        {1280, 720, 1280, 720, ""},
        {640, 480, 1280, 720, "scale=960:720,pad=1280:720:160:0"},
        {0, 0, 640, 480, ""},
        {640, 360, 0, 480, ""},
        {640, 0, 640, 480, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoConverter::getCorrectVideoSizeWithInputSize(c.sw, c.sh, c.ow, c.oh), QLatin1String(c.expected))
            << c.sw << "x" << c.sh << " -> " << c.ow << "x" << c.oh;
}

} // namespace
