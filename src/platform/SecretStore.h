#pragma once
// Secrets (the FTP password, the video site's refresh token) in the desktop's
// Secret Service (GNOME Keyring, KWallet) through libsecret. Each item is
// found by the program's identifier, a name ("userDefault.uploader.ftpPassword")
// and the settings folder it belongs to, so that two settings folders (two
// test runs, two profiles) never share a password.
//
// Without a Secret Service (no session bus, no keyring) secrets are kept in
// this process's memory only, for the session, and the log says so once.
// What this session saved or removed and the keyring did not take stays in
// memory and is what the session reads from then on, whatever the keyring
// answers later. A secret never reaches a settings file or a log.
//
// Thread-safe. Calls block on D-Bus (a locked keyring may ask the user to
// unlock it); keep them off hot paths.

#include <QString>
#include <optional>

namespace platform::SecretStore {

// Replaces the item's secret; an empty secret removes the item. False when
// the Secret Service did not take it: the secret is then kept in memory for
// this session, and for a removal the item may still be in the keyring (a
// locked one keeps it, no Secret Service reached it) though this session
// reads no secret from now on.
bool store(const QString& name, const QString& secret);

// What reading an item found.
enum class ReadState {
    Found,      // the secret
    None,       // there is no item
    Unreadable, // the Secret Service failed, or has the item but would not give it (a
                // locked keyring whose unlocking was dismissed): not known to be empty
};
struct ReadResult {
    ReadState state = ReadState::None;
    QString secret; // with Found
};
ReadResult read(const QString& name);
// The item's secret; nothing when there is no item or it could not be read.
std::optional<QString> lookup(const QString& name);
// Removes the item; as store(name, {}).
void clear(const QString& name);
// True when the last call reached a Secret Service.
bool isPersistent();
// From now on the Secret Service is never asked: secrets are kept in this
// process's memory only, and nothing is logged about it. For a process that
// must leave the user's keyring alone (the window renders).
void keepInMemoryOnly();

} // namespace platform::SecretStore
