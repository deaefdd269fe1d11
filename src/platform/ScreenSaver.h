#pragma once
// Keeping the display awake while something worth watching happens.
//   reset()          - the X screen saver's idle timer starts again (as if
//                      the user had touched the keyboard).
//   inhibit/uninhibit - the desktop's org.freedesktop.ScreenSaver inhibitor
//                      on the session bus, where the desktop offers one.
//
// reset() is main thread only (it uses Qt's own X connection); the session
// bus calls are thread-safe.

#include <QString>
#include <optional>

namespace platform::ScreenSaver {

// False when there is no X display (offscreen tests, Wayland).
bool reset();

// A cookie for uninhibit(), or nothing when no desktop service answered.
std::optional<quint32> inhibit(const QString& application, const QString& reason);
void uninhibit(quint32 cookie);

} // namespace platform::ScreenSaver
