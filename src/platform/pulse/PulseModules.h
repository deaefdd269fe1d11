#pragma once
// Loading, unloading and listing sound-server modules (null sinks, loopbacks)
// over the shared PulseConnection; each call is one bounded request.
//
// Module arguments are "key=value" words separated by spaces. Values that come
// from elsewhere (device names, descriptions) go through argument(), which
// quotes and escapes them so they can never add or change another argument.
//
// Thread-safe; must not be called from inside a sound-server callback.

#include "platform/Error.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

struct PulseModuleInfo {
    std::uint32_t index = UINT32_MAX;
    QString name;     // e.g. "module-null-sink"
    QString argument; // as loaded; may be empty
};

class PulseModules {
public:
    // The new module's index, or nothing with the error filled in (the server
    // refused the module or its arguments, or did not answer).
    static std::optional<std::uint32_t> load(const QString& name, const QString& arguments,
                                             Error* error = nullptr);
    static bool unload(std::uint32_t index, Error* error = nullptr);
    // In the server's order. Empty with the error filled in on failure.
    static QList<PulseModuleInfo> list(Error* error = nullptr);

    // "key=value" with the value quoted when needed: argument("sink", "Speakers")
    // gives sink=Speakers; argument("x", "a b'c") gives x="a b'c".
    static QString argument(const QString& key, const QString& value);
};

} // namespace platform
