/*
 * Keeps one sound-server context going on a threaded main loop and turns the server's asynchronous
 * answers into blocking calls with a time limit. connectLocked starts an attempt, onContextState
 * learns how it went, and failLocked retires the context and arms a timer that leads back to
 * connectLocked. Callers sleep on condition variables with the loop lock released, so the loop
 * thread can run the callbacks they wait for. Events pass from the subscription callback through a
 * serial queue to the handlers. Where both are held, the loop lock is taken before stateMutex.
 */
#include "platform/pulse/PulseConnection.h"

#include "platform/DispatchQueue.h"
#include "platform/SystemLog.h"
#include "platform/pulse/PulseRequest.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace platform {

namespace {
// In microseconds, the unit pa_timeval_add takes: 500 * 1000 = 500,000, half a second.
constexpr pa_usec_t kRetryDelayUsec = 500 * PA_USEC_PER_MSEC;

enum class LinkState { Connecting, Ready, Failed };
} // namespace

// Three locks split this state: the loop lock for the contexts and the timer, stateMutex for what
// waiters read, handlersMutex for the handler table. libpulse callbacks run with the loop lock
// held, so they touch the loop-locked fields directly.
struct PulseConnection::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;

    // Loop-locked: the live context, one that failed and waits to be freed
    // (never freed inside its own callback), and the retry timer.
    pa_context* context = nullptr;
    pa_context* deadContext = nullptr;
    pa_time_event* retryTimer = nullptr;
    // Set when a context becomes ready and cleared at its loss, so a run of failed retries reports
    // one loss, not one per retry.
    bool wasReady = false;

    std::mutex stateMutex; // guards state, attempt, failedAttempt, lastErrorCode, serverName
    std::condition_variable stateChanged;
    LinkState state = LinkState::Connecting;
    // The two numbers let a waiter tell its own attempt's failure from an older one.
    std::uint64_t attempt = 0;       // number of the attempt under way
    std::uint64_t failedAttempt = 0; // number of the last attempt that failed
    int lastErrorCode = PA_ERR_CONNECTIONREFUSED;
    QString serverName;

    // Readable without a lock, for isConnected and the quick way out of ensureConnected.
    std::atomic<bool> ready{false};

    struct Handler {
        EventHandler handler;
        // Tested right before the call, because a delivery works on a copied list that can still
        // hold an entry already erased from the map.
        std::atomic<bool> removed{false};
    };
    std::mutex handlersMutex; // guards handlers and nextToken
    std::map<Token, std::shared_ptr<Handler>> handlers;
    Token nextToken = 1;

    // Serial, which is what lets removeEventHandler use an empty task as a barrier behind earlier
    // deliveries.
    SerialQueue events{QStringLiteral("pulse.events")};

    // ---- loop thread, or any thread holding the loop lock

    void connectLocked()
    {
        // ensureConnected can get here before the timer fires. Left armed, the timer would start a
        // second attempt over the live context.
        if (retryTimer) {
            api->time_free(retryTimer);
            retryTimer = nullptr;
        }
        freeDeadContextLocked();
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Reelwright");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.brindleway.reelwright");
        context = pa_context_new_with_proplist(api, "Reelwright", props);
        pa_proplist_free(props);
        {
            // Numbered before pa_context_connect, which can fail through the state callback at
            // once; failLocked then records this number as the failed one.
            std::lock_guard lock(stateMutex);
            state = LinkState::Connecting;
            ++attempt;
        }
        if (!context) {
            failLocked(PA_ERR_INTERNAL);
            return;
        }
        // A local copy, because a failure inside pa_context_connect runs failLocked, which nulls
        // context. The object itself stays valid in deadContext, so its error code can still be
        // read, and the comparison below avoids a second failLocked.
        pa_context* attempted = context;
        pa_context_set_state_callback(attempted, &Impl::onContextState, this);
        pa_context_set_subscribe_callback(attempted, &Impl::onSubscription, this);
        if (pa_context_connect(attempted, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            // The state callback may have handled the failure already.
            const int code = pa_context_errno(attempted);
            if (context == attempted)
                failLocked(code);
        }
    }

    void freeDeadContextLocked()
    {
        if (deadContext) {
            // Detached first, so the state change caused by the disconnect does not come back into
            // onContextState.
            pa_context_set_state_callback(deadContext, nullptr, nullptr);
            pa_context_set_subscribe_callback(deadContext, nullptr, nullptr);
            pa_context_disconnect(deadContext);
            pa_context_unref(deadContext);
            deadContext = nullptr;
        }
    }

    // The context failed or ended: drop it, tell the waiters and retry later.
    void failLocked(int code)
    {
        ready = false;
        if (context) {
            deadContext = context; // freed by the next attempt, outside its callback
            context = nullptr;
        }
        {
            std::lock_guard lock(stateMutex);
            state = LinkState::Failed;
            // Wakes whoever waits for this attempt or an earlier one.
            failedAttempt = attempt;
            lastErrorCode = code;
        }
        stateChanged.notify_all();
        if (wasReady) {
            wasReady = false;
            systemLog(QStringLiteral("Sound server connection lost: %1").arg(QString::fromUtf8(pa_strerror(code))),
                      LogLevel::Warning);
            deliver({PulseFacility::Connection, PulseEventType::Remove, UINT32_MAX});
        }
        // A timer already armed is kept, so there is one at most. time_new takes an absolute
        // wall-clock time, hence the delay added to the current time.
        if (!retryTimer) {
            timeval tv{};
            pa_gettimeofday(&tv);
            pa_timeval_add(&tv, kRetryDelayUsec);
            retryTimer = api->time_new(api, &tv, &Impl::onRetry, this);
        }
    }

    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        api->time_free(event);
        // Cleared before connectLocked, which would otherwise free the same event a second time.
        self->retryTimer = nullptr;
        self->connectLocked();
    }

    static void onContextState(pa_context* c, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        // A callback from a context already retired must not change the state of the current one.
        if (c != self->context)
            return;
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            // A subscription belongs to its context, so each new one has to ask again. Dropping
            // the operation reference does not cancel the request; nobody waits for its result.
            pa_operation* op = pa_context_subscribe(
                c, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
                nullptr, nullptr);
            if (op)
                pa_operation_unref(op);
            op = pa_context_get_server_info(c, &Impl::onServerInfo, self);
            if (op)
                pa_operation_unref(op);
            self->wasReady = true;
            // Set before the waiters wake: a request going on from ensureConnected tests it again
            // under the loop lock.
            self->ready = true;
            {
                std::lock_guard lock(self->stateMutex);
                self->state = LinkState::Ready;
            }
            self->stateChanged.notify_all();
            self->deliver({PulseFacility::Connection, PulseEventType::New, UINT32_MAX});
            break;
        }
        case PA_CONTEXT_FAILED:
        // An orderly end is handled like a failure, so it leads to a retry too.
        case PA_CONTEXT_TERMINATED:
            self->failLocked(pa_context_errno(c));
            break;
        default:
            break;
        }
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        // Null means the query failed; the name from an earlier connection stays.
        if (!info)
            return;
        std::lock_guard lock(self->stateMutex);
        self->serverName = QString::fromUtf8(info->server_name ? info->server_name : "");
    }

    static void onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        PulseEvent event;
        // One value carries the facility and the kind of change in separate bits, hence the two
        // masks. Facilities other than these three are dropped.
        switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
        case PA_SUBSCRIPTION_EVENT_SERVER: event.facility = PulseFacility::Server; break;
        case PA_SUBSCRIPTION_EVENT_SINK: event.facility = PulseFacility::Sink; break;
        case PA_SUBSCRIPTION_EVENT_SOURCE: event.facility = PulseFacility::Source; break;
        default: return;
        }
        switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
        case PA_SUBSCRIPTION_EVENT_NEW: event.type = PulseEventType::New; break;
        case PA_SUBSCRIPTION_EVENT_REMOVE: event.type = PulseEventType::Remove; break;
        default: event.type = PulseEventType::Change; break;
        }
        event.index = event.facility == PulseFacility::Server ? UINT32_MAX : index;
        self->deliver(event);
    }

    // Hands the event to the worker thread; never calls a handler here.
    void deliver(const PulseEvent& event)
    {
        events.async([this, event] {
            // The list is copied and the lock released before the calls, so a handler can add or
            // remove handlers without deadlocking. The shared pointers keep an entry alive even if
            // it is erased meanwhile.
            std::vector<std::shared_ptr<Handler>> current;
            {
                std::lock_guard lock(handlersMutex);
                for (const auto& [token, handler] : handlers)
                    current.push_back(handler);
            }
            for (const auto& handler : current)
                if (!handler->removed)
                    handler->handler(event);
        });
    }
};

