// The catalogue of output formats: the reader's rules on small documents, the
// authored profile file, the codec table, the channel mapping and the archive
// of the last preset.

#include "conversion/ConvertProfile.h"
#include "platform/Archive.h"
#include "shared/AppSettings.h"

#include <gtest/gtest.h>

namespace {

// Parses a small document and reads its formats. A parse error fails the test without ending it,
// and a missing result becomes an empty list, so callers check the size with ASSERT before they
// index into it.
QList<ConvertProfile> read(const char* xml)
{
    platform::XmlDocument document;
    EXPECT_TRUE(document.loadData(QByteArray(xml)).ok());
    return ConvertProfile::profilesFromDocument(document).value_or(QList<ConvertProfile>());
}

TEST(ConvertProfileReader, PresetsTakeTheirFormatsOptionsAndFallBackByExactCodec)
{
    // Preset A has its own option lists, one with the format's exact codec name and one that
    // differs in case. Sound, Odd and NoAudio try the audio-only and lossless rules. The second
    // MP4 stands outside the Group and has no options, to check that nesting and repeated names do
    // not matter.
    const auto profiles = read(R"(<Root><Group>
      <Format Name="MP4" Extension="mp4" Icon="format-mp4" Type="Video">
        <Video><Item Codec="H.264" FrameSize="1920 x 1080,1280 x 720" BitRate="8000,4000" FrameRate="30,25"/></Video>
        <Audio><Item Codec="aac" Channels="Stereo,Mono" SampleRate="44100" BitRate="128,96"/></Audio>
        <Presets>
          <Preset Name="A" ImageName="a" Default="True">
            <Video Codec="H.264" Width="640" Height="480" BitRate="Auto" FrameRate="Original"/>
            <Audio Codec="aac" BitRate="128" Channels="Stereo" SampleRate="44100"/>
            <Videos><Item Codec="H.264" FrameSize="" Bitrate="6000"/><Item Codec="h.264"/></Videos>
            <Audios><Item Codec="aac" BitRate="64"/></Audios>
          </Preset>
          <Preset Name="Sound" Extension="m4a" Lossless="True"><Audio Codec="aac"/><Videos/></Preset>
          <Preset Name="Odd" Lossless="True"><Video Codec="MPEG4"/><Audio Codec="aac" Lossless="True"/></Preset>
          <Preset Name="NoAudio" Lossless="True"><Video Codec="MPEG4"/></Preset>
        </Presets>
      </Format></Group>
      <Format Name="MP4" Type="Audio"><Presets/></Format></Root>)");
    ASSERT_EQ(profiles.size(), 2) << "formats of the same name both appear, at any depth";
    const ConvertProfile& mp4 = profiles[0];
    EXPECT_EQ(mp4.formatExtension, QStringLiteral("mp4"));
    ASSERT_TRUE(mp4.videoOptions.has_value());
    EXPECT_EQ(mp4.videoOptions->at(0).frameSize, QStringList({QStringLiteral("1920 x 1080"), QStringLiteral("1280 x 720")}));
    ASSERT_EQ(mp4.presets.size(), 4);

    // Preset A has no aspect ratio attribute, so keeping the ratio is the reader's default. The
    // name and the icon come from the enclosing Format.
    const profilePreset& a = mp4.presets[0];
    EXPECT_TRUE(a.isDefault);
    EXPECT_FALSE(a.isAudio);
    EXPECT_TRUE(a.keepAspectRatio);
    EXPECT_EQ(a.profileName, QStringLiteral("MP4"));
    EXPECT_EQ(a.profileImageName, QStringLiteral("format-mp4"));
    EXPECT_EQ(a.extensionName, QStringLiteral("mp4")) << "a preset without Extension takes its format's";
    EXPECT_EQ(a.videoWidth, QStringLiteral("640"));
    ASSERT_TRUE(a.videoOptions.has_value());
    ASSERT_EQ(a.videoOptions->size(), 2);
    EXPECT_EQ(a.videoOptions->at(0).frameSize, QStringList({QString()})) << "present but empty stays one empty entry";
    // The item inside Videos spells the attribute "Bitrate" and the format's own item spells it
    // "BitRate". Getting 6000 and not 8000 and 4000 shows that the preset's spelling is read and
    // goes before the fallback.
    EXPECT_EQ(a.videoOptions->at(0).bitrate, QStringList({QStringLiteral("6000")}));
    // FrameRate is absent from the preset's item, so it comes from the format's item with the same
    // codec. FrameSize is present, though empty, and that is enough to stop the fallback.
    EXPECT_EQ(a.videoOptions->at(0).frameRate, QStringList({QStringLiteral("30"), QStringLiteral("25")}));
    EXPECT_FALSE(a.videoOptions->at(1).frameSize.has_value()) << "\"h.264\" is not \"H.264\" for the fallback";
    ASSERT_TRUE(a.audioOptions.has_value());
    EXPECT_EQ(a.audioOptions->at(0).bitRate, QStringList({QStringLiteral("64")}));
    // The audio lists follow the same rule for each attribute: the bit rate is the preset's own
    // 64, the channels are the format's.
    EXPECT_EQ(a.audioOptions->at(0).channel, QStringList({QStringLiteral("Stereo"), QStringLiteral("Mono")}));

    const profilePreset& sound = mp4.presets[1];
    EXPECT_TRUE(sound.isAudio) << "no Video child: audio-only, even with a Videos child";
    EXPECT_TRUE(sound.isLosslessAudio);
    EXPECT_EQ(sound.extensionName, QStringLiteral("m4a"));
    // Without a Video child the codec is null, not empty.
    EXPECT_TRUE(sound.videoCodec.isNull());
    EXPECT_EQ(sound.audioBitrate, QStringLiteral(""));
    EXPECT_TRUE(mp4.presets[2].isLosslessAudio) << "Lossless is read on the Preset";
    EXPECT_FALSE(mp4.presets[3].isLosslessAudio) << "and only with an Audio child";
    // The two kinds of options differ on a format: missing video options are an optional without a
    // value, missing audio options an empty list. On a preset both are optionals.
    EXPECT_FALSE(profiles[1].videoOptions.has_value());
    EXPECT_TRUE(profiles[1].audioOptions.isEmpty());
}

// Checks the profile file that init loads, not a small document. Edits to that file have to keep
// each preset complete and the listed formats present.
TEST(ConvertProfileReader, AuthoredProfileOffersTheExpectedFormats)
{
    ASSERT_TRUE(ConvertProfile::init());
    const auto profiles = ConvertProfile::Profiles();
    ASSERT_TRUE(profiles.has_value());
    QStringList names;
    for (const ConvertProfile& profile : *profiles) {
        names << profile.formatName;
        EXPECT_FALSE(profile.presets.isEmpty()) << profile.formatName.toStdString();
        for (const profilePreset& preset : profile.presets) {
            EXPECT_FALSE(preset.name.isEmpty());
            EXPECT_FALSE(preset.imageName.isEmpty()) << preset.name.toStdString();
            EXPECT_FALSE(preset.extensionName.isEmpty()) << preset.name.toStdString();
            // An audio-only preset has to name its audio codec. A preset with video may leave it
            // out, since its output can be silent.
            EXPECT_FALSE(preset.audioCodec.isEmpty() && preset.isAudio) << preset.name.toStdString();
        }
    }
    // contains compares exactly, so the lower-case "m4r" must be written in the profile file just
    // like that.
    for (const char* expected : {"MP4", "MOV", "MKV", "AVI", "WMV", "FLV", "WebM", "GIF", "MP3", "M4A", "FLAC", "WAV",
                                 "OGG", "m4r"})
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;
    // The converter's default: the first preset of "MP4" whose name holds "Same".
    EXPECT_EQ(profiles->at(names.indexOf(QStringLiteral("MP4"))).presets.at(0).name, QStringLiteral("Same as source"));
}

TEST(ConvertProfileReader, UnreadableFileKeepsThePreviousCatalogue)
{
    ASSERT_TRUE(ConvertProfile::init());
    // The count is taken before the failed load, because the catalogue is shared by the class and
    // a second call afterwards would show whatever the load had left.
    const qsizetype before = ConvertProfile::Profiles()->size();
    EXPECT_FALSE(ConvertProfile::initFromFile(QStringLiteral("/nonexistent/profile.xml")));
    EXPECT_EQ(ConvertProfile::Profiles()->size(), before);
}

// A codec as the profile file or the user interface names it, and the ffmpeg arguments it must
// become, joined by spaces. bitRateIsAuto tells that the preset leaves the bit rate to the
// encoder.
struct CodecCase {
    const char* codec;
    const char* presetName;
    bool bitRateIsAuto;
    const char* expected;
};

TEST(ConvertProfileCodecs, TableGivesTheArguments)
{
    // For H.264 a quality setting (-crf 23) is added when the preset is "same as source", in any
    // case, or the bit rate is automatic; otherwise it is left out. The level is 3.0 whatever the
    // size, as the table does not know it. Most names match in either case, but "pcmdv" does not
    // and comes back unchanged. A name outside the table comes back in lower case, as ProRes does.
    // "webm" stands for an audio encoder.
    const CodecCase cases[] = {
        {"h.264", "Same As Source", false, "-vcodec libx264 -crf 23 -preset veryfast -profile:v baseline -level 3.0"},
        {"H.264", "HD", false, "-vcodec libx264 -preset veryfast -profile:v baseline -level 3.0"},
        {"H.264", "HD", true, "-vcodec libx264 -crf 23 -preset veryfast -profile:v baseline -level 3.0"},
        {"vp8", "x", true, "-vcodec libvpx -qmax 15 -qmin 6 -crf 10 -cpu-used 16"},
        {"VP8", "x", false, "-vcodec libvpx -cpu-used 16"},
        {"pcmdv", "x", false, "pcmdv"},
        {"PCMDV", "x", false, "-acodec pcm_s16le"},
        {"ProRes", "x", false, "prores"},
        {"HEVC", "same as source", false, "-vcodec libx265 -x265-params crf=28 -preset ultrafast"},
        {"hevc", "x", false, "-vcodec libx265 -preset ultrafast"},
        {"DIVX", "x", false, "-vcodec mpeg4 -vtag DX50"},
        {"NTSCDV", "x", false, "-vcodec dvvideo -pix_fmt yuv411p"},
        {"aac", "x", false, "-acodec aac -strict -2"},
        {"WMV", "x", false, "-vcodec wmv2"},
        {"webm", "x", false, "-acodec libvorbis"},
        {"gif", "x", false, "-vcodec gif"},
    };
    for (const CodecCase& c : cases)
        EXPECT_EQ(ConvertProfile::getFFMPEGCodecFromKnownCodec(QLatin1String(c.codec), QLatin1String(c.presetName),
                                                                 c.bitRateIsAuto),
                  QLatin1String(c.expected))
            << c.codec;
    EXPECT_TRUE(ConvertProfile::getFFMPEGCodecFromKnownCodec(QString(), QStringLiteral("x")).isNull());
}

TEST(ConvertProfileCodecs, ChannelTexts)
{
    // The words match in any case and 5.1 counts as 5 + 1 = 6 channels. Anything else gives 0,
    // even "2 channels", because a leading number is not read.
    const std::pair<const char*, int> cases[] = {{"MONO", 1}, {"Stereo", 2}, {"5.1(side)", 6}, {"5.1", 6},
                                                 {"Auto", 0}, {"Original", 0}, {"2 channels", 0}};
    for (const auto& [text, count] : cases)
        EXPECT_EQ(ConvertProfile::getAudioChannelsFromString(QLatin1String(text)), count) << text;
    EXPECT_EQ(ConvertProfile::getAudioChannelsFromString(QString()), 0);
}

// Positions matter as well as contents: the checks read entries by index, counted from 0, and
// expect the duplicates, so sorting a list or removing its repeats would fail here.
TEST(ConvertProfileLists, FixedListsKeepTheirEntries)
{
    const QStringList filter = ConvertProfile::ALL_VIDEO_FILE_FILTER();
    EXPECT_EQ(filter.first(), QStringLiteral("3g2"));
    EXPECT_EQ(filter.last(), QStringLiteral("amr"));
    EXPECT_EQ(filter.count(QStringLiteral("flv")), 2) << "duplicates included";
    EXPECT_EQ(ConvertProfile::allVideoFrameSize().at(3), QStringLiteral("1336 x 640"));
    EXPECT_EQ(ConvertProfile::allVideoFrameSize().last(), QStringLiteral("Custom"));
    EXPECT_EQ(ConvertProfile::allvideoBitrate().at(1), QStringLiteral("Auto"));
    EXPECT_EQ(ConvertProfile::allAudioSample().size(), 10);
    EXPECT_EQ(ConvertProfile::allAudioBitrate().last(), QStringLiteral("32"));
    EXPECT_EQ(ConvertProfile::allVideoFps().at(8), QStringLiteral("23.976"));
}

TEST(ProfilePresetArchive, RoundTripThroughTheSettingsStore)
{
    profilePreset preset;
    preset.name = QStringLiteral("HD 720p");
    preset.profileName = QStringLiteral("MP4");
    preset.extensionName = QStringLiteral("mp4");
    preset.videoCodec = QStringLiteral("H.264");
    preset.videoWidth = QStringLiteral("1280");
    preset.videoHeight = QStringLiteral("720");
    preset.audioChannel = QStringLiteral("Stereo");
    // The flag is dropped when the preset is stored, so it comes back false, and the encoded map
    // below already holds "NO" for it.
    preset.isLosslessAudio = true; // meaningless without isAudio
    preset.isMerge = true;
    preset.imageName = QStringLiteral("not archived");
    storeConvertLastPreset(preset);

    const auto back = storedConvertLastPreset();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, preset.name);
    EXPECT_EQ(back->videoWidth, QStringLiteral("1280"));
    EXPECT_FALSE(back->isLosslessAudio);
    EXPECT_TRUE(back->isMerge);
    // A missing entry decodes as true, as DecodingRules shows, so false can come back only because
    // the encoder writes it out.
    EXPECT_FALSE(back->keepAspectRatio);
    EXPECT_TRUE(back->imageName.isNull());
    // Checked with isNull since == would accept an empty string too. The encoder keeps the
    // difference by leaving out the key of a null field, which the last check confirms.
    EXPECT_TRUE(back->audioCodec.isNull()) << "a field that was nothing stays nothing";

