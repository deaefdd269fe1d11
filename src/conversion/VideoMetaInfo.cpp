#include "conversion/VideoMetaInfo.h"

#include "conversion/VideoConverter.h"
#include "shared/Lang.h"
#include "shared/ToolString.h"

#include <QLocale>

namespace {

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// One line of the text: the label, a tab and ": " before the value, so that
// an alert and the log viewer line the colons up in any language.
QString line(const char* key, const QString& value)
{
    return text(key) + QStringLiteral("\t: ") + value;
}

// A number in the chosen language's form, without group separators.
QString number(double value, int decimals)
{
    QLocale locale = Lang::locale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

} // namespace

QString VideoMetaInfo::getVideoInfoFromMeta(const std::optional<VideoMetaInfo>& meta)
{
    if (!meta)
        return QString();
    const VideoMetaInfo& m = *meta;
    QStringList lines;
    // With the same two decimals as the list of recordings.
    lines << line("Comm:Size", ToolString::displaySizeFromByte(m.fileSize));
    if (!m.duration.isEmpty())
        lines << line("Comm:Duration", m.duration);
    lines << QString();
    if (m.hasVideo) {
        lines << text("Comm:Video");
        lines << line("Comm:Codec", m.videoCodec);
        lines << line("Comm:Resolution", QStringLiteral("%1x%2").arg(m.videoWidth).arg(m.videoHeight));
        if (m.videoBitrate > 0)
            lines << line("Comm:Bitrate", number(m.videoBitrate, 0) + QStringLiteral(" kb/s"));
        if (m.videoFrameRate > 0)
            lines << line("Comm:FrameRate", number(m.videoFrameRate, 2) + QStringLiteral(" fps"));
    }
    if (m.audioCount > 0) {
        lines << QString();
        lines << text("Comm:Audio");
        for (int i = 0; i < m.audioCount; ++i) {
            auto entry = [i](const std::optional<QStringList>& list) { return list ? list->value(i) : QString(); };
            lines << QStringLiteral("#%1").arg(i + 1);
            lines << line("Comm:Codec", entry(m.audioCodec));
            const int sampleRate = entry(m.audioSampleRate).toInt();
            if (sampleRate > 0)
                lines << line("PresetEdit:SampleRate", number(sampleRate, 0) + QStringLiteral(" Hz"));
            const double bitrate = entry(m.audioBitrate).toDouble();
            if (bitrate > 0)
                lines << line("Comm:Bitrate", number(bitrate, 2) + QStringLiteral(" kb/s"));
            lines << line("PresetEdit:Channels", entry(m.audioChannels));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString VideoMetaInfo::getVideoInfoFromFile(const QString& path)
{
    return getVideoInfoFromMeta(VideoConverter::getVideoMetaInfo(path));
}
