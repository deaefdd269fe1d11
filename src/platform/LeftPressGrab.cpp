#include "platform/LeftPressGrab.h"

#include "platform/DispatchQueue.h"
#include "platform/X11Connection.h"
#include "platform/XEventLoop.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

namespace platform {

struct LeftPressGrab::State {
    Handler handler;
    bool active = true; // main thread only: deliveries after stop() are dropped
    std::mutex regionMutex;
    QRegion region; // guarded by regionMutex
    bool dragging = false; // reader thread only: a taken press is held
    XEventLoop::Reader x; // the connection of the grab and its reading thread
};

namespace {

using State = LeftPressGrab::State;
using Monitor = GlobalPointerMonitor;

void deliver(const std::shared_ptr<State>& state, Monitor::Type type, const QPoint& rootPixel)
{
    MainQueue::async([state, type, rootPixel] {
        if (state->active && state->handler)
            state->handler(Monitor::Event{type, rootPixel});
    });
}

void handle(const std::shared_ptr<State>& state, const xcb_generic_event_t* generic)
{
    switch (generic->response_type & 0x7f) {
    case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(generic);
        const QPoint at(press->root_x, press->root_y);
        bool inside = false;
        {
            std::lock_guard lock(state->regionMutex);
            inside = state->region.contains(at);
        }
        // The pointer is frozen until we answer: go on with the grab (the
        // drag and release come to us), or give the press back as it was.
        xcb_allow_events(state->x.connection(), inside ? XCB_ALLOW_ASYNC_POINTER : XCB_ALLOW_REPLAY_POINTER,
                         press->time);
        xcb_flush(state->x.connection());
        state->dragging = inside;
        if (inside)
            deliver(state, Monitor::LeftMouseDown, at);
        return;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(generic);
        if (state->dragging)
            deliver(state, Monitor::LeftMouseDragged, QPoint(motion->root_x, motion->root_y));
        return;
    }
    case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(generic);
        if (release->detail == 1 && state->dragging) {
            state->dragging = false;
            deliver(state, Monitor::LeftMouseUp, QPoint(release->root_x, release->root_y));
        }
        return;
    }
    default:
        return;
    }
}

bool grabLeftButton(XEventLoop::Reader& x, uint16_t events, uint8_t pointerMode, uint16_t modifiers)
{
    xcb_generic_error_t* error = xcb_request_check(
        x.connection(), xcb_grab_button_checked(x.connection(), 0, x.root(), events, pointerMode, XCB_GRAB_MODE_ASYNC,
                                                XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_BUTTON_INDEX_1, modifiers));
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

LeftPressGrab::Refusal grab(State& state)
{
    if (!state.x.open())
        return LeftPressGrab::Refusal::NoConnection;
    const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_1_MOTION;
    if (grabLeftButton(state.x, events, XCB_GRAB_MODE_SYNC, XCB_MOD_MASK_ANY))
        return LeftPressGrab::Refusal::None;
    // Someone else has the button with some modifiers at least. Whether a
    // press without any is theirs too: a grab of just that, let go at once.
    if (!grabLeftButton(state.x, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, 0))
        return LeftPressGrab::Refusal::Held;
    // Let go of before the answer: another client may ask for it next.
    xcb_connection_t* c = state.x.connection();
    std::free(xcb_request_check(c, xcb_ungrab_button_checked(c, XCB_BUTTON_INDEX_1, state.x.root(), 0)));
    return LeftPressGrab::Refusal::HeldWithModifiers;
}

} // namespace

LeftPressGrab::~LeftPressGrab()
{
    stop();
}

bool LeftPressGrab::start(Handler handler, Refusal* why)
{
    stop();
    Refusal refusal = Refusal::NoConnection;
    const auto refuse = [&] {
        if (why)
            *why = refusal;
        return false;
    };
    if (!X11Connection::qtConnection())
        return refuse();
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    refusal = grab(*state);
    if (refusal != Refusal::None)
        return refuse(); // the connection closes with the state
    // The thread's handler holds the state until the thread has ended.
    if (!state->x.start(-1, [state](const xcb_generic_event_t* event) { handle(state, event); })) {
        refusal = Refusal::NoConnection;
        return refuse();
    }
    m_state = std::move(state);
    if (why)
        *why = Refusal::None;
    return true;
}

void LeftPressGrab::stop()
{
    if (!m_state)
        return;
    std::shared_ptr<State> state = std::move(m_state);
    state->active = false;
    // Now, not when the last queued delivery lets go of the state: closing
    // the connection ends the grab, and a press held by it.
    state->x.stop();
}

void LeftPressGrab::setRegion(const QRegion& rootPixels)
{
    if (!m_state)
        return;
    std::lock_guard lock(m_state->regionMutex);
    m_state->region = rootPixels;
}

} // namespace platform
