#pragma once
// The program's one connection to the sound server (PulseAudio, or PipeWire's
// pulse server), on a threaded main loop of its own.
//
// - It connects on first use and never spawns a server. When the server goes
//   away or restarts it reconnects by itself (a retry about every 0.5 s) and
//   subscribes again.
// - Every request made through the layer (PulseDevices.h, PulseModules.h)
//   waits at most kRequestTimeoutMs; with no connection it fails at once.
//   Nothing here ever blocks for ever, and nothing blocking runs inside a
//   sound-server callback.
// - Server, sink and source events, and the connection's own state changes,
//   are delivered on a worker thread ("pulse.events", one at a time, in
//   arrival order), never inside the sound-server callback.
//
// Thread-safe: every member may be called from any thread, except that the
// blocking requests must not be made from the loop thread itself (they fail
// with an error there). Event handlers may make requests.

#include "platform/Error.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

inline constexpr const char* kPulseErrorDomain = "PulseAudioErrorDomain";

enum class PulseFacility {
    Server,     // defaults, server settings
    Sink,
    Source,
    Connection, // New: (re)connected and subscribed; Remove: connection lost
};

enum class PulseEventType { New, Change, Remove };

struct PulseEvent {
    PulseFacility facility = PulseFacility::Server;
    PulseEventType type = PulseEventType::Change;
    std::uint32_t index = UINT32_MAX; // sink or source index; UINT32_MAX for server/connection
};

class PulseConnection {
public:
    static constexpr int kRequestTimeoutMs = 3000;
    static constexpr int kConnectTimeoutMs = 3000;

    using EventHandler = std::function<void(const PulseEvent&)>;
    using Token = std::uint64_t;

    // The process-wide connection; created on first use, lives until exit.
    static PulseConnection& shared();

    // True when connected now. Otherwise starts a connection attempt and waits
    // for it at most kConnectTimeoutMs; false with the error filled in when it
    // fails (no server, refused).
    bool ensureConnected(Error* error = nullptr);
    bool isConnected() const;

    // Handlers run on the event worker thread. Once removeEventHandler returns
    // (called from any other thread) the handler is not running and never runs
    // again; called from a handler it only stops later deliveries.
    Token addEventHandler(EventHandler handler);
    void removeEventHandler(Token token);

    // The name the server reported at the last connection ("pulseaudio", or
    // "PulseAudio (on PipeWire x.y.z)"); null before the first connection.
    QString serverName() const;

    // Layer-internal (PulseRequest.h): the loop and context behind the requests.
    struct Impl;
    Impl& impl() { return *m_impl; }

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

private:
    PulseConnection();
    ~PulseConnection();
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
