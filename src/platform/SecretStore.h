#pragma once
// Secrets (the FTP password, the video site's refresh token) in the desktop's
// Secret Service (GNOME Keyring, KWallet) through libsecret. Each item is
// found by the program's identifier, a name ("userDefault.uploader.ftpPassword")
// and the settings folder it belongs to, so that two settings folders (two
// test runs, two profiles) never share a password.
//
// Without a Secret Service (no session bus, no keyring) secrets are kept in
// this process's memory only, for the session, and the log says so once.
// A secret never reaches a settings file or a log.
//
// Thread-safe. Calls block on D-Bus (a locked keyring may ask the user to
// unlock it); keep them off hot paths.

#include <QString>
#include <optional>

namespace platform::SecretStore {

// Replaces the item's secret; an empty secret removes the item. False when
// the Secret Service refused (the secret is then kept in memory).
bool store(const QString& name, const QString& secret);
// The item's secret; nothing when there is no item.
std::optional<QString> lookup(const QString& name);
// Removes the item (and any copy in memory).
void clear(const QString& name);
// True when the last call reached a Secret Service.
bool isPersistent();
// From now on the Secret Service is never asked: secrets are kept in this
// process's memory only, and nothing is logged about it. For a process that
// must leave the user's keyring alone (the window renders).
void keepInMemoryOnly();

} // namespace platform::SecretStore
