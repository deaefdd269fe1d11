#pragma once
// Driving windows as a user does in the test desktop: keys and clicks sent
// through XTEST with xdotool, and waiting while the event loop runs.
// Tests that send input hold testenv::DesktopLock("input").

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QWidget;

namespace uidriver {

// Runs xdotool with the arguments; true when it exited with 0.
bool xdotool(const QStringList& arguments);
// Moves the pointer to the global point (Qt's coordinates) and clicks the left button.
bool clickAt(const QPoint& global);
// Clicks the centre of the widget.
bool click(const QWidget* widget);
// Sends a key combination ("alt+s", "ctrl+shift+F5").
bool key(const QString& combination);
// Picks an item of a pop-up list as a user does: a click opens it, the
// start of the item's title is typed once the list shows, Return takes it.
// True once the list has closed again.
bool chooseByTyping(QComboBox* popUp, const QString& typed);

// Runs the event loop until the condition holds (true) or the time is up (false).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop for that long.
void spin(int milliseconds);
// Shows the window, waits until the window manager has mapped it and it
// has painted; true when it is exposed.
bool showAndWait(QWidget* window);

} // namespace uidriver
