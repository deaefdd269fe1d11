#pragma once
// SIGTERM, SIGINT and SIGHUP as events of the main loop: the program's
// orderly quit runs for them like for Quit, so the default audio output is
// always given back and a running recording is finished. A second signal
// while that quit runs ends the program at once.
//
// Main thread only (install); the handler itself only writes to a pipe.

#include <functional>

namespace platform::TerminationSignals {

// Calls `onSignal` on the main thread for each of the three signals. Needs
// a QCoreApplication; installs once (later calls replace the callback).
bool install(std::function<void(int signalNumber)> onSignal);

} // namespace platform::TerminationSignals
