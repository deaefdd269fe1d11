/*
 * Runs shell source with /bin/sh in two passes: a syntax check that executes nothing, then the
 * real run with the caller's arguments. Both passes block the calling thread until the child ends
 * or the time limit kills it. Failures of either pass go to the system log.
 */
#include "shared/ToolScript.h"

#include "platform/HugePages.h"
#include "platform/SystemLog.h"

#include <QProcess>

namespace {

const QString kShell = QStringLiteral("/bin/sh");

// The defaults describe a child that never started, which is what an early return from runShell
// hands back.
struct ShellRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    bool crashed = false;
    QString errorText; // standard error, else what went wrong
};

ShellRun runShell(const QStringList& arguments, int timeoutMs)
{
    ShellRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input, a script that reads gets end of file at once instead of
    // waiting until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    {
        // The guard lives only in this block: it covers the launch and is gone before the wait for
        // the script's end.
        const platform::HugePages::ChildStart start;
        process.start(kShell, arguments);
        if (!process.waitForStarted()) {
            run.errorText = process.errorString();
            return run;
        }
    }
    run.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        run.timedOut = true;
        process.kill();
        // Waits for the killed child to end before its exit status and remaining error text are
        // read.
        process.waitForFinished();
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.errorText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return run;
}

bool succeeded(const ShellRun& run) { return run.started && !run.timedOut && !run.crashed && run.exitCode == 0; }

// The timeout is tested before the crash because a killed child also counts as ended by a signal.
QString describe(const ShellRun& run)
{
    QString status;
    if (!run.started)
        status = QStringLiteral("could not start %1").arg(kShell);
    else if (run.timedOut)
        status = QStringLiteral("killed after %1 ms").arg(ToolScript::kRunTimeoutMs);
    else if (run.crashed)
        status = QStringLiteral("ended by a signal");
    else
        status = QStringLiteral("exit status %1").arg(run.exitCode);
    return run.errorText.isEmpty() ? status : QStringLiteral("%1: %2").arg(status, run.errorText);
}

} // namespace

bool ToolScript::loadScriptWithSource(const QString& source, platform::Error* error)
{
    return loadScriptWithSource(source, {}, error);
}

bool ToolScript::loadScriptWithSource(const QString& source, const QStringList& arguments, platform::Error*)
{
    if (source.isEmpty())
        return false;

    // With -n the shell parses the source without executing it, so an unclosed "if" is caught
    // before any command has run.
    const ShellRun check = runShell({QStringLiteral("-n"), QStringLiteral("-c"), source}, kRunTimeoutMs);
    if (!succeeded(check)) {
        platform::systemLog(QStringLiteral("compileAndReturnError:\n%1").arg(describe(check)),
                            platform::LogLevel::Error);
        return false;
    }

    // "sh" becomes $0; the values follow as $1, $2, ...
    QStringList command{QStringLiteral("-c"), source, QStringLiteral("sh")};
    // Each value is a separate process argument, not pasted into the source, so "a b" arrives
    // whole as $1.
    command += arguments;
    const ShellRun run = runShell(command, kRunTimeoutMs);
    // A failed run is logged but does not change the result: true means that the source passed the
    // syntax check.
    if (!succeeded(run))
        platform::systemLog(QStringLiteral("executeAndReturnError:%1").arg(describe(run)), platform::LogLevel::Error);
    return true;
}
