#pragma once
// Listens to the pointer across the whole desktop without taking anything
// from anyone: X Input 2 raw events of the master pointer, selected on the
// root window over a connection of our own. Every press, release and move
// reaches the handler, whichever window (ours or another program's) gets it
// and whatever grabs are active; nothing is ever swallowed or delayed.
//
// Events carry the platform's mouse event codes (1 left press, 2 left
// release, 3 right press, 4 right release, 5 move, 6 move with the left
// button held) and the pointer's place on the root window in X pixels, read
// when the event arrived. Moves are reported when the pointer is somewhere
// new, on raw motion and at the latest every 50 ms (synthetic input moves
// the pointer without raw motion); while one waits for the main thread,
// later ones are dropped. Pointer events only; keys are never listened to.
//
// Threading: start() and stop() on the main thread; the X connection is read
// on a thread of the monitor's own; the handler runs on the main thread and
// never after stop() has returned.

#include <QPoint>
#include <functional>
#include <memory>

namespace platform {

class GlobalPointerMonitor {
public:
    enum Type : int {
        LeftMouseDown = 1,
        LeftMouseUp = 2,
        RightMouseDown = 3,
        RightMouseUp = 4,
        MouseMoved = 5,
        LeftMouseDragged = 6,
    };
    struct Event {
        Type type = LeftMouseDown;
        QPoint rootPixel; // X pixels of the root window
    };
    using Handler = std::function<void(const Event&)>;

    GlobalPointerMonitor() = default;
    ~GlobalPointerMonitor(); // stops
    GlobalPointerMonitor(const GlobalPointerMonitor&) = delete;
    GlobalPointerMonitor& operator=(const GlobalPointerMonitor&) = delete;

    // Listens for the types whose bit is set in the mask (bit n for type n).
    // False, listening to nothing, when the program's windows are not on X
    // (offscreen) or the server lacks X Input 2.2.
    bool start(quint32 typeMask, Handler handler);
    void stop();
    bool isRunning() const { return static_cast<bool>(m_state); }

    struct State; // the reader's, shared with deliveries still queued

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform
