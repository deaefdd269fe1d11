#pragma once
// The desktop's file manager over D-Bus (org.freedesktop.FileManager1):
// reveals files with them selected in a file manager window.
//
// Thread-safe: each call is one blocking D-Bus call on the session bus.

#include <QStringList>

namespace platform::FileManager {

// Asks the file manager to show the items (absolute paths) selected in their
// folders. False when there is no session bus, no file manager answers, or
// it answers with an error.
bool showItems(const QStringList& paths);

} // namespace platform::FileManager
