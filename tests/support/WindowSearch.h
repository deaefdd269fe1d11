#pragma once
// Finding windows of the test desktop with `xdotool search`, which walks the
// whole window tree: a window that goes meanwhile (another test's, running in
// parallel) makes it fail with an X error and find nothing. Here a search
// that met such an error is made again, so that "nothing found" means it.
//
// Thread-safe (each call runs xdotool of its own); it blocks while xdotool runs.

#include <QStringList>

namespace testenv {

// The windows (xdotool's decimal ids) that `xdotool search <criteria>` finds,
// e.g. {"--all", "--onlyvisible", "--pid", "1234"}; empty when there are none.
QStringList searchWindows(const QStringList& criteria);

} // namespace testenv
