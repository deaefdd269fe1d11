#pragma once
// Runs another program as a child process with an argument list (never through
// a shell), its standard output and standard error merged into one pipe that
// is read while it runs, so the child never blocks on a full pipe.
//
// Threading: a ChildProcess belongs to the thread that calls run(); run()
// blocks that thread until the child has ended. requestStop() may be called
// from any thread: the running thread then ends the child with SIGTERM (and
// SIGKILL when it has not gone after kStopGraceMs). The process itself is
// never touched from another thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace platform {

class ChildProcess {
public:
    static constexpr int kStopGraceMs = 5000;

    struct Result {
        bool started = false;  // false: the program could not be started
        bool stopped = false;  // requestStop() ended it
        bool crashed = false;  // it ended by a signal
        int exitCode = -1;     // its exit status; -1 unless it exited normally
        QString errorText;     // why it could not start, else empty

        bool succeeded() const { return started && !crashed && exitCode == 0; }
    };

    // Receives each piece of output as it arrives, on the running thread.
    using OutputHandler = std::function<void(const QByteArray& chunk)>;

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (an absolute path) with the arguments, waits for its
    // end and hands every piece of output to the handler (when one is given;
    // else the output is read and dropped). An empty working directory keeps
    // the caller's. Standard input is the null device.
    Result run(const QString& program, const QStringList& arguments, const QString& workingDirectory = {},
               const OutputHandler& onOutput = {});

    // Asks the running child to end; before run() starts one, the next run()
    // ends its child at once. Safe from any thread.
    void requestStop() { m_stopRequested.store(true); }
    bool stopRequested() const { return m_stopRequested.load(); }

    // The whole output of a short run, for probes: runs and returns everything
    // the child wrote (empty when it could not start).
    static QByteArray runForOutput(const QString& program, const QStringList& arguments, Result* result = nullptr);

private:
    std::atomic<bool> m_stopRequested{false};
};

} // namespace platform
