#pragma once
// A private PulseAudio for one test: its own runtime folder and socket, a null
// sink "Private" (the default) and whatever else its configuration is given
// (lines of a default.pa: what a user's installed configuration brings back
// at every start). Started and stopped by the test, so that a
// server that goes away and comes back can be tried without touching the test
// desktop's own sound server.
//
// Not thread-safe: one test thread drives it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testenv {

class PrivatePulseServer {
public:
    explicit PrivatePulseServer(const QString& extraConfiguration = QString());
    ~PrivatePulseServer(); // stops the server

    // "unix:<socket>": what PULSE_SERVER must hold to reach it.
    QString address() const;
    // Starts the server and waits (bounded) until it answers; false when it did not.
    bool start();
    // Stops it and waits until it is gone.
    void stop();
    bool isRunning() const;
    // Freezes (SIGSTOP) and thaws (SIGCONT) the server: it keeps its
    // connections but answers nothing meanwhile.
    void freeze();
    void thaw();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
};

// While it lives, the process's sound clients reach `address` (PULSE_SERVER),
// and none afterwards.
class UsingPulseServer {
public:
    explicit UsingPulseServer(const QString& address) { qputenv("PULSE_SERVER", address.toUtf8()); }
    ~UsingPulseServer() { qunsetenv("PULSE_SERVER"); }
    UsingPulseServer(const UsingPulseServer&) = delete;
    UsingPulseServer& operator=(const UsingPulseServer&) = delete;
};

} // namespace testenv
