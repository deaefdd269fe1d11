#include "shared/Relaunch.h"

#include "platform/BundleInfo.h"
#include "platform/HugePages.h"
#include "shared/CommLog.h"

#include <QCoreApplication>
#include <QProcess>

#include <cmath>

bool Relaunch::relaunchAfterDelay(float seconds)
{
    return relaunchAfterDelay(seconds, platform::BundleInfo::executablePath());
}

bool Relaunch::relaunchAfterDelay(float seconds, const QString& executablePath)
{
    const bool started = startDelayedLaunch(seconds, executablePath);
    if (!started)
        CommLog::E(QStringLiteral("Relaunch: the delayed start could not be set up"));
    // Queued, so the quit also happens when no event loop runs yet; it needs no answer.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    return started;
}

bool Relaunch::startDelayedLaunch(float seconds, const QString& executablePath)
{
    if (executablePath.isEmpty())
        return false;
    // The delay and the path are positional arguments of the shell, expanded
    // inside double quotes: no character of the path can become a command.
    const double wait = std::isfinite(seconds) && seconds > 0 ? double(seconds) : 0.0;
    const QString delay = QString::number(wait, 'f', 6); // C locale: "1.000000"
    const platform::HugePages::ChildStart start;
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), QStringLiteral("sleep \"$1\"; exec \"$2\""),
                                    QStringLiteral("sh"), delay, executablePath});
}
