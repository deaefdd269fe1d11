/*
 * Turns raw X Input 2 pointer events into typed mouse events for a handler on the main thread.
 * start() connects, selects the events and only then starts the reading thread. On that thread
 * handle() sorts buttons from motion, and maybeDeliverMove() also runs as a poll; both ask the
 * server where the pointer is and pass the result to deliver(), which queues it for the main
 * thread. The reader's callbacks and the queued deliveries share the State, so it can outlive
 * stop().
 */
#include "platform/GlobalPointerMonitor.h"

#include "platform/DispatchQueue.h"
#include "platform/X11Connection.h"
#include "platform/XEventLoop.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <atomic>
#include <cstdlib>

namespace platform {

struct GlobalPointerMonitor::State {
    Handler handler;
    quint32 mask = 0;
    bool active = true; // main thread only: deliveries after stop() are dropped
    // Set by the reader before it queues a move and cleared on the main thread, so at most one
    // move waits there.
    std::atomic<bool> movePending{false};
    QPoint lastMove{-1, -1}; // reader thread only
    bool lastMoveDragged = false;
    uint8_t opcode = 0;
    XEventLoop::Reader x; // the connection and its reading thread
};

namespace {

using State = GlobalPointerMonitor::State;

// How often the pointer's place is looked at between events.
constexpr int kPointerPollMs = 50;

// A mask of 0x22 has bits 1 and 5 set, so it wants LeftMouseDown and MouseMoved.
bool wants(const State& state, int type)
{
    return (state.mask >> type) & 1U;
}

// Costs a round trip to the server. On failure the outputs stay untouched and the caller drops the
// event.
bool pointer(State& state, QPoint* place, uint16_t* buttons)
{
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(state.x.connection(), xcb_query_pointer(state.x.connection(), state.x.root()), nullptr);
    if (!reply)
        return false;
    *place = QPoint(reply->root_x, reply->root_y);
    *buttons = reply->mask;
    std::free(reply);
    return true;
}

void deliver(const std::shared_ptr<State>& state, GlobalPointerMonitor::Event event)
{
    const bool isMove = event.type == GlobalPointerMonitor::MouseMoved
        || event.type == GlobalPointerMonitor::LeftMouseDragged;
    MainQueue::async([state, event, isMove] {
        // Cleared before the handler runs, so a move made while the handler works can be queued.
        if (isMove)
            state->movePending.store(false);
        if (state->active && state->handler)
            state->handler(event);
    });
}

// A move when the pointer is somewhere new: on raw motion, and between
// events (synthetic input moves the pointer without raw motion).
void maybeDeliverMove(const std::shared_ptr<State>& state)
{
    if (!wants(*state, GlobalPointerMonitor::MouseMoved) && !wants(*state, GlobalPointerMonitor::LeftMouseDragged))
        return;
    // lastMove is not updated here, so a dropped place still counts as new at the next look.
    if (state->movePending.load())
        return;
    GlobalPointerMonitor::Event event;
    uint16_t buttons = 0;
    if (!pointer(*state, &event.rootPixel, &buttons))
        return;
    const bool dragged = (buttons & XCB_BUTTON_MASK_1) != 0;
    // A change of the button alone passes too: a press without motion gives LeftMouseDragged at
    // the old place on the next poll.
    if (event.rootPixel == state->lastMove && dragged == state->lastMoveDragged)
        return;
    state->lastMove = event.rootPixel;
    state->lastMoveDragged = dragged;
    event.type = dragged ? GlobalPointerMonitor::LeftMouseDragged : GlobalPointerMonitor::MouseMoved;
    if (!wants(*state, event.type))
        return;
    state->movePending.store(true);
    deliver(state, event);
}

void handle(const std::shared_ptr<State>& state, const xcb_generic_event_t* generic)
{
    if ((generic->response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(generic);
    // Generic events of every extension share one response type; the opcode tells them apart.
    if (ge->extension != state->opcode)
        return;
    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(generic);
    GlobalPointerMonitor::Event event;
    uint16_t buttons = 0;
    switch (ge->event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        const bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        if (raw->detail == 1)
            event.type = press ? GlobalPointerMonitor::LeftMouseDown : GlobalPointerMonitor::LeftMouseUp;
        else if (raw->detail == 3)
            event.type = press ? GlobalPointerMonitor::RightMouseDown : GlobalPointerMonitor::RightMouseUp;
        else
            return; // the middle button and the wheel
        // The mask is tested first, so an unwanted button costs no round trip.
        if (!wants(*state, event.type) || !pointer(*state, &event.rootPixel, &buttons))
            return;
        deliver(state, event);
        return;
    }
    case XCB_INPUT_RAW_MOTION:
        maybeDeliverMove(state);
        return;
    default:
        return;
    }
}

// Opens the connection and selects the raw pointer events of the master
// devices on the root window.
bool connect(State& state)
{
    if (!state.x.open())
        return false;
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(state.x.connection(), &xcb_input_id);
    if (!xi || !xi->present)
        return false;
    state.opcode = xi->major_opcode;
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        state.x.connection(), xcb_input_xi_query_version(state.x.connection(), 2, 2), nullptr);
    const bool recent = version && (version->major_version > 2
                                    || (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    if (!recent)
        return false;
    // The request expects the mask bits directly behind the header. The 1 in the header is their
    // length in four-byte units.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
                  | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    // The checked form waits for the answer, so a refusal makes start() fail instead of surfacing
    // later among the events.
    xcb_generic_error_t* error = xcb_request_check(
        state.x.connection(), xcb_input_xi_select_events_checked(state.x.connection(), state.x.root(), 1, &mask.head));
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

} // namespace

GlobalPointerMonitor::~GlobalPointerMonitor()
{
    stop();
}

bool GlobalPointerMonitor::start(quint32 typeMask, Handler handler)
{
    stop();
    // The desktop the program's windows are on; none off X (offscreen).
    if (!X11Connection::qtConnection())
        return false;
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    state->mask = typeMask;
    // Must precede the thread's start: handle() reads the opcode that is set here.
    if (!connect(*state))
        return false;
    // The thread's handlers hold the state until the thread has ended.
    if (!state->x.start(
            kPointerPollMs, [state](const xcb_generic_event_t* event) { handle(state, event); },
            [state] { maybeDeliverMove(state); }))
        return false;
    m_state = std::move(state);
    return true;
}

void GlobalPointerMonitor::stop()
{
    if (!m_state)
        return;
    // Emptying m_state first makes isRunning() false and a second stop() a no-op. Deliveries
    // already queued find active false and skip the handler.
    std::shared_ptr<State> state = std::move(m_state);
    state->active = false;
    state->x.stop();
}

} // namespace platform
