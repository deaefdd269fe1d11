#include "conversion/VideoMetaInfo.h"

#include "conversion/VideoConverter.h"
#include "shared/Lang.h"
#include "shared/ToolString.h"

QString VideoMetaInfo::getVideoInfoFromMeta(const std::optional<VideoMetaInfo>& meta)
{
    if (!meta)
        return QString();
    const VideoMetaInfo& m = *meta;
    QStringList lines;
    lines << Lang::LangWithKeys(QStringLiteral("Comm:Size")) + QStringLiteral("\t\t:")
                 + ToolString::formatSizeFromByte(m.fileSize);
    if (!m.duration.isEmpty())
        lines << Lang::LangWithKeys(QStringLiteral("Comm:Duration")) + QStringLiteral("\t\t:  ") + m.duration;
    lines << QString();
    if (m.hasVideo) {
        lines << Lang::LangWithKeys(QStringLiteral("Comm:Video"));
        lines << QStringLiteral("Codec            \t: ") + m.videoCodec;
        lines << QStringLiteral("Resolution     \t: %1x%2").arg(m.videoWidth).arg(m.videoHeight);
        if (m.videoBitrate > 0)
            lines << QStringLiteral("Bitate             \t: %1 kb/s").arg(m.videoBitrate);
        if (m.videoFrameRate > 0)
            lines << QStringLiteral("Frame rate     \t: %1 fps").arg(m.videoFrameRate, 0, 'f', 2);
    }
    if (m.audioCount > 0) {
        lines << QString();
        lines << Lang::LangWithKeys(QStringLiteral("Comm:Audio"));
        for (int i = 0; i < m.audioCount; ++i) {
            auto entry = [i](const std::optional<QStringList>& list) { return list ? list->value(i) : QString(); };
            lines << QStringLiteral("#%1").arg(i + 1);
            lines << QStringLiteral("Codec            \t: ") + entry(m.audioCodec);
            const int sampleRate = entry(m.audioSampleRate).toInt();
            if (sampleRate > 0)
                lines << QStringLiteral("Sample rate   \t: %1 Hz").arg(sampleRate);
            const double bitrate = entry(m.audioBitrate).toDouble();
            if (bitrate > 0)
                lines << QStringLiteral("Bitrate            \t: %1 kb/s").arg(bitrate, 0, 'f', 2);
            lines << QStringLiteral("Channels        \t: ") + entry(m.audioChannels);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString VideoMetaInfo::getVideoInfoFromFile(const QString& path)
{
    return getVideoInfoFromMeta(VideoConverter::getVideoMetaInfo(path));
}
