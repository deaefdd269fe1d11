/*
 * Carries signals into the Qt event loop through a pipe: the handler writes the signal number as
 * one byte, and a socket notifier reads it and runs the callback as ordinary code.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform::TerminationSignals {
namespace {

int s_pipe[2] = {-1, -1};
volatile sig_atomic_t s_received = 0;
std::function<void(int)> s_callback;

void handler(int signalNumber)
{
    // The quit already runs: a second signal means now.
    if (s_received)
        _exit(128 + signalNumber);
    // Not set back to 0 anywhere, so a later signal exits at once, with status 143 for SIGTERM
    // (15).
    s_received = 1;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

bool install(std::function<void(int)> onSignal)
{
    s_callback = std::move(onSignal);
    if (s_pipe[0] >= 0)
        return true;
    // Non-blocking, so the read loop below ends on an empty pipe instead of hanging the main loop.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char number = 0;
        while (::read(s_pipe[0], &number, 1) == 1) {
            if (s_callback)
                s_callback(number);
        }
    });
    // Handlers come last, since they need the open pipe.
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

} // namespace platform::TerminationSignals
