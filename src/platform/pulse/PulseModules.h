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
#include <utility>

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
    // gives sink=Speakers; argument("x", "a b'c") gives x="a b'c". For plain
    // arguments (names, numbers): the module reads the value unescaped.
    static QString argument(const QString& key, const QString& value);

    // A property-list argument (sink_properties, sink_input_properties ...):
    // properties("sink_properties", {{"device.description", "System Sound"}})
    // gives sink_properties='device.description="System Sound"'. The server
    // hands such a value to its property parser as written, backslashes
    // included, so the list's own quoting carries the values; any text (spaces,
    // both quotes, backslashes) comes out as it went in. Keys must be plain.
    static QString properties(const QString& key, const QList<std::pair<QString, QString>>& properties);
};

} // namespace platform