    const QVariantMap coder = preset.encodeWithCoder();
    EXPECT_EQ(coder.value(QStringLiteral("_isLosslessAudio")).toString(), QStringLiteral("NO"));
    EXPECT_FALSE(coder.contains(QStringLiteral("_audioCodec")));
}

TEST(ProfilePresetArchive, DecodingRules)
{
    // Starts from an empty archive object of the class and adds entries by hand, so that the map
    // can hold combinations the encoder would not write. Keys are the field names with an
    // underscore in front, and flags are the texts "YES" and "NO".
    QVariantMap coder = platform::Archive::object(QStringLiteral("profilePreset"));
    coder.insert(QStringLiteral("_isAudio"), QStringLiteral("NO"));
    // YES without _isAudio has to be ignored on reading too, so a map that was not written by this
    // encoder cannot bring back the meaningless flag.
    coder.insert(QStringLiteral("_isLosslessAudio"), QStringLiteral("YES"));
    coder.insert(QStringLiteral("_isKeepAspectRatio"), QStringLiteral("NO"));
    auto decoded = profilePreset::initWithCoder(coder);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_FALSE(decoded->isLosslessAudio);
    EXPECT_FALSE(decoded->keepAspectRatio);
    // Keeping the aspect ratio is the default: an empty text and a missing key both give true, and
    // "NO" turns it off.
    coder.insert(QStringLiteral("_isKeepAspectRatio"), QStringLiteral(""));
    EXPECT_TRUE(profilePreset::initWithCoder(coder)->keepAspectRatio);
    coder.remove(QStringLiteral("_isKeepAspectRatio"));
    EXPECT_TRUE(profilePreset::initWithCoder(coder)->keepAspectRatio);
    EXPECT_FALSE(profilePreset::initWithCoder(QVariant(QStringLiteral("junk"))).has_value());
    // An invalid QVariant clears the stored preset. This also removes what the round trip test
    // left in the settings.
    AppSettings::setConvertLastPreset(QVariant());
    EXPECT_FALSE(storedConvertLastPreset().has_value());
}

} // namespace
