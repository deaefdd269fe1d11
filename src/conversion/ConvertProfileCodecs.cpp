// The codec table, the channel mapping and the fixed lists of the catalogue.
#include "conversion/ConvertProfile.h"

namespace {

// The whole name must match, in any case: "Same As Source" counts, "Same as source HD" does not.
bool isSameAsSource(const QString& presetName)
{
    return presetName.toLower() == QLatin1String("same as source");
}

// Both pointers refer to string literals, so lookUp can hand out arguments without anyone owning
// or freeing them.
struct CodecEntry {
    const char* name;
    const char* arguments;
};

// Names compared lower-cased, in this order; the first match wins.
const CodecEntry kPlainCodecs[] = {
    {"mp3", "-acodec mp3"},
    {"wma", "-acodec wmav2"},
    {"wma1", "-acodec wmav1"},
    {"wma2", "-acodec wmav2"},
    {"wav", "-acodec pcm_s16le"},
    {"webm", "-acodec libvorbis"},
    {"ac3", "-acodec ac3"},
    {"aac", "-acodec aac -strict -2"},
    {"amr", "-acodec libopencore_amrnb"},
    {"vorbis", "-acodec libvorbis"},
    {"flac", "-acodec flac"},
    {"pcm", "-acodec pcm_s16be"},
    {"amr_nb", "-acodec libopencore_amrnb"},
};

// Searched after the exact-case PCMDV test. No name occurs in two tables, so the order changes no
// result now, but a name added twice would be answered by the earlier table.
const CodecEntry kLaterCodecs[] = {
    {"mp2", "-acodec mp2"},
    {"ogg", "-acodec libvorbis"},
    {"dts", "-acodec dca -strict -2"},
    {"pcml", "-acodec pcm_s16le"},
    {"xvid", "-vcodec libxvid"},
    {"divx", "-vcodec mpeg4 -vtag DX50"},
};

const CodecEntry kVideoCodecs[] = {
    {"mpeg1", "-vcodec mpeg1video"},
    {"mpeg2", "-vcodec mpeg2video"},
    {"mpeg4", "-vcodec mpeg4"},
    {"wmv", "-vcodec wmv2"},
    {"wmv2", "-vcodec wmv2"},
    {"h.263", "-vcodec h263"},
    {"h263", "-vcodec h263"},
    {"dv", "-vcodec dvvideo"},
};

// The two DV entries differ from plain "dv" by fixing the pixel format: 4:1:1 for NTSC, 4:2:0 for
// PAL.
const CodecEntry kLastCodecs[] = {
    {"msmpegv3", "-vcodec msmpeg4"},
    {"ntscdv", "-vcodec dvvideo -pix_fmt yuv411p"},
    {"paldv", "-vcodec dvvideo -pix_fmt yuv420p"},
    {"ogv", "-vcodec libtheora"},
    {"gif", "-vcodec gif"},
    {"mjpeg", "-vcodec mjpeg"},
};

// The array is taken by reference so that N is deduced and no length can go stale. `lower` must
// already be lower-cased, and so must the names in the table, or they never match. A miss gives
// nullptr, which lets the caller go on to its next test.
template <size_t N>
const char* lookUp(const CodecEntry (&table)[N], const QString& lower)
{
    for (const CodecEntry& entry : table)
        if (lower == QLatin1String(entry.name))
            return entry.arguments;
    return nullptr;
}

QStringList splitAt(const char* text, char separator)
{
    return QString::fromLatin1(text).split(QLatin1Char(separator));
}

} // namespace

