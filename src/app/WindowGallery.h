#pragma once
// Renders every window of the program into PNG files, for looking at layouts
// without clicking through the program (scripts/screenshots.sh).
// Main thread only.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace app::WindowGallery {

// While it lives, the program keeps its settings, caches and own files in a
// temporary folder of its own ($XDG_CONFIG_HOME, $XDG_CACHE_HOME and
// $XDG_DATA_HOME point there) and its secrets in memory only: a render reads
// and changes nothing of the user's and starts no keyring. Made before
// anything reads a setting; one per process.
class PrivateSession {
public:
    PrivateSession();
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

private:
    QTemporaryDir m_folder;
};

// Shows each window, waits until it is painted, writes "<folder>/<name>.png"
// ("<name>-de.png" in German). With names, only the windows of those names.
// Returns the number of windows that could not be written.
int renderAll(const QString& folder, const QStringList& names = {});

} // namespace app::WindowGallery
