#include "app/RecordingFileNames.h"

#include "recording/RecordingOutputPath.h"
#include "shared/AppSettings.h"

#include <QDir>

namespace RecordingFileNames {

QString nextFreePath(const QString& folder, const QString& baseName, const std::function<QString()>& takeNumber)
{
    const QDir dir(folder);
    QString path;
    for (int tries = 0; tries < 100000; ++tries) {
        path = dir.filePath(QStringLiteral("%1 %2.%3").arg(baseName, takeNumber(), kRecordingExtension));
        // Free with its microphone track's name, links (dangling ones too) taken.
        if (RecordingOutputPath::freePath(path) == path)
            return path;
    }
    return path;
}

QString nextAutomaticPath(const QString& folder, const QString& baseName)
{
    // People count from 1: the counter's first number, 0, is used up unnamed.
    return nextFreePath(folder, baseName, [] {
        const QString number = AppSettings::RecordName();
        return number == QLatin1String("0") ? AppSettings::RecordName() : number;
    });
}

} // namespace RecordingFileNames
