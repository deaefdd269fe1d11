/*
 * Runs a blocking event loop on its own thread and ends it through a pipe. open() connects,
 * start() makes the pipe and the thread, and stop() writes a byte, joins and only then
 * disconnects, so the loop never touches a closed connection. The destructor calls stop(), which
 * can be repeated because it resets what it releases.
 */
#include "platform/XEventLoop.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::XEventLoop {
namespace {

void run(xcb_connection_t* connection, int wakeFd, int idleMs,
         const std::function<void(const xcb_generic_event_t*)>& onEvent, const std::function<void()>& onIdle)
{
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        // Drained before poll(), since xcb may already have read events into its own queue, where
        // the socket no longer shows them as readable. An event is freed once onEvent returns, so
        // the callback must not keep the pointer.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            onEvent(event);
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            return;
        const int ready = ::poll(fds, 2, idleMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (ready == 0 && onIdle)
            onIdle();
    }
}

} // namespace

Reader::~Reader()
{
    stop();
}

bool Reader::open()
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (!m_connection || xcb_connection_has_error(m_connection))
        return false;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    return true;
}

bool Reader::start(int idleMs, std::function<void(const xcb_generic_event_t*)> onEvent, std::function<void()> onIdle)
{
    // Refused without a connection, and while an earlier thread has not been joined, even if its
    // loop has ended.
    if (!m_connection || m_thread.joinable() || ::pipe2(m_wake, O_CLOEXEC) != 0)
        return false;
    m_thread = std::thread([this, idleMs, onEvent = std::move(onEvent), onIdle = std::move(onIdle)] {
        run(m_connection, m_wake[0], idleMs, onEvent, onIdle);
    });
    return true;
}

void Reader::stop()
{
    if (m_thread.joinable()) {
        const char byte = 1;
        while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_connection) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    for (int& fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace platform::XEventLoop
