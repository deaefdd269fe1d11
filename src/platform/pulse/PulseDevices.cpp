/*
 * Each query or change goes out through PulseRequest::run, with a callback that either fills the
 * object request->data points to or marks the request as refused. Sink and source replies are
 * turned into PulseDeviceInfo values inside those callbacks, so nothing returned here points into
 * the library's memory. device() is the lookup the other named operations build on: it settles
 * whether a name counts as existing before a default or volume is changed. setDefault, setVolume
 * and setMute then read the value back through serverInfo() or device() until it shows, because
 * the server's answer alone does not prove that.
 */
#include "platform/pulse/PulseDevices.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseRequest.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

namespace platform {

// The header gives 100 % as a plain number, and channelVolumes values pass between callers and the
// server unscaled, so the two scales have to be the same.
static_assert(kPulseNormalVolume == PA_VOLUME_NORM);

namespace {

// How long a change may take to be reported.
constexpr int kChangeReportedTimeoutMs = 2000;

// Channels at 65536 and 32768 average 49152 and give 0.75; both at 98304 (150 %) give 1.0, not
// 1.5. An invalid volume gives 0.0, which a caller cannot tell from silence.
double volumeFraction(const pa_cvolume& volume)
{
    if (!pa_cvolume_valid(&volume))
        return 0.0;
    return std::min(1.0, double(pa_cvolume_avg(&volume)) / double(PA_VOLUME_NORM));
}

QMap<QString, QString> properties(const pa_proplist* list)
{
    QMap<QString, QString> result;
    if (!list)
        return result;
    // The iterator keeps its position here and starts at the first entry only when this is null.
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(list, &state)) {
        // A property list may also hold binary data, for which pa_proplist_gets returns null; such
        // entries are left out of the map.
        if (const char* value = pa_proplist_gets(list, key))
            result.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    return result;
}

// Makes a copy, because the strings in an info struct are valid only while its callback runs. Null
// becomes a null QString, so absent names compare as empty.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// What sinks and sources have alike.
template <typename Info>
PulseDeviceInfo commonFields(PulseSide side, const Info& info)
{
    PulseDeviceInfo device;
    device.side = side;
    device.index = info.index;
    device.name = text(info.name);
    device.description = text(info.description);
    device.channels = info.channel_map.channels;
    device.volume = volumeFraction(info.volume);
    // Unlike the capped average above, these raw values keep the balance between channels and
    // levels over 100 %. The list stays empty for an invalid volume, and setChannelVolumes refuses
    // an empty list.
    if (pa_cvolume_valid(&info.volume))
        for (std::uint8_t c = 0; c < info.volume.channels; ++c)
            device.channelVolumes.append(info.volume.values[c]);
    device.muted = info.mute != 0;
    return device;
}

PulseDeviceInfo fromSink(const pa_sink_info& info)
{
    PulseDeviceInfo device = commonFields(PulseSide::Sink, info);
    device.monitorSource = text(info.monitor_source_name);
    device.ownerModule = info.owner_module;
    device.properties = properties(info.proplist);
    return device;
}

PulseDeviceInfo fromSource(const pa_source_info& info)
{
    PulseDeviceInfo device = commonFields(PulseSide::Source, info);
    // A source that monitors no sink carries PA_INVALID_INDEX here, so the index decides, not
    // whether a name is present.
    device.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    device.monitorOfSink = text(info.monitor_of_sink_name);
    device.monitorOfSinkIndex = info.monitor_of_sink;
    device.ownerModule = info.owner_module;
    device.properties = properties(info.proplist);
    return device;
}

using DeviceList = QList<PulseDeviceInfo>;

// Runs once for each sink with eol 0, then once more with a positive eol and no sink to mark the
// end. A negative eol means the request failed. The cast relies on the caller having pointed
// request->data at a DeviceList.
void onSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* userdata)
{
    auto* request = static_cast<PulseRequest*>(userdata);
    if (eol < 0)
        request->refuse(c);
    else if (!eol && info)
        static_cast<DeviceList*>(request->data)->append(fromSink(*info));
}

void onSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* userdata)
{
    auto* request = static_cast<PulseRequest*>(userdata);
    if (eol < 0)
        request->refuse(c);
    else if (!eol && info)
        static_cast<DeviceList*>(request->data)->append(fromSource(*info));
}

