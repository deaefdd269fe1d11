#pragma once
// The update checker behind the silent check at launch: one answer per
// process. A run that got an answer (a newer version or none) is the last;
// a run without one (no connection, an empty answer) leaves the check open
// for a later run. Its results stay readable for the new-version window.
// Class-level operations only; never instantiated.
//
// Thread-safe: the state is guarded by one lock; the fetch runs on a
// background queue and the handler on the main queue.

#include "shared/CommUpdate.h"

#include <QString>
#include <functional>

class Updates {
public:
    Updates() = delete;

    using Handler = std::function<void(const CommUpdateResult&)>;

    // Starts a run, whose handler gets its result on the main queue. With the
    // debug setting on it answers "no new version" at once; while a run is
    // busy, or after a run that got an answer, it does nothing.
    static void startCheckUpdates(Handler handler = {});

    // What the last answered run found.
    static bool foundNewVersion();
    static QString ChangeLog();
    static QString DownloadURL();
    static QString UpdateSize();
    static QString UpdateVersion();
    static qint64 updateAppID();
};
