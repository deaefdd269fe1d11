/*
 * Presents the PulseAudio server's sinks and sources as one list of devices with numeric IDs, and
 * answers lookups and default-device requests from it. No list is kept here: a lookup builds it
 * again and searches it, so two calls in a row can disagree when devices come and go. IDs are made
 * from the server's indexes and compared, never decoded.
 */
#include "recording/audio/CoreAudioHelpers.h"

#include "recording/audio/ZTAudioKextLog.h"

#include "platform/pulse/PulseDevices.h"


using platform::PulseDeviceInfo;
using platform::PulseDevices;
using platform::PulseSide;

namespace {

// Bits 0-13 of index + 1 stay in place, the rest move above bit 15, so the
// kind bit (14) is never touched and the low 16 bits keep it.
AudioDeviceID encode(std::uint32_t index, bool source)
{
    // Adding 1 keeps sink index 0 from getting the ID that means no device. Sink index 4 gives 5;
    // index 16383 gives n = 0x4000, whose low part is 0 and whose high part is 0x10000.
    const std::uint32_t n = index + 1;
    const std::uint32_t low = n & 0x3FFF;
    const std::uint32_t high = (n >> 14) << 16;
    return high | low | (source ? kSourceDeviceIDBit : 0);
}

QString uidOf(const PulseDeviceInfo& info)
{
    const QString uid = info.properties.value(QString::fromLatin1(platform::kDeviceUidProperty));
    return uid.isEmpty() ? info.name : uid;
}

} // namespace

AudioDeviceID SHAudioDeviceIDForSink(std::uint32_t sinkIndex)
{
    return encode(sinkIndex, false);
}

AudioDeviceID SHAudioDeviceIDForSource(std::uint32_t sourceIndex)
{
    return encode(sourceIndex, true);
}

// Sinks come first, then real sources, and searches take the first match. An own null sink gets
// its monitor's name and channels as its input side, so that one ID serves both directions; other
// monitors are left out.
QList<SHAudioDevice> SHAudioHardwareGetDevices()
{
    const QList<PulseDeviceInfo> sinks = PulseDevices::sinks();
    const QList<PulseDeviceInfo> sources = PulseDevices::sources();
    QList<SHAudioDevice> devices;
    for (const PulseDeviceInfo& sink : sinks) {
        SHAudioDevice device;
        device.deviceID = SHAudioDeviceIDForSink(sink.index);
        device.name = sink.description;
        device.uid = uidOf(sink);
        device.sinkName = sink.name;
        device.outputChannels = sink.channels;
        if (PulseDevices::isOwnNullSink(sink.name)) {
            for (const PulseDeviceInfo& source : sources)
                if (source.isMonitor && source.monitorOfSinkIndex == sink.index) {
                    device.sourceName = source.name;
                    device.inputChannels = source.channels;
                    break;
                }
        }
        devices.append(device);
    }
    for (const PulseDeviceInfo& source : sources) {
        if (source.isMonitor)
            continue;
        SHAudioDevice device;
        device.deviceID = SHAudioDeviceIDForSource(source.index);
        device.name = source.description;
        device.uid = uidOf(source);
        device.sourceName = source.name;
        device.inputChannels = source.channels;
        devices.append(device);
    }
    return devices;
}

std::optional<SHAudioDevice> SHAudioHardwareGetDevice(AudioDeviceID deviceID)
{
    if (deviceID == kAudioDeviceUnknown)
        return std::nullopt;
    for (const SHAudioDevice& device : SHAudioHardwareGetDevices())
        if (device.deviceID == deviceID)
            return device;
    return std::nullopt;
}