// Success means only that the server accepted the change; a read straight afterwards may still
// give the old value.
void onSuccess(pa_context* c, int success, void* userdata)
{
    if (!success)
        static_cast<PulseRequest*>(userdata)->refuse(c);
}

// PulseAudio reports a change at once. PipeWire's server answers a change
// before its own state shows it (the default goes through the session
// manager, a volume through the device), so whoever reads it next could still
// find the old value: wait, bounded, until the server reports `done`.
bool waitUntilReported(const std::function<bool(Error*)>& done, const QString& what, Error* error)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // `done` has three outcomes: true ends the wait, false with this error filled in is a
        // failed read, and false with it empty means "not yet".
        Error readError;
        if (done(&readError))
            return true;
        // A failed read, such as a device that has gone, ends the wait at once with its own error
        // instead of running on to the timeout.
        if (!readError.domain.isEmpty()) {
            setError(error, readError);
            return false;
        }
        // Checked after the read, so the value is read at least once, and a read begun just before
        // the limit can end the wait late.
        if (clock.elapsed() >= kChangeReportedTimeoutMs) {
            setError(error, pulseError(PA_ERR_TIMEOUT, QStringLiteral("The sound server did not take up %1").arg(what)));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool validName(const QString& name, Error* error)
{
    if (!name.isEmpty())
        return true;
    setError(error, pulseError(PA_ERR_INVALID, QStringLiteral("No device name given")));
    return false;
}

} // namespace

bool PulseDevices::isOwnNullSink(const QString& sinkName)
{
    return sinkName == QLatin1String(kVirtualDeviceSinkName) || sinkName == QLatin1String(kAggregateDeviceSinkName);
}

bool PulseDevices::wouldFeedBack(const QString& sourceName, const QString& sinkName)
{
    // An empty sink name must not reach the comparison below, where it would equal an empty
    // monitorOfSink.
    if (sourceName.isEmpty() || sinkName.isEmpty())
        return false;
    // No error is passed on, so a failed lookup also answers false: the result means "no feedback
    // known", not proof that there is none.
    const auto source = device(PulseSide::Source, sourceName);
    if (!source || !source->isMonitor)
        return false;
    // The second case works one way only: the aggregate device's monitor into the virtual device
    // is true, the virtual device's monitor into the aggregate device is false.
    return source->monitorOfSink == sinkName
        || (source->monitorOfSink == QLatin1String(kAggregateDeviceSinkName)
            && sinkName == QLatin1String(kVirtualDeviceSinkName));
}

QList<PulseDeviceInfo> PulseDevices::sinks(Error* error)
{
    DeviceList list;
    const bool ok = PulseRequest::run("List sinks", [&](pa_context* c, PulseRequest* request) {
        // Has to be set before the request goes out, and to exactly the type the callback casts
        // back to.
        request->data = &list;
        return pa_context_get_sink_info_list(c, &onSinkInfo, request);
    }, error);
    // Entries may have arrived before a failure, so a partial list is dropped. Only the error
    // tells a failure from a server with no sinks.
    return ok ? list : DeviceList();
}

QList<PulseDeviceInfo> PulseDevices::sources(Error* error)
{
    DeviceList list;
    const bool ok = PulseRequest::run("List sources", [&](pa_context* c, PulseRequest* request) {
        request->data = &list;
        return pa_context_get_source_info_list(c, &onSourceInfo, request);
    }, error);
    return ok ? list : DeviceList();
}

