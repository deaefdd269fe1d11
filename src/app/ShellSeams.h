#pragma once
// Where the shell meets subsystems that are built beside it (preferences).
// Each seam is one small function with the behaviour the shell needs until
// that subsystem is wired in here; the shell itself calls only these.
//
// Main thread only.

#include <QString>

class MainWindow;

namespace ShellSeams {

// --- Preferences ----------------------------------------------------------------------
// Opens the preferences sheet on a tab (0 general, 1 recording).
void openPreferencesWindow(MainWindow& window, int tabIndex);

} // namespace ShellSeams