namespace {

// Matches by server name, which is how the server reports its defaults. A default source that is
// some other sink's monitor is not in the list and gives kAudioDeviceUnknown; the monitor of an
// own null sink gives that sink's ID.
AudioDeviceID defaultDevice(bool input)
{
    const auto server = PulseDevices::serverInfo();
    if (!server)
        return kAudioDeviceUnknown;
    const QString name = input ? server->defaultSourceName : server->defaultSinkName;
    // A device with one side leaves the other side's name empty and would match an empty default
    // name.
    if (name.isEmpty())
        return kAudioDeviceUnknown;
    for (const SHAudioDevice& device : SHAudioHardwareGetDevices())
        if ((input ? device.sourceName : device.sinkName) == name)
            return device.deviceID;
    return kAudioDeviceUnknown;
}

constexpr OSStatus kStatusNoDevice = -1;   // no such device, or not on that side
constexpr OSStatus kStatusRefused = -2;    // the server refused or did not answer

OSStatus setDefaultDevice(AudioDeviceID deviceID, bool input)
{
    const auto device = SHAudioHardwareGetDevice(deviceID);
    if (!device || !(input ? device->hasInput() : device->hasOutput()))
        return kStatusNoDevice;
    const bool ok = PulseDevices::setDefault(input ? PulseSide::Source : PulseSide::Sink,
                                             input ? device->sourceName : device->sinkName);
    return ok ? 0 : kStatusRefused;
}

} // namespace

AudioDeviceID SHAudioHardwareGetDefaultOutputDevice()
{
    return defaultDevice(false);
}

AudioDeviceID SHAudioHardwareGetDefaultInputDevice()
{
    return defaultDevice(true);
}

OSStatus SHAudioHardwareSetDefaultOutputDevice(AudioDeviceID deviceID)
{
    return setDefaultDevice(deviceID, false);
}

OSStatus SHAudioHardwareSetDefaultInputDevice(AudioDeviceID deviceID)
{
    return setDefaultDevice(deviceID, true);
}

// Accepts the UID or either server name. An empty string is turned away first because one-sided
// devices have an empty name that would match it. If several devices answer to the same string,
// the earliest in the list wins, so a sink goes before a source.
AudioDeviceID SHAudioDeviceGetObjectID(const QString& uid)
{
    if (uid.isEmpty())
        return kAudioDeviceUnknown;
    for (const SHAudioDevice& device : SHAudioHardwareGetDevices())
        if (device.uid == uid || device.sinkName == uid || device.sourceName == uid)
            return device.deviceID;
    return kAudioDeviceUnknown;
}

void CHECK_ERR(OSStatus, const char*)
{
}

QString getDevice_Name_FromDevice(AudioDeviceID deviceID)
{
    const auto device = SHAudioHardwareGetDevice(deviceID);
    return device ? device->name : QStringLiteral("");
}

QString getDevice_UID_FromDevice(AudioDeviceID deviceID)
{
    const auto device = SHAudioHardwareGetDevice(deviceID);
    return device ? device->uid : QStringLiteral("");
}

std::optional<QVariantMap> GetDeviceInfo(AudioDeviceID deviceID)
{
    if (deviceID == kAudioDeviceUnknown) {
        ZTAudioKextLog::console(QStringLiteral("The audio id is NULL , can not create audio device info dictionary."));
        return std::nullopt;
    }
    const auto device = SHAudioHardwareGetDevice(deviceID);
    if (!device) {
        ZTAudioKextLog::console(QStringLiteral("create audio device info dictionary failed"));
        return std::nullopt;
    }
    QVariantMap info;
    // Only the ID's low 16 bits are stored, as a signed number. encode leaves bit 15 clear, so the
    // value is not negative: source index 0 gives 0x4001, or 16385.
    info.insert(QString::fromLatin1(kAudioDeviceIdKey), int(std::int16_t(std::uint16_t(deviceID & 0xFFFF))));
    info.insert(QString::fromLatin1(kAudioDeviceNameKey), device->name);
    info.insert(QString::fromLatin1(kAudioDeviceInputChannelsKey), std::int32_t(device->inputChannels));
    info.insert(QString::fromLatin1(kAudioDeviceOutputChannelsKey), std::int32_t(device->outputChannels));
    return info;
}

// Tests for a missing default itself, so that case stays quiet instead of logging in
// GetDeviceInfo. The device is looked up again there and may have gone by then, which also gives
// nullopt.
std::optional<QVariantMap> GetDefaultInputDeviceChangeInfo()
{
    const AudioDeviceID id = SHAudioHardwareGetDefaultInputDevice();
    if (id == kAudioDeviceUnknown)
        return std::nullopt;
    return GetDeviceInfo(id);
}

std::optional<QVariantMap> GetDefaultOutputDeviceChangeInfo()
{
    const AudioDeviceID id = SHAudioHardwareGetDefaultOutputDevice();
    if (id == kAudioDeviceUnknown)
        return std::nullopt;
    return GetDeviceInfo(id);
}
