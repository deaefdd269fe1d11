#pragma once
// Layer-internal: one bounded request on the shared connection. `issue` runs
// with the loop locked and starts one libpulse operation whose callbacks get
// the PulseRequest as their user data; run() waits for the operation at most
// kRequestTimeoutMs and cancels it when the time is up, so that no callback
// can run after run() returns.
//
// Thread-safe; never call from the loop thread (fails there).

#include "platform/Error.h"

#include <pulse/pulseaudio.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

class PulseRequest {
public:
    using Issue = std::function<pa_operation*(pa_context*, PulseRequest*)>;

    // `what` names the request in error texts.
    static bool run(const char* what, const Issue& issue, Error* error);

    // For the callbacks (loop thread, loop locked): what they collect.
    void* data = nullptr;
    // Callbacks set this when the server refused the request.
    bool refused = false;
    int refusedCode = 0;

    // Records the context's current error as the refusal.
    void refuse(pa_context* context);

private:
    static void onState(pa_operation* operation, void* userdata);

    std::mutex m_mutex; // guards m_finished and m_cancelled
    std::condition_variable m_finishedChanged;
    bool m_finished = false;
    bool m_cancelled = false;
};

Error pulseError(int code, const QString& description);

} // namespace platform
