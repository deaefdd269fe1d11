#include "platform/pulse/PulseModules.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseRequest.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// How long a module and its devices may take to go after it was unloaded.
constexpr int kDevicesGoneTimeoutMs = 2000;

void onModuleInfo(pa_context* c, const pa_module_info* info, int eol, void* userdata)
{
    auto* request = static_cast<PulseRequest*>(userdata);
    if (eol < 0) {
        request->refuse(c);
        return;
    }
    if (eol || !info)
        return;
    PulseModuleInfo module;
    module.index = info->index;
    module.name = QString::fromUtf8(info->name ? info->name : "");
    module.argument = QString::fromUtf8(info->argument ? info->argument : "");
    static_cast<QList<PulseModuleInfo>*>(request->data)->append(module);
}

bool isPlain(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c == u':' || c == u'/' || c == u'@';
}

// For a server that reads values raw, where a backslash only keeps the
// character after it from ending the value: the value between `quote`s, with a
// backslash added before each `quote` (and `alsoEscaped`) that would end it,
// and one after a last backslash that would escape the closing quote. The
// server keeps every backslash, so a value without those characters comes out
// exactly as it went in.
QString rawQuoted(const QString& value, QChar quote, QChar alsoEscaped = QChar())
{
    QString quoted;
    quoted.reserve(value.size() + 8);
    quoted += quote;
    bool escaping = false; // the previous character was a backslash that escapes this one
    for (QChar c : value) {
        if (escaping) {
            escaping = false;
        } else if (c == u'\\') {
            escaping = true;
        } else if (c == quote || (!alsoEscaped.isNull() && c == alsoEscaped)) {
            quoted += u'\\';
        }
        quoted += c;
    }
    if (escaping)
        quoted += u'\\';
    quoted += quote;
    return quoted;
}

} // namespace

PulseArgumentDialect PulseModules::serverDialect()
{
    QString name = PulseConnection::shared().serverName();
    if (name.isNull()) {
        const auto info = PulseDevices::serverInfo();
        name = info ? info->serverName : QString();
    }
    return name.contains(QStringLiteral("PipeWire"), Qt::CaseInsensitive) ? PulseArgumentDialect::PipeWire
                                                                          : PulseArgumentDialect::PulseAudio;
}

std::optional<std::uint32_t> PulseModules::load(const QString& name, const QString& arguments, Error* error)
{
    const QByteArray moduleName = name.toUtf8();
    const QByteArray moduleArguments = arguments.toUtf8();
    std::uint32_t index = PA_INVALID_INDEX;
    const bool ok = PulseRequest::run("Load module", [&](pa_context* c, PulseRequest* request) {
        request->data = &index;
        return pa_context_load_module(c, moduleName.constData(), moduleArguments.constData(),
                                      [](pa_context* c, uint32_t idx, void* userdata) {
            auto* request = static_cast<PulseRequest*>(userdata);
            if (idx == PA_INVALID_INDEX)
                request->refuse(c);
            else
                *static_cast<std::uint32_t*>(request->data) = idx;
        }, request);
    }, error);
    if (!ok)
        return std::nullopt;
    return index;
}

