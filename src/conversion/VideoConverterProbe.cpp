// Media information and still pictures from ffmpeg's console output.
#include "conversion/VideoConverter.h"

#include "platform/ChildProcess.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/RegexMethod.h"
#include "shared/TamselString.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// First whole match, ignoring case; "" when none.
QString firstMatch(const QString& text, const QString& pattern)
{
    return Tamsel::regexGetStringWithExpression(text, pattern);
}

// A codec part such as "h264 (High) (avc1 / 0x31637661)" names its codec by
// its first word; one without "/" is kept whole.
QString codecName(const QString& part)
{
    const QString codec = part.contains(QLatin1Char('/')) ? firstMatch(part, QStringLiteral("\\w+")) : part;
    return codec.toUpper();
}

// The stream line without its "Stream #0:0...: Video:" head, trimmed.
QString streamBody(const QString& line, const QString& headPattern)
{
    const QString head = firstMatch(line, headPattern);
    // An empty line has no head to cut and comes back empty, which readVideo takes as no picture
    // at all.
    return ToolString::trim(head.isEmpty() ? line : QString(line).remove(head));
}

// Fills the picture fields from one stream line. The parts are recognised by their form and not by
// their place, because the number of commas before the size varies from file to file.
void readVideo(VideoMetaInfo& meta, const QString& line)
{
    const QString body = streamBody(line, QStringLiteral("Stream\\s+\\#.*Video:"));
    if (body.isEmpty()) {
        meta.hasVideo = false;
        return;
    }
    meta.hasVideo = true;
    const QStringList parts = body.split(QLatin1Char(','));
    QString size, bitrate, frameRate, nominalRate;
    for (const QString& part : parts) {
        // A later match replaces an earlier one, and this matters for the size: in "h264 (High)
        // (avc1 / 0x31637661), yuv420p, 1280x720" the tag 0x31637661 fits the pattern first, and
        // the real size then overwrites it. Stopping at the first match would read the tag as the
        // size.
        if (const QString found = firstMatch(part, QStringLiteral("\\d+[x\\s]+\\d+")); !found.isEmpty())
            size = found;
        if (const QString found = firstMatch(part, QStringLiteral("\\d+[\\s]+kb/s")); !found.isEmpty())
            bitrate = found;
        if (const QString found = firstMatch(part, QStringLiteral("[\\d\\.]+\\sfps")); !found.isEmpty())
            frameRate = found;
        // The optional "k" stays in the text found, so that the check below can tell a time base
        // such as "90k tbr" from a rate.
        if (const QString found = firstMatch(part, QStringLiteral("[\\d\\.]+k?\\stbr")); !found.isEmpty())
            nominalRate = found;
    }
    meta.videoCodec = codecName(parts.value(0));
    if (!size.isEmpty()) {
        const qsizetype x = size.indexOf(QLatin1Char('x'));
        if (x >= 0) {
            meta.videoWidth = size.left(x).trimmed().toInt();
            meta.videoHeight = size.mid(x + 1).trimmed().toInt();
        }
    }
    if (!bitrate.isEmpty())
        meta.videoBitrate = firstMatch(bitrate, QStringLiteral("\\d+")).toInt();
    // With "12.5 fps, 30 tbr" the rate ends as 30, the larger of the two; with "25 fps, 90k tbr"
    // it stays 25.
    if (!frameRate.isEmpty())
        meta.videoFrameRate = firstMatch(frameRate, QStringLiteral("[\\d\\.]+")).toDouble();
    // "fps" is the frames over the duration: a recording whose still
    // stretches hold few frames, or any file of a variable rate, has fewer
    // than its pictures move at. "tbr" is the stream's own rate; written in
    // thousands ("90k") it is only the time base, no rate.
    if (!nominalRate.isEmpty() && !nominalRate.contains(QLatin1Char('k'), Qt::CaseInsensitive))
        meta.videoFrameRate =
            std::max(meta.videoFrameRate, firstMatch(nominalRate, QStringLiteral("[\\d\\.]+")).toDouble());
}

// Reads the tracks by the place of each part: "aac (LC), 44100 Hz, stereo, fltp, 128 kb/s" gives
// codec, rate, layout, a sample format that is passed over, and bitrate.
void readAudio(VideoMetaInfo& meta, const QStringList& lines)
{
    QStringList codecs, channels, sampleRates, bitrates;
    for (const QString& line : lines) {
        const QStringList parts = streamBody(line, QStringLiteral("Stream\\s+\\#.*Audio:")).split(QLatin1Char(','));
        codecs << codecName(parts.value(0));
        sampleRates << firstMatch(parts.value(1), QStringLiteral("[\\d]+"));
        channels << ToolString::trim(parts.value(2));
        // A track without a fifth part still adds an empty text. Every list gets one entry per
        // line, so the same index means the same track in all four.
        bitrates << (parts.size() >= 5 ? firstMatch(parts.value(4), QStringLiteral("[\\d\\.]+")) : QStringLiteral(""));
    }
    meta.audioCount = static_cast<int>(lines.size());
    meta.audioCodec = codecs;
    meta.audioChannels = channels;
    meta.audioSampleRate = sampleRates;
    meta.audioBitrate = bitrates;
}

