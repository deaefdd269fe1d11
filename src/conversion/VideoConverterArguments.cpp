// The argument list of one conversion: preset, media information and the
// row's audio choice in, ffmpeg arguments out. Numbers are written in the C
// locale (QString::number), whatever the user's locale.
#include "conversion/VideoConverter.h"

#include "conversion/ConvertProfile.h"
#include "conversion/H264Level.h"
#include "shared/RegexMethod.h"

#include <cmath>

namespace {

bool is(const QString& text, const char* word) { return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }

// A preset's number text by its first run of digits ("480p" gives 480); 0 without digits.
int numberOf(const QString& text)
{
    return RegexMethod::regexGetStringFromString(text, QStringLiteral("\\d+")).toInt();
}

int even(int value) { return value % 2 != 0 ? value - 1 : value; }

QString sizeText(int width, int height) { return QStringLiteral("%1x%2").arg(width).arg(height); }

void appendCodec(QStringList& arguments, const QString& codecArguments)
{
    arguments << codecArguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The row's length in seconds with its fraction, for the sources a join
// makes: they end with the row, never run on by themselves.
QString lengthOf(const VideoMetaInfo& meta) { return QString::number(meta.exactSeconds, 'f', 3); }

// The silence a joined row without sound gets has the layout and rate the
// other rows are converted to, so that the joined streams can be copied.
QString silenceSource(const profilePreset& preset, const VideoMetaInfo& meta)
{
    const int channels = ConvertProfile::getAudioChannelsFromString(preset.audioChannel);
    const int rate = is(preset.audioSampleRate, "auto") || is(preset.audioSampleRate, "original")
                         ? 0
                         : numberOf(preset.audioSampleRate);
    QString source = QStringLiteral("aevalsrc=0:c=%1:s=%2")
                         .arg(channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"))
                         .arg(rate > 0 ? rate : 44100);
    if (meta.exactSeconds > 0)
        source += QStringLiteral(":d=") + lengthOf(meta);
    return source;
}

// The black picture a joined row without one gets: the preset's size (read
// as numbers and made even, as for "-s"; 640x480 when it has none) and rate.
QString blackPictureSource(const profilePreset& preset, const VideoMetaInfo& meta)
{
    const double rate = preset.videoFrameRate.toDouble();
    int width = even(numberOf(preset.videoWidth));
    int height = even(numberOf(preset.videoHeight));
    if (width <= 0 || height <= 0) {
        width = 640;
        height = 480;
    }
    return QStringLiteral("color=c=black:s=%1:r=%2:duration=%3")
        .arg(sizeText(width, height), rate > 0 ? QString::number(rate) : QStringLiteral("30"), lengthOf(meta));
}

void appendFrameSize(QStringList& arguments, const profilePreset& preset, const VideoMetaInfo& meta)
{
    const QString& widthText = preset.videoWidth;
    const QString& heightText = preset.videoHeight;
    // A field that is nothing counts as given (and reads as 0).
    const bool widthGiven = widthText.isNull() || !widthText.isEmpty();
    const bool heightGiven = heightText.isNull() || !heightText.isEmpty();
    if (widthGiven && heightGiven) {
        int width = numberOf(widthText);
        int height = numberOf(heightText);
        if (width <= 0 || height <= 0)
            return;
        width = even(width);
        height = even(height);
        arguments << QStringLiteral("-s") << sizeText(width, height);
        if (!preset.keepAspectRatio) {
            arguments << QStringLiteral("-aspect") << QStringLiteral("%1:%2").arg(width).arg(height);
            return;
        }
        const QString filter =
            VideoConverter::getCorrectVideoSizeWithInputSize(meta.videoWidth, meta.videoHeight, width, height);
        // The scale keeps the picture's shape in its pixels' shape too; parts
        // joined by copying must all have square ones, as the others have.
        if (!filter.isEmpty())
            arguments << QStringLiteral("-vf") << (preset.isMerge ? filter + QStringLiteral(",setsar=1") : filter);
        return;
    }
    if (widthGiven != heightGiven && is(preset.videoCodec, "gif")) {
        int width = numberOf(widthText);
        if (width <= 0 || meta.videoWidth <= 0)
            return;
        int height = width * meta.videoHeight / meta.videoWidth;
        if (height <= 0)
            return;
        width = even(width);
        height = even(height);
        arguments << QStringLiteral("-s") << sizeText(width, height);
        const QString filter =
            VideoConverter::getCorrectVideoSizeWithInputSize(meta.videoWidth, meta.videoHeight, width, height);
        if (!filter.isEmpty())
            arguments << QStringLiteral("-vf") << filter;
    }
}

void appendVideoBitrate(QStringList& arguments, const profilePreset& preset, const VideoMetaInfo& meta)
{
    const QString& bitrate = preset.videoBitrate;
    if (is(bitrate, "auto")) {
        // These codecs carry their quality in their own arguments.
        const QString& codec = preset.videoCodec;
        if (!is(codec, "h.264") && !is(codec, "hevc") && !is(codec, "vp8") && !is(codec, "gif"))
            arguments << QStringLiteral("-qscale") << QStringLiteral("3");
        return;
    }
    if (is(bitrate, "original")) {
        const int value = meta.videoBitrate > 0 ? meta.videoBitrate : 128;
        arguments << QStringLiteral("-vb") << QStringLiteral("%1k").arg(value);
        return;
    }
    if (const int value = numberOf(bitrate); value > 0)
        arguments << QStringLiteral("-vb") << QStringLiteral("%1k").arg(value);
}

void appendFrameRate(QStringList& arguments, const profilePreset& preset, const VideoMetaInfo& meta)
{
    const QString& rate = preset.videoFrameRate;
    if (is(rate, "auto"))
        return;
    const double value = is(rate, "original") ? meta.videoFrameRate : rate.toDouble();
    arguments << QStringLiteral("-r") << (value > 0 ? QString::number(value, 'f', 6) : QStringLiteral("24"));
}

void appendAudio(QStringList& arguments, const profilePreset& preset, const VideoMetaInfo& meta)
{
    const QString codec = ConvertProfile::getFFMPEGCodecFromKnownCodec(preset.audioCodec, preset.name);
    if (!codec.isEmpty()) {
        appendCodec(arguments, codec);
        if (is(preset.profileName, "m4r"))
            arguments << QStringLiteral("-f") << QStringLiteral("mp4");
    }
    auto firstOf = [](const std::optional<QStringList>& list) { return list ? list->value(0) : QString(); };

    const QString& channel = preset.audioChannel;
    if (!is(channel, "auto")) {
        int count = 0;
        if (is(channel, "original"))
            count = ConvertProfile::getAudioChannelsFromString(firstOf(meta.audioChannels));
        else if (is(channel, "5.1(side)"))
            arguments << QStringLiteral("-channel_layout") << QStringLiteral("5.1(side)");
        else
            count = ConvertProfile::getAudioChannelsFromString(channel);
        if (count > 0)
            arguments << QStringLiteral("-ac") << (count == 1 ? QStringLiteral("1") : QStringLiteral("2"));
    }

    const QString& bitrate = preset.audioBitrate;
    if (!is(bitrate, "auto")) {
        const int value = numberOf(is(bitrate, "original") ? firstOf(meta.audioBitrate) : bitrate);
        if (value > 0)
            arguments << QStringLiteral("-ab") << QStringLiteral("%1k").arg(value);
    }

    const QString& sampleRate = preset.audioSampleRate;
    if (!is(sampleRate, "auto")) {
        const int value = is(sampleRate, "original") ? firstOf(meta.audioSampleRate).toInt() : numberOf(sampleRate);
        if (value > 0)
            arguments << QStringLiteral("-ar") << QString::number(value);
    }
}

} // namespace

QStringList VideoConverter::getConvertArgumentsWithOutputPreset(const profilePreset& preset, const ConvertItem& item,
                                                                const QStringList& trimArgs)
{
    const VideoMetaInfo& meta = item.getMetaInfo();
    const ConvertSettings settings = item.getConvertSettings();
    // ffmpeg reads its inputs first, each with the options before it, and
    // takes everything after the last one for the output.
    QStringList arguments{QStringLiteral("-i"), meta.fileName};
    int inputs = 1;
    auto addSource = [&](const QString& source) {
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << source;
        return inputs++;
    };
    // Joined files must all carry sound and, for a video preset, a picture:
    // a row without gets silence or a black picture of its own length. A
    // row whose length is unknown gets neither (nothing would end them);
    // the join then refuses its file.
    const bool lengthKnown = meta.exactSeconds > 0;
    const int silence = preset.isMerge && !settings.audioEnabled && lengthKnown ? addSource(silenceSource(preset, meta)) : -1;
    const int black = preset.isMerge && !preset.isAudio && meta.videoCodec.isEmpty() && lengthKnown
                          ? addSource(blackPictureSource(preset, meta))
                          : -1;
    if (silence >= 0) {
        if (!preset.isAudio)
            arguments << QStringLiteral("-map") << QStringLiteral("%1:v").arg(black >= 0 ? black : 0);
        arguments << QStringLiteral("-map") << QStringLiteral("%1:a").arg(silence);
        if (!preset.isAudio)
            arguments << QStringLiteral("-shortest");
    }
    arguments << trimArgs;

    if (preset.isAudio) {
        arguments << QStringLiteral("-vn");
    } else {
        const QString codec = ConvertProfile::getFFMPEGCodecFromKnownCodec(preset.videoCodec, preset.name,
                                                                           is(preset.videoBitrate, "auto"));
        if (!codec.isEmpty()) {
            appendCodec(arguments, codec);
            // A codec whose arguments name the pixel format keeps it (DV).
            if (!codec.contains(QLatin1String("-pix_fmt")))
                arguments << QStringLiteral("-pix_fmt")
                          << (is(preset.name, "DV") ? QStringLiteral("yuv411p") : QStringLiteral("yuv420p"));
        }
        appendFrameSize(arguments, preset, meta);
        appendVideoBitrate(arguments, preset, meta);
        appendFrameRate(arguments, preset, meta);
        // The preset's level may be too low for the size and rate it gives.
        H264Level::fitLevel(arguments, meta);
    }

    // A joined row without sound and without silence keeps none of its own.
    const bool soundLeftOut = preset.isMerge && !settings.audioEnabled && silence < 0;
    if ((preset.isMerge || settings.audioEnabled || preset.isAudio) && !soundLeftOut)
        appendAudio(arguments, preset, meta);
    else
        arguments << QStringLiteral("-an");

    arguments << QStringLiteral("-y") << item.OutputFileName();
    return arguments;
}

QString VideoConverter::getCorrectVideoSizeWithInputSize(double sourceWidth, double sourceHeight, double outputWidth,
                                                         double outputHeight)
{
    if ((sourceWidth == 0 && sourceHeight == 0) || outputWidth <= 0 || outputHeight <= 0 || sourceWidth <= 0
        || sourceHeight <= 0)
        return QString();
    const int ow = static_cast<int>(outputWidth);
    const int oh = static_cast<int>(outputHeight);
    const float aspect = static_cast<float>(sourceWidth / sourceHeight);
    // Halves round to even (the default rounding mode), then the lowest bit goes.
    int width = static_cast<int>(std::nearbyint(static_cast<float>(oh) * aspect)) & ~1;
    int height = oh;
    if (width > ow) {
        height = static_cast<int>(std::nearbyint(static_cast<float>(ow) / aspect)) & ~1;
        width = ow;
    }
    const int width4 = width - width % 4;
    const int height4 = height - height % 4;
    if (width4 < ow || height4 < oh)
        return QStringLiteral("scale=%1:%2,pad=%3:%4:%5:%6")
            .arg(width4)
            .arg(height4)
            .arg(ow)
            .arg(oh)
            .arg((ow - width4) / 2)
            .arg((oh - height4) / 2);
    return QString();
}
