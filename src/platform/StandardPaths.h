#pragma once
// The user's standard folders on an XDG desktop. Thread-safe.

#include <QString>

namespace platform::StandardPaths {

enum class Folder {
    Movies,        // XDG Videos folder
    Caches,        // $XDG_CACHE_HOME
    Applications,  // $XDG_DATA_HOME (where the program keeps its own files)
    Config,        // $XDG_CONFIG_HOME
};

// The first folder of that kind; never empty (falls back to the home-relative default).
QString folder(Folder kind);

} // namespace platform::StandardPaths