PulseConnection::PulseConnection()
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.loop = pa_threaded_mainloop_new();
    d.api = pa_threaded_mainloop_get_api(d.loop);
    pa_threaded_mainloop_set_name(d.loop, "pulse-loop");
    pa_threaded_mainloop_lock(d.loop);
    // The loop thread does not run yet, so the server's answers are handled only after
    // pa_threaded_mainloop_start. The constructor does not wait for the outcome; ensureConnected
    // does.
    d.connectLocked();
    pa_threaded_mainloop_unlock(d.loop);
    pa_threaded_mainloop_start(d.loop);
}

PulseConnection::~PulseConnection() = default; // never destroyed: see shared()

PulseConnection& PulseConnection::shared()
{
    // Leaked on purpose: libpulse's loop thread must not be torn down while
    // other static objects still use the connection at exit.
    static PulseConnection* connection = new PulseConnection();
    return *connection;
}

bool PulseConnection::isConnected() const
{
    return m_impl->ready;
}

bool PulseConnection::ensureConnected(Error* error)
{
    Impl& d = *m_impl;
    if (d.ready)
        return true;
    // Waiting on the loop thread would hold up the very callbacks that end the wait.
    if (pa_threaded_mainloop_in_thread(d.loop)) {
        setError(error, pulseError(PA_ERR_BADSTATE, QStringLiteral("Sound-server request made on its own loop thread")));
        return false;
    }
    std::uint64_t waitingFor = 0;
    pa_threaded_mainloop_lock(d.loop);
    {
        // The loop lock keeps an attempt from starting or ending between these steps. stateMutex
        // is let go around connectLocked, which takes it itself and would deadlock on it.
        std::unique_lock lock(d.stateMutex);
        const bool failed = d.state == LinkState::Failed;
        lock.unlock();
        if (failed)
            d.connectLocked(); // try now instead of waiting for the retry
        lock.lock();
        // Read after connectLocked so that a new attempt is the one waited for. If attempt 3 had
        // failed, it is now 4, and failedAttempt = 3 does not end the wait.
        waitingFor = d.attempt;
    }
    pa_threaded_mainloop_unlock(d.loop);

    std::unique_lock lock(d.stateMutex);
    const bool settled = d.stateChanged.wait_for(lock, std::chrono::milliseconds(kConnectTimeoutMs), [&] {
        // The number is compared, not the state: a retry may have set the state back to Connecting
        // before this thread wakes.
        return d.state == LinkState::Ready || d.failedAttempt >= waitingFor;
    });
    if (d.state == LinkState::Ready)
        return true;
    const int code = settled ? d.lastErrorCode : PA_ERR_TIMEOUT;
    lock.unlock();
    setError(error, pulseError(code, QStringLiteral("No connection to the sound server")));
    return false;
}