// "Duration: 00:01:23.45" as 83.45 seconds; 0 without a duration.
double exactDurationFromFFMPEGOutput(const QString& output)
{
    const QString time = firstMatch(firstMatch(output, QStringLiteral("Duration[\\s\\:]+[\\d\\:\\.]+")),
                                    QStringLiteral("\\d[\\d\\:\\.]+"));
    double seconds = 0;
    // Each step moves the sum up by one sexagesimal place: 00:01:23.45 runs through 0 and 1 to
    // 83.45.
    for (const QString& part : time.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        seconds = seconds * 60 + part.toDouble(); // QString::toDouble reads the C locale
    // The argument builder takes 0 as an unknown length and then adds no silence or black picture
    // to a joined row.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

} // namespace

QString VideoConverter::ffmpegPath() { return AppSettings::ffmpegFile(); }

bool VideoConverter::ffmpegExists() { return ToolFile::isFileExistsAtPath(ffmpegPath()); }

QString VideoConverter::getDurationFromFFMPEGOutput(const QString& output, bool intFormat)
{
    const QString line = firstMatch(output, QStringLiteral("Duration[\\s\\:]+[\\d\\:\\.]+"));
    if (line.isEmpty())
        return QString();
    // The pattern has no dot, so the fraction is dropped: "00:01:23.45" gives "00:01:23".
    const QString time = firstMatch(line, QStringLiteral("\\d[\\d\\:]+"));
    if (time.isEmpty())
        return QString();
    return intFormat ? QString::number(ToolString::secondFromString(time)) : time;
}

std::optional<VideoMetaInfo> VideoConverter::metaInfoFromFFMPEGOutput(const QString& path, const QString& output)
{
    CommLog::I(QStringLiteral("##### ") + path + QLatin1Char('\n') + firstMatch(output, QStringLiteral("Input[\\s\\S]+")));
    const QString videoLine = firstMatch(output, QStringLiteral("Stream\\s+\\#.*Video.*"));
    const QStringList audioLines =
        Tamsel::regexGetArrayWithExpression(output, QStringLiteral("Stream\\s+\\#.*Audio.*")).value_or(QStringList());
    if (videoLine.isEmpty() && audioLines.isEmpty())
        return std::nullopt;

    VideoMetaInfo meta;
    meta.isValid = true;
    meta.fileName = path;

    // Without a duration the text is null, has no colon and reads as 0 seconds; the shown duration
    // is then made from that 0.
    const QString time = getDurationFromFFMPEGOutput(output, false);
    if (time.contains(QLatin1Char(':'))) {
        meta.duration = time;
        meta.seconds = ToolString::secondFromString(time);
    } else {
        meta.seconds = time.toLongLong();
        meta.duration = ToolString::stringFromDuration(static_cast<double>(meta.seconds));
    }
    // The whole seconds above serve the progress of a run; this value keeps the fraction for the
    // sources a join adds.
    meta.exactSeconds = exactDurationFromFFMPEGOutput(output);
    meta.overallBitrate =
        firstMatch(firstMatch(output, QStringLiteral("bitrate[\\s\\:]+\\d+")), QStringLiteral("\\d+")).toLongLong();
    meta.fileFormat = QFileInfo(path).suffix().toUpper();
    meta.fileSize = ToolFile::fileSizeAtPath(path);

    // Also called with an empty line, for a file with sound only, so that hasVideo is set to
    // false.
    readVideo(meta, videoLine);
    if (!audioLines.isEmpty())
        readAudio(meta, audioLines);
    // An estimate for a stream line without its own bitrate: 1205 kb/s overall less 128 for the
    // first track gives 1077. The list may be dereferenced because readAudio sets it together with
    // audioCount.
    if (meta.videoBitrate == 0 && meta.overallBitrate > 0 && meta.audioCount > 0)
        meta.videoBitrate = static_cast<int>(meta.overallBitrate - meta.audioBitrate->value(0).toInt());
    return meta;
}

std::optional<VideoMetaInfo> VideoConverter::getVideoMetaInfo(const QString& path)
{
    if (path.isEmpty() || !Tamsel::fileExist(path) || !ffmpegExists())
        return std::nullopt;
    // Given an input but no output, ffmpeg prints the stream information and ends with an error,
    // so only the text counts here, not the exit code.
    const QByteArray output =
        platform::ChildProcess::runForOutput(ffmpegPath(), {QStringLiteral("-i"), path});
    return metaInfoFromFFMPEGOutput(path, QString::fromUtf8(output));
}

int VideoConverter::thumbnailPosition(qint64 totalSeconds)
{
    // Exactly 10 seconds gives 3, since a picture at 10 needs a file that runs past it. An unknown
    // length of 0 gives 1.
    if (totalSeconds > 10)
        return 10;
    if (totalSeconds >= 4)
        return 3;
    return 1;
}

QByteArray VideoConverter::getThumbnailImage(const QString& path, qint64 totalSeconds)
{
    if (path.isEmpty() || !ToolFile::isFileExistsAtPath(path) || !ffmpegExists())
        return {};
    const QString picture = ToolString::getUniqeNameInTempDirWithExtenionName(QStringLiteral("png"));
    platform::ChildProcess child;
    // The result of the run is not looked at: whether the picture file can be opened afterwards
    // decides. As "-ss" follows the input, ffmpeg decodes up to the position and discards what
    // comes before.
    child.run(ffmpegPath(),
              {QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-frames"),
               QStringLiteral("1"), QStringLiteral("-ss"), QString::number(thumbnailPosition(totalSeconds)),
               QStringLiteral("-y"), picture});
    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Closed before the removal, since Windows does not delete a file that is still open this way.
    file.close();
    ToolFile::removeFileAtPath(picture);
    return bytes;
}
