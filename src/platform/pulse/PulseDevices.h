#pragma once
// Sinks, sources, server information, defaults, volume and mute of the sound
// server, over the shared PulseConnection. Each call is one bounded request
// (see PulseConnection.h): it fails quickly, with the error filled in, when
// there is no server, the name is unknown or the server does not answer.
//
// Volume here is the average of the channel volumes divided by the server's
// 100 % (PA_VOLUME_NORM): 1.0 is 100 %. Above 100 % reads as 1.0.
//
// Thread-safe; must not be called from inside a sound-server callback.

#include "platform/Error.h"

#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// Which side of the server a name lives on.
enum class PulseSide {
    Sink,   // an output
    Source, // an input (a microphone, or a sink's monitor)
};

// 100 % in the server's own volume scale (PA_VOLUME_NORM).
inline constexpr std::uint32_t kPulseNormalVolume = 0x10000U;

struct PulseDeviceInfo {
    PulseSide side = PulseSide::Sink;
    std::uint32_t index = UINT32_MAX;
    QString name;        // the server's name, e.g. "Speakers", "Mic", "Speakers.monitor"
    QString description; // what the user sees, e.g. "Speakers"
    int channels = 0;
    double volume = 0.0; // 0..1, see above
    // Every channel's volume as the server holds it (kPulseNormalVolume is
    // 100 %, more is allowed): what puts a volume back exactly.
    QList<std::uint32_t> channelVolumes;
    bool muted = false;
    // Sources: true for a sink's monitor, with the sink's name and index.
    bool isMonitor = false;
    QString monitorOfSink;
    std::uint32_t monitorOfSinkIndex = UINT32_MAX;
    // Sinks: the name of their monitor source.
    QString monitorSource;
    std::uint32_t ownerModule = UINT32_MAX; // the module that created it, UINT32_MAX when none
    QMap<QString, QString> properties;      // e.g. "device.description", "brindleway.uid"
};

struct PulseServerInfo {
    QString serverName;    // "pulseaudio", or PipeWire's "PulseAudio (on PipeWire ...)"
    QString serverVersion;
    QString defaultSinkName;
    QString defaultSourceName;

    bool isPipeWire() const { return serverName.contains(QStringLiteral("PipeWire"), Qt::CaseInsensitive); }
};

// Our own null sinks. Each is one device with two sides: the sink is its
// output, its monitor its input. Monitors of every other sink stay hidden.
inline constexpr const char* kVirtualDeviceSinkName = "Brindleway_AudioDevice";
inline constexpr const char* kAggregateDeviceSinkName = "Brindleway_AggregateDevice";
// Sink property that carries a device's UID where it differs from its name.
inline constexpr const char* kDeviceUidProperty = "brindleway.uid";

class PulseDevices {
public:
    // True for the sinks named above.
    static bool isOwnNullSink(const QString& sinkName);
    // True when playing the source into the sink would feed the sink its own
    // sound: the source is that sink's monitor, or the aggregate device's
    // monitor (which carries the virtual device) is played into the virtual
    // device. Server names; an unknown source gives false.
    static bool wouldFeedBack(const QString& sourceName, const QString& sinkName);

    // In the server's order (by index). Empty with the error filled in on failure.
    static QList<PulseDeviceInfo> sinks(Error* error = nullptr);
    static QList<PulseDeviceInfo> sources(Error* error = nullptr);
    // One device by its server name on the given side (exactly that name:
    // a sink's name is no source, even where the server would answer with its
    // monitor).
    static std::optional<PulseDeviceInfo> device(PulseSide side, const QString& name, Error* error = nullptr);

    static std::optional<PulseServerInfo> serverInfo(Error* error = nullptr);

    // The changes below return once the server reports them (PipeWire's
    // server takes a moment), at most about 2 s later; false when it never does.
    static bool setDefault(PulseSide side, const QString& name, Error* error = nullptr);

    // Sets every channel to `volume` × 100 % (negative counts as 0).
    static bool setVolume(PulseSide side, const QString& name, double volume, Error* error = nullptr);
    static std::optional<double> volume(PulseSide side, const QString& name, Error* error = nullptr);
    // Sets each channel's volume exactly (see channelVolumes); the list must
    // have one value per channel of the device.
    static bool setChannelVolumes(PulseSide side, const QString& name, const QList<std::uint32_t>& volumes,
                                  Error* error = nullptr);
    static bool setMute(PulseSide side, const QString& name, bool muted, Error* error = nullptr);
    static std::optional<bool> isMuted(PulseSide side, const QString& name, Error* error = nullptr);

    // Waits until a device of that name exists on that side (true), or the
    // time is up (false). Polls; for waiting on a just-loaded module.
    static bool waitForDevice(PulseSide side, const QString& name, int timeoutMs);
};

} // namespace platform