bool PulseModules::unload(std::uint32_t index, Error* error)
{
    // The module as the server lists it, and the sinks and sources it made,
    // by side and index.
    const auto listed = [index]() -> std::optional<PulseModuleInfo> {
        for (const PulseModuleInfo& module : list())
            if (module.index == index)
                return module;
        return std::nullopt;
    };
    const auto ownedDevices = [index] {
        QList<std::pair<PulseSide, std::uint32_t>> owned;
        for (const PulseDeviceInfo& device : PulseDevices::sinks() + PulseDevices::sources())
            if (device.ownerModule == index)
                owned.append({device.side, device.index});
        return owned;
    };
    const std::optional<PulseModuleInfo> module = listed();
    const auto before = ownedDevices();
    const bool unloaded = PulseRequest::run("Unload module", [&](pa_context* c, PulseRequest* request) {
        return pa_context_unload_module(c, index, [](pa_context* c, int success, void* userdata) {
            if (!success)
                static_cast<PulseRequest*>(userdata)->refuse(c);
        }, request);
    }, error);
    if (!unloaded)
        return false;
    // PulseAudio answers before it unloads the module (a moment later, from
    // its main loop), PipeWire's server before the module's devices are gone:
    // a module or device of the same name made meanwhile would be a second
    // one. An index the server gave to a new module meanwhile (PipeWire's
    // does) counts as gone.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const std::optional<PulseModuleInfo> now = listed();
        const bool moduleGone = !module || !now || now->name != module->name || now->argument != module->argument;
        const auto left = before.isEmpty() ? decltype(before)() : ownedDevices();
        const bool devicesGone
            = std::none_of(left.begin(), left.end(), [&](const auto& device) { return before.contains(device); });
        if ((moduleGone && devicesGone) || clock.elapsed() >= kDevicesGoneTimeoutMs)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QList<PulseModuleInfo> PulseModules::list(Error* error)
{
    QList<PulseModuleInfo> modules;
    const bool ok = PulseRequest::run("List modules", [&](pa_context* c, PulseRequest* request) {
        request->data = &modules;
        return pa_context_get_module_info_list(c, &onModuleInfo, request);
    }, error);
    return ok ? modules : QList<PulseModuleInfo>();
}

QString PulseModules::argument(const QString& key, const QString& value)
{
    return argument(key, value, serverDialect());
}

QString PulseModules::argument(const QString& key, const QString& value, PulseArgumentDialect dialect)
{
    const bool plain = !value.isEmpty() && std::all_of(value.begin(), value.end(), isPlain);
    if (plain)
        return key + u'=' + value;
    if (dialect == PulseArgumentDialect::PipeWire)
        return key + u'=' + rawQuoted(value, value.contains(u'"') && !value.contains(u'\'') ? u'\'' : u'"');
    // Quoted without escapes where the value allows it, so that the text the
    // module reads is the value itself even where it takes the value raw.
    const bool hasBackslash = value.contains(u'\\');
    if (!hasBackslash && !value.contains(u'"'))
        return key + QStringLiteral("=\"") + value + u'"';
    if (!hasBackslash && !value.contains(u'\''))
        return key + QStringLiteral("='") + value + u'\'';
    // Both quotes or a backslash: double quotes with backslash escapes.
    QString quoted;
    quoted.reserve(value.size() + 8);
    quoted += u'"';
    for (QChar c : value) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return key + u'=' + quoted;
}

QString PulseModules::properties(const QString& key, const QList<std::pair<QString, QString>>& properties)
{
    return PulseModules::properties(key, properties, serverDialect());
}

QString PulseModules::properties(const QString& key, const QList<std::pair<QString, QString>>& properties,
                                 PulseArgumentDialect dialect)
{
    if (dialect == PulseArgumentDialect::PipeWire) {
        // The same layout, read raw twice: the list ends at a single quote,
        // each value at a double quote.
        QStringList list;
        for (const auto& [name, value] : properties)
            list.append(name + u'=' + rawQuoted(value, u'"', u'\''));
        return key + QStringLiteral("='") + list.join(u' ') + u'\'';
    }
    // Single quotes around the list, double quotes around each value. Inside
    // a value a backslash escapes the backslash, the double quote and the
    // single quote: the argument parser then skips the escaped quote instead
    // of ending the argument, and the property parser takes the character.
    QString list;
    for (const auto& [name, value] : properties) {
        if (!list.isEmpty())
            list += u' ';
        list += name;
        list += QStringLiteral("=\"");
        for (QChar c : value) {
            if (c == u'"' || c == u'\'' || c == u'\\')
                list += u'\\';
            list += c;
        }
        list += u'"';
    }
    return key + QStringLiteral("='") + list + u'\'';
}

} // namespace platform
