/*
 * Converts a recording with ffmpeg into a new file beside it and reports the status as it goes.
 * convert probes the recording, checks the tool and the format, builds the arguments, runs the
 * process and then checks the file it left. It does not delete the recording; replaceRecording
 * does that as a separate step, given the Result of convert. formatArguments decides which formats
 * are accepted, and both outputExtension and convert rely on it.
 */
#include "conversion/RecordingConverter.h"

#include "conversion/H264Level.h"
#include "conversion/VideoConverter.h"
#include "conversion/VideoMetaInfo.h"
#include "platform/ChildProcess.h"
#include "platform/SystemLog.h"
#include "shared/CommLog.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Splits at every single space, so a doubled space would pass ffmpeg an empty argument, and no
// value may contain a space.
QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

} // namespace

std::optional<QStringList> RecordingConverter::formatArguments(const QString& format)
{
    const QString name = format.toLower();
    QStringList arguments;
    if (name == QLatin1String("asf"))
        arguments = words("-vcodec msmpeg4 -vb 8000k -qscale 3 -acodec wmav2");
    else if (name == QLatin1String("avi"))
        arguments = words("-vcodec mpeg4 -vb 8000k -vtag DX50 -qscale 3 -acodec ac3");
    else if (name == QLatin1String("wmv"))
        arguments = words("-vcodec wmv2 -vb 8000k -qscale 3 -acodec wmav2");
    else if (name == QLatin1String("flv") || name == QLatin1String("mov"))
        arguments = words("-vcodec libx264 -vb 8000k -preset veryfast -profile:v baseline -level 3.0");
    else
        return std::nullopt;
    // Shared by all accepted formats: two channels, 192k audio, 44100 Hz.
    arguments << words("-ac 2 -ab 192k -ar 44100");
    return arguments;
}

QString RecordingConverter::outputExtension(const QString& format)
{
    // "FLV" gives "flv"; a format without arguments gives "mp4".
    return formatArguments(format) ? format.toLower() : QStringLiteral("mp4");
}

RecordingConverter::Result RecordingConverter::convert(const QString& recordingPath, const QString& format,
                                                      const std::function<void(int)>& onStatus,
                                                      platform::ChildProcess* child)
{
    Result result;
    // Every return below goes through here, so a caller hears Converting and then one final
    // status. It returns a copy of result, so the exit code and output path must be set before the
    // call.
    auto finish = [&](int status) {
        result.status = status;
        CommLog::I(QStringLiteral("**************End Convert************"));
        if (onStatus)
            onStatus(status);
        return result;
    };
    if (onStatus)
        onStatus(Converting);
    const std::optional<VideoMetaInfo> meta = VideoConverter::getVideoMetaInfo(recordingPath);
    const QString info = VideoMetaInfo::getVideoInfoFromMeta(meta);
    CommLog::I(QStringLiteral("**************Start Convert************"));
    CommLog::I(QStringLiteral("File Info :") + info);

    const QString ffmpeg = VideoConverter::ffmpegPath();
    if (!ToolFile::isFileExistsAtPath(ffmpeg)) {
        CommLog::E(QStringLiteral("Can't found the ffmpeg path :") + ffmpeg);
        return finish(Failed);
    }
    const std::optional<QStringList> formatSet = formatArguments(format);
    if (!formatSet) {
        // Its output would be the recording itself: the recording stays as it is.
        CommLog::E(QStringLiteral("Unknown record format :") + format);
        return finish(Failed);
    }

    // Beside the recording, under a name no other file has.
    const QFileInfo recording(recordingPath);
    // completeBaseName drops only the last suffix: "clip.v2.mkv" as flv starts from "clip.v2.flv".
    const QString output = ToolString::renameFromFilePath(
        recording.dir().filePath(recording.completeBaseName() + QLatin1Char('.') + outputExtension(format)), 0);
    // ffmpeg applies options to the file that follows them, so the input comes first, then the
    // format's options, then the output path.
    QStringList arguments{QStringLiteral("-i"), recordingPath};
    arguments << *formatSet;
    // The output keeps the recording's size and rate, which the format's
    // level may not allow (a 1080p recording is beyond 3.0).
    H264Level::fitLevel(arguments, meta.value_or(VideoMetaInfo{}));
    // For 1920x1080 at 30 frames a second, 120 x 68 = 8160 macroblocks and 244800 a second, a flv
    // or mov list now says "4.0". "-y" keeps ffmpeg from stopping to ask about overwriting.
    arguments << QStringLiteral("-y") << output;
    const QString argumentText = QStringLiteral("Args : ") + arguments.join(QLatin1Char(' '));
    CommLog::I(argumentText);
    platform::systemLog(argumentText, platform::LogLevel::Info);

    platform::ChildProcess ownChild;
    const platform::ChildProcess::Result run = (child ? *child : ownChild).run(ffmpeg, arguments);
    // -1 marks a process that did not start, so the test below treats it as a failure.
    result.exitCode = run.started ? run.exitCode : -1;
    // A stopped run fails even with exit code 0, since its output may be cut short.
    if (result.exitCode != 0 || run.stopped) {
        CommLog::E(QStringLiteral("Convert Error!"));
        ToolFile::removeFileAtPath(output);
        return finish(Failed);
    }
    CommLog::I(QStringLiteral("Convert Success."));
    // Exit code 0 is not enough: a missing or empty file also fails, and the result then keeps
    // exit code 0 beside Failed.
    if (!ToolFile::isFileExistsAtPath(output) || ToolFile::fileSizeAtPath(output) <= 0) {
        ToolFile::removeFileAtPath(output);
        return finish(Failed);
    }
    result.outputPath = output;
    return finish(Done);
}

void RecordingConverter::replaceRecording(const QString& recordingPath, const Result& result)
{
    // Compared as absolute paths, so a relative and an absolute spelling of one file match;
    // removing it would delete the output itself.
    if (result.status != Done || result.outputPath.isEmpty()
        || QFileInfo(result.outputPath).absoluteFilePath() == QFileInfo(recordingPath).absoluteFilePath())
        return;
    ToolFile::removeFileAtPath(recordingPath);
}
