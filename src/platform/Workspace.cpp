#include "platform/Workspace.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform::Workspace {

bool openUrl(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

QString findApplication(const QString& application)
{
    if (application.isEmpty())
        return QString();
    if (application.contains(QLatin1Char('/'))) {
        const QFileInfo info(application);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    QString found = QStandardPaths::findExecutable(application);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(application.toLower());
    return found;
}

bool openFileWithApplication(const QString& path, const QString& application)
{
    const QString program = findApplication(application);
    if (program.isEmpty() || path.isEmpty())
        return false;
    // A file name starting with "-" would reach the program as an option.
    const QString argument = path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
    return QProcess::startDetached(program, {argument});
}

} // namespace platform::Workspace