std::optional<PulseDeviceInfo> PulseDevices::device(PulseSide side, const QString& name, Error* error)
{
    if (!validName(name, error))
        return std::nullopt;
    DeviceList list;
    // Held in a local so that the pointer from constData() stays valid while the request is made.
    const QByteArray utf8 = name.toUtf8();
    const bool ok = PulseRequest::run(side == PulseSide::Sink ? "Sink info" : "Source info",
                                      [&](pa_context* c, PulseRequest* request) {
        request->data = &list;
        return side == PulseSide::Sink
            ? pa_context_get_sink_info_by_name(c, utf8.constData(), &onSinkInfo, request)
            : pa_context_get_source_info_by_name(c, utf8.constData(), &onSourceInfo, request);
    }, error);
    if (!ok)
        return std::nullopt;
    // PipeWire's server answers a source lookup by a sink's name with that
    // sink's monitor: only the device of exactly that name counts.
    // ("@DEFAULT_SINK@" and its kind name whatever device they stand for.)
    if (list.isEmpty() || (list.first().name != name && !name.startsWith(u'@'))) {
        // For example, asking for the source "Speakers" and being given "Speakers.monitor" ends
        // here, as does an empty reply.
        setError(error, pulseError(PA_ERR_NOENTITY, QStringLiteral("No such device: %1").arg(name)));
        return std::nullopt;
    }
    return list.first();
}

std::optional<PulseServerInfo> PulseDevices::serverInfo(Error* error)
{
    PulseServerInfo result;
    const bool ok = PulseRequest::run("Server info", [&](pa_context* c, PulseRequest* request) {
        request->data = &result;
        // The library takes a plain function pointer, so this lambda can capture nothing and
        // reaches `result` through request->data. There is one call and no end marker; a null info
        // is the failure.
        return pa_context_get_server_info(c, [](pa_context* c, const pa_server_info* info, void* userdata) {
            auto* request = static_cast<PulseRequest*>(userdata);
            if (!info) {
                request->refuse(c);
                return;
            }
            auto* out = static_cast<PulseServerInfo*>(request->data);
            out->serverName = text(info->server_name);
            out->serverVersion = text(info->server_version);
            out->defaultSinkName = text(info->default_sink_name);
            out->defaultSourceName = text(info->default_source_name);
        }, request);
    }, error);
    if (!ok)
        return std::nullopt;
    return result;
}

bool PulseDevices::setDefault(PulseSide side, const QString& name, Error* error)
{
    // The server accepts any name as the configured default, even one that
    // does not exist; only an existing device may become the default here.
    if (!device(side, name, error))
        return false;
    const QByteArray utf8 = name.toUtf8();
    const bool asked = PulseRequest::run("Set default device", [&](pa_context* c, PulseRequest* request) {
        return side == PulseSide::Sink ? pa_context_set_default_sink(c, utf8.constData(), &onSuccess, request)
                                       : pa_context_set_default_source(c, utf8.constData(), &onSuccess, request);
    }, error);
    if (!asked)
        return false;
    // A failed serverInfo() fills readError and ends the wait; a different default name only
    // prolongs it.
    return waitUntilReported([&](Error* readError) {
        const auto server = serverInfo(readError);
        return server && (side == PulseSide::Sink ? server->defaultSinkName : server->defaultSourceName) == name;
    }, QStringLiteral("the default device %1").arg(name), error);
}

bool PulseDevices::setVolume(PulseSide side, const QString& name, double volume, Error* error)
{
    // Besides proving that the device exists, this supplies the channel count the volume needs.
    const auto current = device(side, name, error);
    if (!current)
        return false;
    // NaN and both infinities become 0, so a broken value silences the device rather than making
    // it loud.
    const double clamped = std::isfinite(volume) ? std::max(0.0, volume) : 0.0;
    // 0.5 becomes 32768 and 1.0 becomes 65536; 1.5 becomes 98304, which is allowed and amplifies.
    const pa_volume_t raw = pa_volume_t(std::min<double>(PA_VOLUME_MAX, std::lround(clamped * PA_VOLUME_NORM)));
    pa_cvolume cv;
    // Gives every channel the same level, so any balance between them is lost; setChannelVolumes
    // keeps it. pa_cvolume_set needs at least one channel.
    pa_cvolume_set(&cv, std::max(1, current->channels), raw);
    const QByteArray utf8 = name.toUtf8();
    const bool asked = PulseRequest::run("Set volume", [&](pa_context* c, PulseRequest* request) {
        return side == PulseSide::Sink ? pa_context_set_sink_volume_by_name(c, utf8.constData(), &cv, &onSuccess, request)
                                       : pa_context_set_source_volume_by_name(c, utf8.constData(), &cv, &onSuccess, request);
    }, error);
    // As volume() reads it; PipeWire's float volumes may round by a step.
    const double expected = volumeFraction(cv);
    // A request for 1.5 is awaited as 1.0, since the volume read back is capped and would never
    // equal 1.5. The tolerance of 0.001 is about 65 of the 65536 raw steps.
    return asked && waitUntilReported([&](Error* readError) {
        const auto now = device(side, name, readError);
        return now && std::abs(now->volume - expected) < 0.001;
    }, QStringLiteral("the volume of %1").arg(name), error);
}

