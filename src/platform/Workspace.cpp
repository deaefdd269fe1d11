#include "platform/Workspace.h"

#include "platform/HugePages.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace platform::Workspace {
namespace {

// An opener that fails does so at once (xdg-open with no application for
// the file's type answers within a second); one still running after this
// long has started the application it waits for.
constexpr int kFailureWindowMs = 10000;

void reportLater(const std::function<void()>& failed)
{
    if (failed)
        QTimer::singleShot(0, QCoreApplication::instance(), failed);
}

// Qt's platforms without a desktop (tests, renders) open nothing, and
// there is nobody to tell.
bool hasDesktop()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Starts the desktop's opener on a local file or folder, without waiting
// for it, and watches its first seconds. The child gets no terminal of ours (what it starts must not hold
// our output open) and is never killed by us: an opener that waits for the
// application it started (xdg-open without a desktop environment) may
// outlive the program; its object is then left to the end of the process.
bool openLocalWithOpener(const QString& opener, const QUrl& url, const std::function<void()>& failed)
{
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto running = std::make_shared<QElapsedTimer>();
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, url, running](int code, QProcess::ExitStatus status) {
                         if ((status != QProcess::NormalExit || code != 0) && running->elapsed() < kFailureWindowMs) {
                             systemLog(QStringLiteral("the desktop's opener could not open %1 (exit %2)")
                                           .arg(url.toString(QUrl::PreferLocalFile))
                                           .arg(code),
                                       LogLevel::Warning);
                             reportLater(failed);
                         }
                         process->deleteLater();
                     });
    // Nothing waits for the start: one that fails is reported when it does.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed, url](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        systemLog(QStringLiteral("the desktop's opener could not be started for %1")
                      .arg(url.toString(QUrl::PreferLocalFile)),
                  LogLevel::Warning);
        reportLater(failed);
        process->deleteLater();
    });
    running->start();
    // The encoded URL: a file name starting with "-" never reads as an option.
    const HugePages::ChildStart start;
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
    return true;
}

} // namespace

bool openUrl(const QUrl& url, std::function<void()> failed)
{
    if (!url.isValid() || url.isEmpty()) {
        reportLater(failed);
        return false;
    }
    if (url.isLocalFile()) {
        if (!hasDesktop())
            return false;
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty())
            return openLocalWithOpener(opener, url, failed);
    }
    const HugePages::ChildStart start; // the desktop's opener or browser
    if (QDesktopServices::openUrl(url))
        return true;
    reportLater(failed);
    return false;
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
    const HugePages::ChildStart start;
    return QProcess::startDetached(program, {argument});
}

} // namespace platform::Workspace
