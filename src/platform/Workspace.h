#pragma once
// Opening files and addresses with the desktop's default handlers, and
// starting a named application on a file.
//
// Main thread only for openUrl (it goes through Qt's desktop services and
// watches the desktop's opener from the event loop); findApplication and
// openFileWithApplication are thread-safe.

#include <QString>
#include <QUrl>

#include <functional>

namespace platform::Workspace {

// Opens the URL with its default application, without waiting for the
// opener to start; false when there is nothing to start for it. `failed`,
// when given, runs on the main thread (never within the call) whenever the
// open failed: nothing could be started, or
// for a local file or folder the desktop's opener (xdg-open) reported, in
// its first seconds, that it found no application or could not start one.
// An opener that runs longer has started one: its later end says nothing.
// Web and mail addresses go through Qt's own opener search, which learns
// only that no opener is installed. On Qt's platforms without a desktop
// (offscreen, minimal: tests and renders) no file or folder is opened, and
// `failed` does not run for one.
bool openUrl(const QUrl& url, std::function<void()> failed = {});

// The full path of an application given by name ("vlc", "VLC") or path;
// empty when it cannot be found or is not executable.
QString findApplication(const QString& application);

// Starts the application with the file as its one argument (no shell);
// false when the application is not found or cannot be started.
bool openFileWithApplication(const QString& path, const QString& application);

} // namespace platform::Workspace
