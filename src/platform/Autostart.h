#pragma once
// Start at login through the XDG autostart folder: one entry of our own,
//   $XDG_CONFIG_HOME/autostart/reelwright.desktop
// Only that file is ever written or removed; entries of other programs (or
// ones the user made) in the same folder are never looked at.
//
// Thread-safe: no shared state; each write replaces the file atomically.

#include "platform/Error.h"

#include <QString>
#include <QStringList>

namespace platform::Autostart {

// Full path of our autostart entry.
QString entryPath();

// One argument of an Exec= value as the freedesktop Desktop Entry format wants it:
// quoted when it holds a reserved character (with `"`, `` ` ``, `$` and `\`
// escaped inside the quotes), "%" doubled, and then the string-value escapes
// of the file format applied (so a literal backslash ends up as four).
QString quoteExecArgument(const QString& argument);
// The whole Exec= value for the program and its arguments.
QString execValue(const QStringList& commandLine);

// The text of our entry for starting the given executable.
QString entryText(const QString& executablePath);

// Writes (or rewrites) our entry; false and the error filled when the file
// could not be written.
bool install(const QString& executablePath, Error* error = nullptr);
// Removes our entry when it exists; true when none is left.
bool remove(Error* error = nullptr);
bool isInstalled();

} // namespace platform::Autostart
