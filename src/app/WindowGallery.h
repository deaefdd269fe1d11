#pragma once
// Renders every window of the program into PNG files, for looking at layouts
// without clicking through the program (scripts/screenshots.sh).
// Main thread only.

#include <QString>

namespace app::WindowGallery {

// Shows each window, waits until it is painted, writes "<folder>/<name>.png".
// Returns the number of windows that could not be written.
int renderAll(const QString& folder);

} // namespace app::WindowGallery
