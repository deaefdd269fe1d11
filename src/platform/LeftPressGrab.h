#pragma once
// Takes the left presses that fall inside a region of the desktop, and the
// drag and release that follow each, away from every window: a synchronous
// passive grab of the left button on the root window, over a connection of
// our own. A left press outside the region is replayed at once, so it
// reaches whatever lies under the pointer as if no grab were there. Right
// presses, the middle button, the wheel and moves without a button are never
// grabbed: they always reach the window under the pointer.
//
// Events carry GlobalPointerMonitor's codes (1 left press, 2 left release, 6
// move with the left button held) and the pointer's place on the root window
// in X pixels.
//
// Threading: start(), stop() and setRegion() on the main thread; the grab's
// connection is read on a thread of its own, which decides about each press
// against the region last set; the handler runs on the main thread and never
// after stop() has returned.

#include "platform/GlobalPointerMonitor.h"

#include <QRegion>
#include <memory>

namespace platform {

class LeftPressGrab {
public:
    using Event = GlobalPointerMonitor::Event;
    using Handler = GlobalPointerMonitor::Handler;

    LeftPressGrab() = default;
    ~LeftPressGrab(); // stops
    LeftPressGrab(const LeftPressGrab&) = delete;
    LeftPressGrab& operator=(const LeftPressGrab&) = delete;

    // Why start() took nothing.
    enum class Refusal {
        None,
        // No X server answered on a connection of our own.
        NoConnection,
        // Another client holds a grab of the left button on the root window
        // with some modifiers only: plain left presses still reach the
        // window under the pointer.
        HeldWithModifiers,
        // Another client takes plain left presses on the root window: they
        // reach no window of ours, whatever it asks for.
        Held,
    };

    // False, taking nothing, off X or when another client holds a grab of
    // the left button on the root window; `why` says which.
    bool start(Handler handler, Refusal* why = nullptr);
    void stop();
    bool isRunning() const { return static_cast<bool>(m_state); }

    // The region whose left presses are taken, in root-window X pixels.
    void setRegion(const QRegion& rootPixels);

    struct State; // the reader's, shared with deliveries still queued

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform
