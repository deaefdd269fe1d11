#pragma once
// Where the shell meets subsystems that are built beside it (sharing,
// preferences). Each seam is one small function with the behaviour the shell
// needs until that subsystem is wired in here; the shell itself calls only
// these.
//
// Main thread only.

#include "shared/RecordedVideoInfo.h"

#include <QString>
#include <memory>
#include <vector>

class MainWindow;

namespace ShellSeams {

using Entries = std::vector<std::shared_ptr<RecordedVideoInfo>>;

// --- Sharing ----------------------------------------------------------------------
// Uploads the entries to the last upload target.
void uploadEntries(MainWindow& window, const Entries& entries);
// The launch steps of the uploaders (their log file, the video site's support).
void initialiseUploaders();

// --- Preferences ----------------------------------------------------------------------
// Opens the preferences sheet on a tab (0 general, 1 recording).
void openPreferencesWindow(MainWindow& window, int tabIndex);

} // namespace ShellSeams