bool PulseDevices::setChannelVolumes(PulseSide side, const QString& name, const QList<std::uint32_t>& volumes,
                                     Error* error)
{
    const auto current = device(side, name, error);
    if (!current)
        return false;
    // cv.values below is a fixed array of PA_CHANNELS_MAX entries, so the size has to be checked
    // before the loop fills it. A stereo device takes exactly two values.
    if (volumes.isEmpty() || volumes.size() != current->channels || volumes.size() > PA_CHANNELS_MAX) {
        setError(error, pulseError(PA_ERR_INVALID, QStringLiteral("The volume does not fit the device \"%1\".").arg(name)));
        return false;
    }
    pa_cvolume cv;
    // This resets the channel count too, so the count is set after it.
    pa_cvolume_init(&cv);
    cv.channels = std::uint8_t(volumes.size());
    // One value above PA_VOLUME_MAX would make the whole volume invalid, so each is capped on its
    // own.
    for (int c = 0; c < volumes.size(); ++c)
        cv.values[c] = std::min<std::uint32_t>(volumes[c], PA_VOLUME_MAX);
    const QByteArray utf8 = name.toUtf8();
    return PulseRequest::run("Set volume", [&](pa_context* c, PulseRequest* request) {
        return side == PulseSide::Sink ? pa_context_set_sink_volume_by_name(c, utf8.constData(), &cv, &onSuccess, request)
                                       : pa_context_set_source_volume_by_name(c, utf8.constData(), &cv, &onSuccess, request);
    }, error);
}

std::optional<double> PulseDevices::volume(PulseSide side, const QString& name, Error* error)
{
    const auto current = device(side, name, error);
    if (!current)
        return std::nullopt;
    return current->volume;
}

bool PulseDevices::setMute(PulseSide side, const QString& name, bool muted, Error* error)
{
    // Muting needs no channel count, so only the name is checked before the request, without
    // looking the device up first.
    if (!validName(name, error))
        return false;
    const QByteArray utf8 = name.toUtf8();
    const bool asked = PulseRequest::run("Set mute", [&](pa_context* c, PulseRequest* request) {
        return side == PulseSide::Sink ? pa_context_set_sink_mute_by_name(c, utf8.constData(), muted, &onSuccess, request)
                                       : pa_context_set_source_mute_by_name(c, utf8.constData(), muted, &onSuccess, request);
    }, error);
    return asked && waitUntilReported([&](Error* readError) {
        const auto now = device(side, name, readError);
        return now && now->muted == muted;
    }, QStringLiteral("the mute of %1").arg(name), error);
}

// Test the result for a value before reading it: an optional that holds false still counts as true
// in a condition.
std::optional<bool> PulseDevices::isMuted(PulseSide side, const QString& name, Error* error)
{
    const auto current = device(side, name, error);
    if (!current)
        return std::nullopt;
    return current->muted;
}

bool PulseDevices::waitForDevice(PulseSide side, const QString& name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Any failure, even having no server, counts as "not there yet" and is retried. The lookup
        // comes before the time check, so a timeout of 0 still looks once.
        if (device(side, name))
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace platform
