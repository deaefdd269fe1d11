#pragma once
// Putting a text on the desktop's clipboard.
//
// Main thread only (the clipboard belongs to the GUI application).

#include <QString>

namespace Tamsel {

// Clears the clipboard and puts the text on it. No for an absent or empty
// text, without a GUI application, or when the clipboard does not take it.
bool copyToPasteboard(const QString& text);

} // namespace Tamsel
