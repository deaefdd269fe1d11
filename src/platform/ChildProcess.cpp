/*
 * Starts a program and stays in a polling loop until it has ended, passing on output and acting on
 * stop requests in between. The atomic stop flag is the one thing other threads touch; the loop
 * reads it and does all signalling on the calling thread.
 */
#include "platform/ChildProcess.h"

#include "platform/HugePages.h"

#include <QElapsedTimer>
#include <QProcess>

namespace platform {

namespace {
// How often the waiting thread looks at a stop request.
constexpr int kPollMs = 50;
} // namespace

ChildProcess::Result ChildProcess::run(const QString& program, const QStringList& arguments,
                                       const QString& workingDirectory, const OutputHandler& onOutput)
{
    Result result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    {
        const HugePages::ChildStart start;
        process.start(program, arguments, QIODevice::ReadOnly);
        if (!process.waitForStarted()) {
            result.errorText = process.errorString();
            return result;
        }
    }
    result.started = true;

    auto drain = [&] {
        const QByteArray chunk = process.readAll();
        if (!chunk.isEmpty() && onOutput)
            onOutput(chunk);
    };

    bool terminateSent = false;
    QElapsedTimer sinceTerminate;
    while (process.state() != QProcess::NotRunning) {
        // terminateSent makes SIGTERM go out once and starts the grace clock; after that, kill()
        // is repeated on each round until the child is gone.
        if (m_stopRequested.load() && !terminateSent) {
            process.terminate();
            terminateSent = true;
            sinceTerminate.start();
        }
        if (terminateSent && sinceTerminate.elapsed() > kStopGraceMs)
            process.kill();
        // Returns early when output arrives, else after 50 ms, which bounds how long a stop
        // request goes unseen.
        process.waitForReadyRead(kPollMs);
        drain();
    }
    process.waitForFinished();
    // Picks up output that arrived between the last read and the end of the child.
    drain();

    // A child that dies from the SIGTERM is both stopped and crashed, with exit code -1; one that
    // catches it and exits with 0 is stopped yet succeeded().
    result.stopped = terminateSent;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process.exitCode();
    return result;
}

QByteArray ChildProcess::runForOutput(const QString& program, const QStringList& arguments, Result* result)
{
    QByteArray output;
    ChildProcess child;
    const Result outcome = child.run(program, arguments, {}, [&](const QByteArray& chunk) { output += chunk; });
    if (result)
        *result = outcome;
    return output;
}

} // namespace platform