PulseConnection::Token PulseConnection::addEventHandler(EventHandler handler)
{
    auto entry = std::make_shared<Impl::Handler>();
    entry->handler = std::move(handler);
    std::lock_guard lock(m_impl->handlersMutex);
    // Tokens count up and are not reused, so an old token cannot remove a newer handler. The list
    // is read when a delivery runs, so a new handler may still get an event that was queued before
    // it was added.
    const Token token = m_impl->nextToken++;
    m_impl->handlers.emplace(token, std::move(entry));
    return token;
}

void PulseConnection::removeEventHandler(Token token)
{
    {
        std::lock_guard lock(m_impl->handlersMutex);
        auto it = m_impl->handlers.find(token);
        if (it == m_impl->handlers.end())
            return;
        // Reaches a delivery that has already copied the list; the erase alone would not. Called
        // from a handler, the wait below is skipped, since the worker would be waiting for itself.
        it->second->removed = true;
        m_impl->handlers.erase(it);
    }
    // Wait until a delivery under way has finished.
    if (!m_impl->events.isCurrent())
        m_impl->events.sync([] {});
}

QString PulseConnection::serverName() const
{
    // Filled in when the server's answer arrives, which is after the connection is ready, so it
    // can still be null just after ensureConnected succeeds.
    std::lock_guard lock(m_impl->stateMutex);
    return m_impl->serverName;
}