// The tests run in sequence and the first hit returns. Codecs with fixed arguments sit in the
// tables; the ones whose arguments depend on the quality choice are tested by hand between them.
QString ConvertProfile::getFFMPEGCodecFromKnownCodec(const QString& codec, const QString& presetName,
                                                     bool videoBitRateIsAuto)
{
    if (codec.isNull())
        return QString();
    const QString lower = codec.toLower();
    if (const char* arguments = lookUp(kPlainCodecs, lower))
        return QLatin1String(arguments);
    // The one name compared in its exact case.
    if (codec == QLatin1String("PCMDV"))
        return QStringLiteral("-acodec pcm_s16le");
    if (const char* arguments = lookUp(kLaterCodecs, lower))
        return QLatin1String(arguments);
    // Used for H.264 and HEVC, while VP8 looks at the automatic bit rate alone. With the preset
    // "Same as source" and the flag false, "h.264" gets -crf 23 but "vp8" gets no -crf.
    const bool quality = videoBitRateIsAuto || isSameAsSource(presetName);
    if (lower == QLatin1String("h.264"))
        return quality ? QStringLiteral("-vcodec libx264 -crf 23 -preset veryfast -profile:v baseline -level 3.0")
                       : QStringLiteral("-vcodec libx264 -preset veryfast -profile:v baseline -level 3.0");
    if (const char* arguments = lookUp(kVideoCodecs, lower))
        return QLatin1String(arguments);
    // Without a bit rate libvpx works to a quality level, whose default (32)
    // lies outside the quantiser range: it is set inside it.
    if (lower == QLatin1String("vp8"))
        return videoBitRateIsAuto ? QStringLiteral("-vcodec libvpx -qmax 15 -qmin 6 -crf 10 -cpu-used 16")
                                  : QStringLiteral("-vcodec libvpx -cpu-used 16");
    if (lower == QLatin1String("flv"))
        return QStringLiteral("-vcodec flv");
    if (lower == QLatin1String("copy"))
        return QStringLiteral("-vcodec copy");
    if (lower == QLatin1String("msmpeg4"))
        return QStringLiteral("-vcodec msmpeg4");
    if (lower == QLatin1String("hevc"))
        return quality ? QStringLiteral("-vcodec libx265 -x265-params crf=28 -preset ultrafast")
                       : QStringLiteral("-vcodec libx265 -preset ultrafast");
    if (const char* arguments = lookUp(kLastCodecs, lower))
        return QLatin1String(arguments);
    // For example "pcmdv", which fails the exact-case test above, comes back unchanged.
    return lower;
}

int ConvertProfile::getAudioChannelsFromString(const QString& text)
{
    if (text.isNull())
        return 0;
    const QString lower = text.toLower();
    if (lower == QLatin1String("mono"))
        return 1;
    if (lower == QLatin1String("stereo"))
        return 2;
    // A part match, unlike the two above: "5.1 Surround" gives 6, but "Stereo 2.0" gives 0.
    if (text.contains(QLatin1String("5.1")))
        return 6;
    return 0;
}

// Extensions are lower-case and without a dot, so callers lower-case a file's suffix before
// looking it up. Some occur twice (flv, ogg, wmv), which does not matter for a lookup but does for
// a list shown to the user.
QStringList ConvertProfile::ALL_VIDEO_FILE_FILTER()
{
    return splitAt("3g2/3gp/3gp2/3gpp/amv/asf/asx/avi/bin/dat/divx/drc/dv/dvr-ms/f4v/f4v/flv/flv/gxf/gif/h264/hdmov/"
                   "iso/ivf/m1v/m2t/m2ts/m2v/m4v/mjp/mjpg/mkv/mod/mov/movie/mp2/mp2v/mp4/mp4v/mpa/mpe/mpeg/mpeg1/"
                   "mpeg2/mpeg4/mpg/mpv2/mpv4/mts/mtv/mxf/mxg/nsv/nuv/ogg/ogm/ogv/ogx/ps/ram/rec/rm/rmm/rmvb/rpm/"
                   "swf/tod/ts/tts/vob/vro/webm/wm/wmd/wmp/wmv/wmv/wmx/wmz/wpl/wv/yuv/mp3/aac/wav/wma/ac3/flac/ogg/"
                   "ra/m4r/m4a/aiff/amr",
                   '/');
}

// "Original" and "Custom" are words among the sizes, and the blanks around the "x" are kept, so
// code that parses an entry must allow for both.
QStringList ConvertProfile::allVideoFrameSize()
{
    return splitAt("Original,4096 x 2160,1920 x 1080,1336 x 640,1280 x 720,1024 x 768,960 x 640,854 x 480,720 x 576,"
                   "720 x 480,640 x 480,640 x 360,480 x 320,480 x 272,320 x 240,240 x 180,Custom",
                   ',');
}

QStringList ConvertProfile::allVideoFps() { return splitAt("Original,60,59.94,50,30,29.97,25,24,23.976,15,12", ','); }

// Plain text without a unit; two words come before the numbers.
QStringList ConvertProfile::allvideoBitrate()
{
    return splitAt("Original,Auto,40000,30000,20000,15000,10000,8000,6000,4000,2000,1500,1200,1000,900,768,512,384",
                   ',');
}

QStringList ConvertProfile::allAudioSample()
{
    return splitAt("Original,48000,44100,32000,24000,22050,16000,12000,11025,8000", ',');
}

QStringList ConvertProfile::allAudioBitrate() { return splitAt("Original,320,256,192,160,128,96,64,48,32", ','); }
