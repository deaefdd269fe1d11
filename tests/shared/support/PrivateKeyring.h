#pragma once
// GNOME Keyring on a private session bus of its own, for tests of a keyring
// that a user has locked: a login keyring unlocked at the start with a
// throw-away password, which the test then locks. A locked keyring asks for
// its password through the desktop's prompter (gcr-prompter, started on this
// bus, shown on the test desktop); the test dismisses that prompt or answers
// it as a user does. This process and the programs it starts reach the
// keyring through DBUS_SESSION_BUS_ADDRESS, which start() points at the bus.
//
// Tests using it hold the "input" desktop lock (they type into the prompt).
// Not thread-safe: one test thread drives it.

#include "PrivateSystemBus.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class PrivateKeyring {
public:
    static constexpr const char* kPassword = "reelwright-private-keyring";

    PrivateKeyring() = default;
    // Stops the keyring; the bus goes with the test process.
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Before anything of this process opens the session bus. False with the
    // reason when the bus or the keyring did not start.
    bool start(QString* why);
    QString busAddress() const { return m_bus.address(); }

    // Locks the login keyring, as a user does from the desktop.
    bool lock(QString* why);
    // Unlocks it as another program would: the prompt shows and this test
    // types the password into it.
    bool unlock(QString* why);
    // The prompter's window once it shows; empty when none showed in time.
    QString waitForPrompt(int timeoutMs = 20000);
    // Cancels the prompt that shows, as a user pressing Escape.
    bool dismissPrompt();
    // Types the keyring's password into the prompt that shows.
    bool answerPrompt();

private:
    QTemporaryDir m_dir;
    PrivateSystemBus m_bus;
    QProcess m_daemon;
};

} // namespace testsupport
