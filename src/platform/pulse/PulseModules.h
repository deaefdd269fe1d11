#pragma once
// Loading, unloading and listing sound-server modules (null sinks, loopbacks)
// over the shared PulseConnection; each call is one bounded request.
//
// Module arguments are "key=value" words separated by spaces. Values that come
// from elsewhere (device names, descriptions) go through argument(), which
// quotes and escapes them so they can never add or change another argument.
// The two servers read quoted values differently (PipeWire's pulse server
// takes them raw, a backslash only keeping the next character from ending
// the value), so the quoting follows the server in use; the forms of either
// server can also be asked for by name.
//
// Thread-safe; must not be called from inside a sound-server callback.

#include "platform/Error.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

namespace platform {

enum class PulseArgumentDialect {
    PulseAudio, // quoted values are unescaped
    PipeWire,   // quoted values are taken as written, backslashes included
};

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
    // Returns once the module has left the server's list and its sinks and
    // sources are gone (both servers answer a moment before), at most about
    // 2 s later.
    static bool unload(std::uint32_t index, Error* error = nullptr);
    // In the server's order. Empty with the error filled in on failure.
    static QList<PulseModuleInfo> list(Error* error = nullptr);

    // "key=value" with the value quoted when needed: argument("sink", "Speakers")
    // gives sink=Speakers; argument("x", "a b'c") gives x="a b'c". For plain
    // arguments (names, numbers): the module reads the value unescaped.
    static QString argument(const QString& key, const QString& value);
    static QString argument(const QString& key, const QString& value, PulseArgumentDialect dialect);

    // A property-list argument (sink_properties, sink_input_properties ...):
    // properties("sink_properties", {{"device.description", "System Sound"}})
    // gives sink_properties='device.description="System Sound"'. The server
    // hands such a value to its property parser as written, backslashes
    // included, so the list's own quoting carries the values; any text (spaces,
    // both quotes, backslashes) comes out as it went in. Keys must be plain.
    // PipeWire's server has no way to carry a quote inside a value: there a
    // quote, or a backslash that ends a value, arrives with a backslash before
    // it (still one value: nothing is added to or changed in the list).
    // Everything else comes out as it went in there too.
    static QString properties(const QString& key, const QList<std::pair<QString, QString>>& properties);
    static QString properties(const QString& key, const QList<std::pair<QString, QString>>& properties,
                              PulseArgumentDialect dialect);

    // The dialect of the server in use (asked once connected; PulseAudio's
    // when there is no server).
    static PulseArgumentDialect serverDialect();
};

} // namespace platform
