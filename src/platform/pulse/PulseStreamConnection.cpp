/*
 * Runs one sound-server context on a loop thread of its own and turns libpulse's callbacks into
 * waits with a limit. connect() builds the loop, the context and the thread in that order, then
 * sleeps in waitUntil() until the context's state settles; the caller's onState has to call
 * signal(), or that wait sleeps on until its deadline. The deadline is a timer on the same loop,
 * whose callback sets a flag and signals. tearDown() also cleans up after a connect() that failed
 * half-way.
 */
#include "platform/pulse/PulseStreamConnection.h"

#include "platform/pulse/PulseRequest.h"

namespace platform {

PulseStreamConnection::PulseStreamConnection(const char* clientName)
    : m_clientName(clientName)
{
}

PulseStreamConnection::~PulseStreamConnection()
{
    pa_stream* none = nullptr;
    tearDown(none);
}

bool PulseStreamConnection::connect(pa_context_notify_cb_t onState, void* userdata, Error* error)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        setError(error, pulseError(PA_ERR_INTERNAL, QStringLiteral("Could not create the sound-server loop.")));
        return false;
    }
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), m_clientName);
    if (!m_context) {
        setError(error, pulseError(PA_ERR_INTERNAL, QStringLiteral("Could not create a sound-server connection.")));
        return false;
    }
    pa_context_set_state_callback(m_context, onState, userdata);
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        setError(error, pulseError(PA_ERR_INTERNAL, QStringLiteral("Could not start the sound-server loop.")));
        return false;
    }

    // The loop thread is running from here on, so the context may be touched only under the lock;
    // waitUntil() gives the lock up while it sleeps.
    Lock lock(*this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        setError(error, pulseError(pa_context_errno(m_context), QStringLiteral("There is no sound server.")));
        return false;
    }
    const bool settled = waitUntil([&] {
        const pa_context_state_t s = pa_context_get_state(m_context);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!settled || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        // Unsettled means the context itself has not failed, so the time-out code is supplied
        // here.
        const int code = settled ? pa_context_errno(m_context) : PA_ERR_TIMEOUT;
        setError(error, pulseError(code, QStringLiteral("There is no sound server.")));
        return false;
    }
    return true;
}

void PulseStreamConnection::armDeadline()
{
    m_deadlinePassed = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    timeval tv {};
    pa_timeval_add(pa_gettimeofday(&tv), kWaitLimitUsec);
    m_deadline = api->time_new(api, &tv, &PulseStreamConnection::onDeadline, this);
}

void PulseStreamConnection::disarmDeadline()
{
    if (m_deadline) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_deadline);
        // Null marks the timer as freed, so tearDown() can call this again after a finished wait.
        m_deadline = nullptr;
    }
}

void PulseStreamConnection::onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata)
{
    auto* self = static_cast<PulseStreamConnection*>(userdata);
    // Leaves the timer itself to disarmDeadline(), which the woken thread calls.
    self->m_deadlinePassed = true;
    self->signal();
}

void PulseStreamConnection::tearDown(pa_stream*& stream)
{
    if (!m_loop)
        return;
    lock();
    if (stream) {
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
    }
    disarmDeadline();
    // Must come before the stop, which joins a loop thread that needs this lock to finish.
    unlock();
    // Joins the loop thread: no callback runs after this.
    pa_threaded_mainloop_stop(m_loop);
    // References are dropped once the thread has ended, but before the loop whose API the context
    // uses is freed.
    if (stream)
        pa_stream_unref(stream);
    if (m_context)
        pa_context_unref(m_context);
    pa_threaded_mainloop_free(m_loop);
    stream = nullptr;
    m_context = nullptr;
    m_loop = nullptr;
}

} // namespace platform
