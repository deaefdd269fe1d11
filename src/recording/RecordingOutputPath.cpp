/*
 * Turns a requested path into one where neither the recording nor its microphone track would meet
 * an existing entry. freePath() normalizes the name and tries it as it stands, then falls back to
 * numberedFreePath(), and both share the same test for a free pair.
 */
#include "recording/RecordingOutputPath.h"

#include "recording/RecordingRecovery.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace RecordingOutputPath {

namespace {

const QString kExtension = QStringLiteral("mp4");

bool recordingIsFree(const QString& path)
{
    return !ToolString::nameIsTaken(path) && !ToolString::nameIsTaken(RecordingRecovery::microphoneTrackPath(path));
}

} // namespace

QString freePath(const QString& path)
{
    QString file = path;
    // The size check leaves a lone "/" as it is.
    while (file.size() > 1 && file.endsWith(QLatin1Char('/')))
        file.chop(1);
    // Another extension is kept and added to: "clip.mov" becomes "clip.mov.mp4", while "clip.MP4"
    // stays unchanged.
    if (QFileInfo(file).suffix().compare(kExtension, Qt::CaseInsensitive) != 0)
        file += QLatin1Char('.') + kExtension;
    return recordingIsFree(file) ? file : numberedFreePath(file);
}

QString numberedFreePath(const QString& path)
{
    const QFileInfo info(path);
    const QString base = ToolFile::fileNameAtPath(path);
    const QString extension = ToolFile::fileExtensionAtPath(path);
    const QString dot = extension.isEmpty() ? QString() : QStringLiteral(".") + extension;
    // The numbering of free names elsewhere ("name(1).mp4").
    for (int number = 1; number < 100000; ++number) {
        const QString candidate = info.dir().filePath(QStringLiteral("%1(%2)").arg(base).arg(number) + dot);
        if (recordingIsFree(candidate))
            return candidate;
    }
    // Reached only after all 99999 numbers were taken; this name with the time in milliseconds is
    // returned without a test.
    return info.dir().filePath(base + QStringLiteral("-") + QString::number(QDateTime::currentMSecsSinceEpoch()) + dot);
}

} // namespace RecordingOutputPath
