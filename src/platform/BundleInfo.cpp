/*
 * Finds the running executable and, from its folder, the resource files, with an environment
 * variable able to override the search. Each path is worked out again on every call.
 */
#include "platform/BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef REELWRIGHT_VERSION
#define REELWRIGHT_VERSION "1.0.0"
#endif

namespace platform::BundleInfo {

QString bundleIdentifier() { return QStringLiteral("com.brindleway.reelwright"); }

QString shortVersionString() { return QStringLiteral(REELWRIGHT_VERSION); }

QString executablePath()
{
    // Resolving the link gives the real file even when the program was started through a symlink;
    // the result is empty when the link cannot be resolved, and Qt's own answer is used then.
    const QString fromProc = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!fromProc.isEmpty())
        return fromProc;
    return QCoreApplication::applicationFilePath();
}

QString resourcesPath()
{
    const QString fromEnv = qEnvironmentVariable("REELWRIGHT_RESOURCES");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QDir exeDir = QFileInfo(executablePath()).absoluteDir();
    const QString beside = exeDir.filePath(QStringLiteral("resources"));
    if (QFileInfo(beside).isDir())
        return QDir::cleanPath(QFileInfo(beside).canonicalFilePath());
    // This last choice is returned without a check that it exists; pathForResource() tests the
    // file itself.
    return QDir::cleanPath(exeDir.filePath(QStringLiteral("../share/reelwright/resources")));
}

QString pathForResource(const QString& name, const QString& type)
{
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString path = QDir(resourcesPath()).filePath(file);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace platform::BundleInfo
