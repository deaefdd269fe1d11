#pragma once
// The click-effect settings sheet of the region subsystem, as the
// preferences open it: made with its layout, filled from the settings
// (`initialize`), begun as a sheet on the main window and run modally until
// it closes itself (OK stores its settings; OK and Cancel close it).
//
// This is the one place the preferences meet that sheet.
//
// Main thread only.

class QWidget;

namespace ClickEffectSheet {

// Runs the sheet on the window and returns once it has closed (true: the
// sheet was shown).
bool runOnWindow(QWidget* mainWindow);

} // namespace ClickEffectSheet
