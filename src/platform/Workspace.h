#pragma once
// Opening files and addresses with the desktop's default handlers, and
// starting a named application on a file.
//
// Main thread only for openUrl (it goes through Qt's desktop services);
// findApplication and openFileWithApplication are thread-safe.

#include <QString>
#include <QUrl>

namespace platform::Workspace {

// Opens the URL with its default application; false when none takes it.
bool openUrl(const QUrl& url);

// The full path of an application given by name ("vlc", "VLC") or path;
// empty when it cannot be found or is not executable.
QString findApplication(const QString& application);

// Starts the application with the file as its one argument (no shell);
// false when the application is not found or cannot be started.
bool openFileWithApplication(const QString& path, const QString& application);

} // namespace platform::Workspace
