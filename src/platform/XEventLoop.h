#pragma once
// The reading side of an X connection of our own, on a thread of its own (the
// global pointer monitor, the left-press grab): every event is handed on as
// it comes, and the loop ends when stop() wakes it or the connection breaks.
//
// Threading: open() and stop() on one thread (the owner's); run() on the
// reading thread, which start() begins.

#include <xcb/xcb.h>

#include <functional>
#include <thread>

namespace platform::XEventLoop {

class Reader {
public:
    Reader() = default;
    ~Reader(); // stops
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Connects to $DISPLAY; false when no X server answers.
    bool open();
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // Reads on a new thread: `onEvent` for every event, `onIdle` whenever no
    // event came for `idleMs` (never with -1). Both run on that thread.
    bool start(int idleMs, std::function<void(const xcb_generic_event_t*)> onEvent, std::function<void()> onIdle = {});
    // Wakes the thread, waits for it and closes the connection (which ends
    // every grab made on it).
    void stop();

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    int m_wake[2] = {-1, -1}; // written by stop() to end the thread
    std::thread m_thread;
};

} // namespace platform::XEventLoop
