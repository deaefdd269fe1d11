#pragma once
// The desktop's file manager over D-Bus (org.freedesktop.FileManager1):
// reveals files with them selected in a file manager window.
//
// Threading: call from a thread that runs an event loop (the main thread);
// the call never waits for the file manager, and its answer comes back on
// that thread.

#include <QStringList>

#include <functional>

namespace platform::FileManager {

// How long a file manager has to answer: a bus that starts one on demand
// gives it as long (its own bound for a start), so that a slow one is never
// taken for a missing one whose window then comes as well.
inline constexpr int kAnswerTimeoutMs = 25000;

// Asks the file manager to show the items (absolute paths) selected in their
// folders and returns at once. `done` runs later (never within the call) on
// the calling thread: true once the file manager has shown them; false when
// there is no session bus or no item, when no file manager is there or it
// answered with an error, or when it gave no answer in kAnswerTimeoutMs.
void showItems(const QStringList& paths, std::function<void(bool shown)> done);

} // namespace platform::FileManager
