#pragma once
// The login manager (systemd-logind) on the system bus: the sleep request and
// sleep inhibitors. The bus address comes from DBUS_SYSTEM_BUS_ADDRESS when it
// is set (tests run a private bus), else the standard system bus.
//
// Thread-safe: each call is one blocking D-Bus call on the calling thread.
// InhibitLock objects are not shared between threads.

#include "platform/Error.h"

#include <QString>

namespace platform::Logind {

// Asks logind to suspend the machine without an interactive authorisation
// prompt. 0 when logind accepted the request, else the D-Bus error type
// (never 0), with the error filled.
int suspend(Error* error = nullptr);

// A held inhibitor: the lock lasts until the file descriptor is closed.
class InhibitLock {
public:
    InhibitLock() = default;
    explicit InhibitLock(int fd) : m_fd(fd) {}
    ~InhibitLock() { release(); }
    InhibitLock(InhibitLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    InhibitLock& operator=(InhibitLock&& other) noexcept;
    InhibitLock(const InhibitLock&) = delete;
    InhibitLock& operator=(const InhibitLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void release();

private:
    int m_fd = -1;
};

// Takes an inhibitor, e.g. ("sleep", "Reelwright", reason, "block"). An
// InhibitLock that is not held, and the error filled, when logind refused or
// is not there.
InhibitLock inhibit(const QString& what, const QString& who, const QString& why, const QString& mode,
                    Error* error = nullptr);

} // namespace platform::Logind
