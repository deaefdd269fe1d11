#pragma once
// Opening a file, showing it in the file manager, or opening a web or mail
// address, for a window's command: the desktop does the opening; when
// nothing on the computer could, the user is told in an alert on the window
// that names the file, folder or address, so that no command fails silently.
// What the program opens on its own says so once a session.
//
// Main thread only.

#include <QString>
#include <QStringList>

class QWidget;

namespace DesktopOpen {

// Opens the file or folder with its default application.
void openFile(const QString& path, QWidget* window);
// Opens a file the program has just finished (a recording, its converted
// copy) with its default application, as it does on its own after each
// one. When nothing opens it, the user is told once a session that no
// player is installed and what to install, not again for every file.
void openFinishedFile(const QString& path, QWidget* window);
// Shows the file selected in the file manager, else opens its folder.
void showInFolder(const QString& path, QWidget* window);
// Shows the files selected in the file manager, else opens their folders.
void showInFolders(const QStringList& paths, QWidget* window);
// Opens an http, https or mailto address (anything else is refused, and said so).
void openAddress(const QString& address, QWidget* window);

} // namespace DesktopOpen