// ---------------------------------------------------------------- requests

Error pulseError(int code, const QString& description)
{
    return Error::make(QString::fromLatin1(kPulseErrorDomain), code, description,
                       QString::fromUtf8(pa_strerror(code)));
}

void PulseRequest::refuse(pa_context* context)
{
    refused = true;
    // Leaves a code that is never PA_OK, so a refusal cannot read as success in the error that run
    // builds.
    refusedCode = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    if (refusedCode == PA_OK)
        refusedCode = PA_ERR_UNKNOWN;
}

void PulseRequest::onState(pa_operation* operation, void* userdata)
{
    auto* self = static_cast<PulseRequest*>(userdata);
    const pa_operation_state_t state = pa_operation_get_state(operation);
    // Both DONE and CANCELLED end the wait. libpulse cancels pending operations when their context
    // fails, so a lost connection wakes the caller without waiting for the timeout.
    if (state == PA_OPERATION_RUNNING)
        return;
    {
        std::lock_guard lock(self->m_mutex);
        self->m_finished = true;
        self->m_cancelled = state == PA_OPERATION_CANCELLED;
    }
    self->m_finishedChanged.notify_all();
}

bool PulseRequest::run(const char* what, const Issue& issue, Error* error)
{
    PulseConnection& connection = PulseConnection::shared();
    PulseConnection::Impl& d = connection.impl();
    const QString name = QString::fromLatin1(what);
    if (pa_threaded_mainloop_in_thread(d.loop)) {
        setError(error, pulseError(PA_ERR_BADSTATE, name + QStringLiteral(": made on the sound-server loop thread")));
        return false;
    }
    if (!connection.ensureConnected(error))
        return false;

    // Lives on this stack frame while callbacks hold its address, so each way out after the issue
    // must first make sure that none can still run.
    PulseRequest request;
    pa_threaded_mainloop_lock(d.loop);
    // The connection can drop between ensureConnected and this lock. Once the lock is held, the
    // context stays put until the unlock.
    if (!d.context || !d.ready) {
        pa_threaded_mainloop_unlock(d.loop);
        setError(error, pulseError(PA_ERR_CONNECTIONTERMINATED, name + QStringLiteral(": no connection to the sound server")));
        return false;
    }
    pa_operation* operation = issue(d.context, &request);
    if (!operation) {
        const int code = pa_context_errno(d.context);
        pa_threaded_mainloop_unlock(d.loop);
        setError(error, pulseError(code, name + QStringLiteral(": refused")));
        return false;
    }
    // Installed before the loop lock is released; otherwise the operation could finish first and
    // its wake-up would be lost.
    pa_operation_set_state_callback(operation, &PulseRequest::onState, &request);
    pa_threaded_mainloop_unlock(d.loop);

    {
        std::unique_lock lock(request.m_mutex);
        request.m_finishedChanged.wait_for(lock, std::chrono::milliseconds(PulseConnection::kRequestTimeoutMs),
                                           [&] { return request.m_finished; });
    }

    // The answer may still arrive between the timeout and this lock, so the flags are read again
    // and a late answer counts.
    pa_threaded_mainloop_lock(d.loop);
    bool finished = false;
    bool cancelled = false;
    {
        std::lock_guard lock(request.m_mutex);
        finished = request.m_finished;
        cancelled = request.m_cancelled;
    }
    if (!finished) {
        // No callback may run once we return.
        pa_operation_set_state_callback(operation, nullptr, nullptr);
        // Cancelling changes the operation's state, so the callback has to be gone by then.
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(d.loop);

    if (!finished) {
        setError(error, pulseError(PA_ERR_TIMEOUT, name + QStringLiteral(": the sound server did not answer")));
        return false;
    }
    if (cancelled) {
        setError(error, pulseError(PA_ERR_CONNECTIONTERMINATED, name + QStringLiteral(": the connection was lost")));
        return false;
    }
    // A request the server answered but turned down still finishes normally, so it shows only in
    // this flag.
    if (request.refused) {
        setError(error, pulseError(request.refusedCode, name + QStringLiteral(": refused")));
        return false;
    }
    return true;
}

} // namespace platform
