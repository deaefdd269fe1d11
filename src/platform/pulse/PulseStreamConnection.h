#pragma once
// A private sound-server connection for one stream: its own threaded main
// loop and context, set up and connected with a bounded wait, plus the
// bounded wait itself for what the owner does next under the loop lock.
// The connection never spawns a server.
//
// Threading: connect() and tearDown() from the owner's controlling thread,
// never from the loop thread. waitUntil() and everything marked "loop lock
// held" need the lock (Lock or lock/unlock) on a thread other than the loop
// thread. signal() is for callbacks on the loop thread.

#include "platform/Error.h"

#include <pulse/pulseaudio.h>

namespace platform {

class PulseStreamConnection {
public:
    // About how long any one wait may take.
    static constexpr pa_usec_t kWaitLimitUsec = 5 * PA_USEC_PER_SEC;

    // `clientName` is the name the server shows for this connection.
    explicit PulseStreamConnection(const char* clientName);
    ~PulseStreamConnection(); // tears down what is left
    PulseStreamConnection(const PulseStreamConnection&) = delete;
    PulseStreamConnection& operator=(const PulseStreamConnection&) = delete;

    // Makes the loop and the context, installs `onState` as the context's
    // state callback (before anything can call it), starts the loop and
    // connects, waiting until the context is ready or failed. Returns with the
    // loop unlocked; false with the error filled in. Call once.
    bool connect(pa_context_notify_cb_t onState, void* userdata, Error* error = nullptr);

    // Loop lock held: waits until `done()` or until the wait limit passes,
    // waking whenever a callback signals; false on time-out.
    template <typename Done>
    bool waitUntil(Done done)
    {
        armDeadline();
        while (!done() && !m_deadlinePassed)
            pa_threaded_mainloop_wait(m_loop);
        disarmDeadline();
        return done();
    }

    // Wakes waitUntil (call from the loop thread's callbacks).
    void signal() { pa_threaded_mainloop_signal(m_loop, 0); }

    void lock() { pa_threaded_mainloop_lock(m_loop); }
    void unlock() { pa_threaded_mainloop_unlock(m_loop); }
    // Holds the loop lock for a scope.
    class Lock {
    public:
        explicit Lock(PulseStreamConnection& connection) : m_connection(connection) { m_connection.lock(); }
        ~Lock() { m_connection.unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseStreamConnection& m_connection;
    };

    // Null before connect() made them and after tearDown().
    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* loop() const { return m_loop; }

    // Clears `stream`'s read, write and state callbacks and disconnects it,
    // clears the context's state callback and disconnects, then stops and
    // joins the loop thread (no callback runs after this) and frees it all,
    // `stream` included (set to null). `stream` may be null; safe to call
    // more than once.
    void tearDown(pa_stream*& stream);

private:
    void armDeadline();
    void disarmDeadline();
    static void onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata);

    const char* const m_clientName;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    // The one-shot timer of the running bounded wait and whether it fired
    // (both under the loop lock).
    pa_time_event* m_deadline = nullptr;
    bool m_deadlinePassed = false;
};

} // namespace platform
