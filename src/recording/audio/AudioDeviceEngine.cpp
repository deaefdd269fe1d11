/*
 * Finds sound devices by name, reads and sets their volumes, switches the system defaults and
 * reports when those defaults change. Name lookups go through firstDeviceNamed, and volume work
 * then through sideOf, which gives the server's side and name for an ID. Server events are handed
 * to a serial notice queue, where postDefaultDeviceChanges compares the defaults with the last
 * ones seen and posts notifications. Three mutexes split the state: one for the remembered device
 * IDs, one for the listener token and one for the system device name, which all engines share.
 */
#include "recording/audio/AudioDeviceEngine.h"

#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/pulse/PulseDevices.h"
#include "recording/audio/OwnAudioDevices.h"
#include "recording/audio/ZTAudioKextLog.h"


using platform::PulseDevices;
using platform::PulseSide;

namespace {

const QString kVirtualDeviceName = OwnAudioDevices::virtualDeviceName();
const QString kAggregateDeviceName = OwnAudioDevices::aggregateDeviceName();

// Below this a volume is applied as a mute: 0.0005 mutes, while 0.001 itself is still set as a
// volume.
constexpr float kMuteBelow = 0.001f;

QString hexID(AudioDeviceID id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

// Names need not be unique, so the first device in list order that has the wanted side wins. A
// device with the right name but without that side is passed over, and the search goes on to the
// next one of that name.
AudioDeviceID firstDeviceNamed(const QString& name, int side /* 0 any, 1 input, 2 output */)
{
    if (name.isEmpty())
        return kAudioDeviceUnknown;
    for (const SHAudioDevice& device : SHAudioHardwareGetDevices()) {
        if (device.name != name)
            continue;
        if ((side == 1 && !device.hasInput()) || (side == 2 && !device.hasOutput()))
            continue;
        return device.deviceID;
    }
    return kAudioDeviceUnknown;
}

// The server name and side of a device for volume work; nothing when it lacks the side.
std::optional<std::pair<PulseSide, QString>> sideOf(AudioDeviceID id, bool input)
{
    const auto device = SHAudioHardwareGetDevice(id);
    if (!device)
        return std::nullopt;
    if (input)
        return device->hasInput() ? std::optional(std::pair(PulseSide::Source, device->sourceName)) : std::nullopt;
    return device->hasOutput() ? std::optional(std::pair(PulseSide::Sink, device->sinkName)) : std::nullopt;
}

} // namespace

// The name is static, so setting it through one engine changes what the others skip in their lists
// and use in place of the aggregate device. It has a mutex of its own because the engines'
// m_stateMutex is one per object.
std::mutex AudioDeviceEngine::s_systemDeviceNameMutex;
QString AudioDeviceEngine::_systemDeviceName;

AudioDeviceEngine::AudioDeviceEngine()
    : m_noticeQueue(std::make_unique<platform::SerialQueue>(QStringLiteral("audio.device.notices")))
{
}

AudioDeviceEngine::~AudioDeviceEngine()
{
    // The listener goes first, so that no event handler can post to the queue while it is being
    // destroyed.
    removeSystemAudioDeviceChangeListener();
    m_noticeQueue.reset(); // runs what is queued (nothing posts any more), then joins
    // Locked only after the queue has been joined: a notice step takes this same mutex, so joining
    // with it held could wait forever.
    std::lock_guard lock(m_stateMutex);
    mAudioThreEngine.reset();
}

QString AudioDeviceEngine::getSystemSoundDeviceName()
{
    std::lock_guard lock(s_systemDeviceNameMutex);
    return _systemDeviceName;
}

void AudioDeviceEngine::setSystemDeviceName(const QString& name)
{
    std::lock_guard lock(s_systemDeviceNameMutex);
    _systemDeviceName = name;
}

AudioDeviceID AudioDeviceEngine::outputDeviceID() const
{
    std::lock_guard lock(m_stateMutex);
    return mOutputDeviceID;
}

AudioDeviceID AudioDeviceEngine::inputDeviceID() const
{
    std::lock_guard lock(m_stateMutex);
    return mInputDeviceID;
}

AudioDeviceID AudioDeviceEngine::svadDeviceID() const
{
    std::lock_guard lock(m_stateMutex);
    return mSVADDeviceID;
}

// ---------------------------------------------------------------- names

AudioDeviceID AudioDeviceEngine::getTheDeviceIDFromName(const QString& name) const
{
    return firstDeviceNamed(name, 0);
}

AudioDeviceID AudioDeviceEngine::getTheInputDeviceIDFromName(const QString& name) const
{
    return firstDeviceNamed(name, 1);
}

AudioDeviceID AudioDeviceEngine::getTheOutputDeviceIDFromName(const QString& name) const
{
    return firstDeviceNamed(name, 2);
}

AudioDeviceID AudioDeviceEngine::getCurrentAudioInputDevice() const
{
    // The default's ID is turned into its name and that name looked up on the input side, so the
    // answer is the first input device bearing it, and kAudioDeviceUnknown when the name is empty.
    return getTheInputDeviceIDFromName(getDevice_Name_FromDevice(SHAudioHardwareGetDefaultInputDevice()));
}

AudioDeviceID AudioDeviceEngine::getCurrentAudioOutputDevice() const
{
    return getTheOutputDeviceIDFromName(getDevice_Name_FromDevice(SHAudioHardwareGetDefaultOutputDevice()));
}

QString AudioDeviceEngine::defaultInputDevice() const
{
    return getDevice_Name_FromDevice(getCurrentAudioInputDevice());
}

QString AudioDeviceEngine::defaultOutputDevice() const
{
    return getDevice_Name_FromDevice(getCurrentAudioOutputDevice());
}

QStringList AudioDeviceEngine::getAllAudioInputDeviceNames() const
{
    const QString systemDevice = getSystemSoundDeviceName();
    QStringList names;
    for (const SHAudioDevice& device : SHAudioHardwareGetDevices()) {
        if (!device.hasInput())
            continue;
        // In Qt a null string equals an empty one, so without the isNull test a device with an
        // empty name would be dropped as long as no system device name is set.
        if ((!systemDevice.isNull() && device.name == systemDevice) || device.name == kAggregateDeviceName
            || device.name == kVirtualDeviceName)
            continue;
        names.append(device.name);
    }
    return names;
}

QStringList AudioDeviceEngine::getAllAudioOutputDeviceNames() const
{
    const QString systemDevice = getSystemSoundDeviceName();
    QStringList names;
    for (const SHAudioDevice& device : SHAudioHardwareGetDevices()) {
        // A device that also has an input is left out here and appears in the input list instead.
        // getVolumeValueFromDeviceName and setVolume build on that list when they choose a side by
        // name.
        if (device.hasInput())
            continue;
        if ((!systemDevice.isNull() && device.name == systemDevice) || device.name == kAggregateDeviceName
            || device.name == kVirtualDeviceName || device.name.toLower() == QLatin1String("airplay"))
            continue;
        names.append(device.name);
    }
    return names;
}

// ---------------------------------------------------------------- defaults

bool AudioDeviceEngine::changeAudioInputDeviceWithName(const QString& name)
{
    const AudioDeviceID id = getTheInputDeviceIDFromName(name);
    if (id == kAudioDeviceUnknown)
        return false;
    // The server is asked first and the ID remembered only when it agreed, so after a failure
    // mInputDeviceID and mInputDeviceUID still describe the earlier device.
    if (SHAudioHardwareSetDefaultInputDevice(id) != 0)
        return false;
    const QString uid = getDevice_UID_FromDevice(id);
    std::lock_guard lock(m_stateMutex);
    mInputDeviceID = id;
    mInputDeviceUID = uid;
    return true;
}

bool AudioDeviceEngine::changeAudioOutputDeviceWithName(const QString& name)
{
    const AudioDeviceID id = getTheOutputDeviceIDFromName(name);
    if (id == kAudioDeviceUnknown)
        return false;
    if (SHAudioHardwareSetDefaultOutputDevice(id) != 0)
        return false;
    // Read before the lock is taken, so m_stateMutex is held just for the two assignments, which
    // keep the ID and UID a matching pair.
    const QString uid = getDevice_UID_FromDevice(id);
    std::lock_guard lock(m_stateMutex);
    mOutputDeviceID = id;
    mOutputDeviceUID = uid;
    return true;
}

// ---------------------------------------------------------------- volumes

float AudioDeviceEngine::volumeOnSide(const QString& name, bool input) const
{
    // The aggregate device has no volume of its own here: its name stands for the system sound
    // device, whose volume is used instead. If none is set the lookup of the empty name fails and
    // the answer is 0.
    const QString target = name == kAggregateDeviceName ? getSystemSoundDeviceName() : name;
    const AudioDeviceID id = input ? getTheInputDeviceIDFromName(target) : getTheOutputDeviceIDFromName(target);
    if (id == kAudioDeviceUnknown)
        return 0.0f;
    const auto side = sideOf(id, input);
    const std::optional<double> volume = side ? PulseDevices::volume(side->first, side->second) : std::nullopt;
    if (!volume) {
        ZTAudioKextLog::console(QStringLiteral("No volume returned for device %1").arg(hexID(id)));
        return 0.0f;
    }
    // The server allows more than 100 %: that reads as full volume.
    if (*volume < 0.0)
        return 0.0f;
    // A server volume of 1.5 is answered as 1.0 and 0.4 as it is. Since 0 is also the answer for
    // an unknown device or a failed read, a caller cannot tell those from silence.
    return float(std::min(1.0, *volume));
}

bool AudioDeviceEngine::setVolumeOnSide(float volume, const QString& name, bool input)
{
    const QString target = name == kAggregateDeviceName ? getSystemSoundDeviceName() : name;
    const AudioDeviceID id = input ? getTheInputDeviceIDFromName(target) : getTheOutputDeviceIDFromName(target);
    if (id == kAudioDeviceUnknown)
        return false;
    const auto side = sideOf(id, input);
    if (!side) {
        ZTAudioKextLog::console(QStringLiteral("Device %1 does not support volume control").arg(hexID(id)));
        return false;
    }
    // The mute path does not call setVolume, so no near-zero level is written to the device. The
    // path below clears the mute again at the next audible value, which is why it calls setMute
    // even if the device was not muted.
    if (volume < kMuteBelow) {
        if (!PulseDevices::setMute(side->first, side->second, true)) {
            ZTAudioKextLog::console(QStringLiteral("Unable to set volume for device %1").arg(hexID(id)));
            return false;
        }
        return true;
    }
    bool ok = PulseDevices::setVolume(side->first, side->second, volume);
    if (!ok)
        ZTAudioKextLog::console(QStringLiteral("Unable to set volume for device %1").arg(hexID(id)));
    // Tried even when setting the volume failed, so that the device does not stay muted; ok keeps
    // the earlier failure for the caller.
    if (!PulseDevices::setMute(side->first, side->second, false)) {
        ZTAudioKextLog::console(QStringLiteral("Unable to set volume for device %1").arg(hexID(id)));
        ok = false;
    }
    return ok;
}

// Answers the server's own value for each channel, to be handed back to setExactOutputVolume.
// Unlike the float volume it keeps differences between channels and is not cut at 1. The name is
// taken literally, with no replacement of the aggregate device, and a device without channel
// values gives nothing.
std::optional<QList<std::uint32_t>> AudioDeviceEngine::exactOutputVolume(const QString& name) const
{
    const auto side = sideOf(getTheOutputDeviceIDFromName(name), false);
    const auto device = side ? PulseDevices::device(side->first, side->second) : std::nullopt;
    if (!device || device->channelVolumes.isEmpty())
        return std::nullopt;
    return device->channelVolumes;
}

bool AudioDeviceEngine::setExactOutputVolume(const QString& name, const QList<std::uint32_t>& volume)
{
    const auto side = sideOf(getTheOutputDeviceIDFromName(name), false);
    return side && PulseDevices::setChannelVolumes(side->first, side->second, volume);
}

float AudioDeviceEngine::getVolumeValueFromDeviceName(const QString& name) const
{
    // The side is chosen by the input list: a name in it is read as an input, any other as an
    // output. The virtual, aggregate and system sound devices are kept out of that list, so they
    // are read on their output side.
    return volumeOnSide(name, getAllAudioInputDeviceNames().contains(name));
}

float AudioDeviceEngine::getVolumeValueFromDeviceNameForOutput(const QString& name) const
{
    return volumeOnSide(name, false);
}

float AudioDeviceEngine::getVolumeValueFromDeviceNameForInput(const QString& name) const
{
    return volumeOnSide(name, true);
}

bool AudioDeviceEngine::setVolume(float volume, const QString& deviceName)
{
    // The same choice of side as in getVolumeValueFromDeviceName, so that a value set by name is
    // read back from the same side.
    return setVolumeOnSide(volume, deviceName, getAllAudioInputDeviceNames().contains(deviceName));
}

bool AudioDeviceEngine::setVolumeForOutput(float volume, const QString& deviceName)
{
    return setVolumeOnSide(volume, deviceName, false);
}

bool AudioDeviceEngine::setVolumeForInput(float volume, const QString& deviceName)
{
    return setVolumeOnSide(volume, deviceName, true);
}

float AudioDeviceEngine::getInputDeviceVolume(AudioDeviceID deviceID) const
{
    // The channel count is -1 for an unknown device or one without an input, so those never reach
    // the server. Failure is answered as -1, apart from the 0 of a silent device, where
    // volumeOnSide answers 0 for both.
    const auto side = numberOfInputChannels(deviceID) >= 1 ? sideOf(deviceID, true) : std::nullopt;
    const std::optional<double> volume = side ? PulseDevices::volume(side->first, side->second) : std::nullopt;
    if (!volume) {
        ZTAudioKextLog::console(QStringLiteral("Error - unable to get volume for device"));
        return -1.0f;
    }
    return float(std::clamp(*volume, 0.0, 1.0));
}

void AudioDeviceEngine::setInputDevice(AudioDeviceID deviceID, float volume)
{
    // Without an input side nothing happens and the caller is not told. The volume alone is set:
    // unlike setVolumeOnSide, this leaves the mute switch untouched.
    if (numberOfInputChannels(deviceID) < 1)
        return;
    if (const auto side = sideOf(deviceID, true))
        PulseDevices::setVolume(side->first, side->second, volume);
}

std::int32_t AudioDeviceEngine::numberOfInputChannels(AudioDeviceID deviceID) const
{
    const auto device = SHAudioHardwareGetDevice(deviceID);
    if (!device || !device->hasInput())
        return -1;
    return device->inputChannels;
}

bool AudioDeviceEngine::isDeviceVolumeGettableOnChannel(AudioDeviceID deviceID, std::uint32_t element) const
{
    const std::int32_t channels = numberOfInputChannels(deviceID);
    // Element 0 passes as well as the channels counted from 1: a stereo input accepts 0, 1 and 2
    // but not 3. The test for at least one channel comes first because -1 cast to unsigned would
    // let every element through.
    return channels >= 1 && element <= std::uint32_t(channels);
}

bool AudioDeviceEngine::isDeviceVolumeSettableOnChannel(AudioDeviceID deviceID, std::uint32_t element) const
{
    return isDeviceVolumeGettableOnChannel(deviceID, element);
}

// ---------------------------------------------------------------- listeners

void AudioDeviceEngine::addSystemAudioDeviceChangeListener()
{
    // Held to the end, so two threads calling at once cannot both register a handler; a second
    // call finds the token set and returns.
    std::lock_guard lock(m_listenerMutex);
    if (m_listenerToken != 0)
        return;
    // The defaults as they are when this is called: every later change is
    // reported. Read here rather than on the notice queue, where a change
    // made right after this returns could already be in the defaults read.
    const auto server = PulseDevices::serverInfo();
    // Queued before the handler is registered, so on the serial queue the starting names are in
    // place before the first comparison. m_lastDefaultSink and m_lastDefaultSource are touched
    // only on that queue and need no lock.
    m_noticeQueue->async([this, server] {
        if (server) {
            m_lastDefaultSink = server->defaultSinkName;
            m_lastDefaultSource = server->defaultSourceName;
        }
    });
    m_listenerToken = platform::PulseConnection::shared().addEventHandler([this](const platform::PulseEvent& event) {
        // A renewed connection counts as a possible change, because the defaults may have moved
        // while there was no connection to report it.
        const bool renewed = event.facility == platform::PulseFacility::Connection && event.type == platform::PulseEventType::New;
        if (event.facility != platform::PulseFacility::Server && !renewed)
            return;
        m_noticeQueue->async([this, renewed] { postDefaultDeviceChanges(renewed); });
    });
}

void AudioDeviceEngine::removeSystemAudioDeviceChangeListener()
{
    platform::PulseConnection::Token token = 0;
    {
        // The lock covers only taking the token. Queued steps lock the same mutex, so waiting for
        // the queue below with it held would block both sides.
        std::lock_guard lock(m_listenerMutex);
        token = m_listenerToken;
        m_listenerToken = 0;
    }
    if (token == 0)
        return;
    // After the removal an empty step is run through the queue, which returns once everything
    // queued earlier has finished. On the notice queue itself that wait is left out, since it
    // would wait for the very step it is called from.
    platform::PulseConnection::shared().removeEventHandler(token);
    // Steps queued before the removal see the token gone and post nothing.
    if (!m_noticeQueue->isCurrent())
        m_noticeQueue->sync([] {});
}

void AudioDeviceEngine::postDefaultDeviceChanges(bool)
{
    {
        std::lock_guard lock(m_listenerMutex);
        if (m_listenerToken == 0)
            return;
    }
    // The defaults are read now rather than taken from the event, so several quick changes may end
    // in one notification with the latest state. If the server cannot be read, the last names stay
    // and the next event compares against them.
    const auto server = PulseDevices::serverInfo();
    if (!server)
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto asObject = [](const std::optional<QVariantMap>& info) { return info ? QVariant(*info) : QVariant(); };

    // Server events can come without a change of default, so only a differing name leads to a
    // notification. It is stored before posting, and a repeated event then finds nothing new.
    if (server->defaultSinkName != m_lastDefaultSink) {
        m_lastDefaultSink = server->defaultSinkName;
        // A real output chosen anywhere becomes the output to give back later.
        const AudioDeviceID id = SHAudioHardwareGetDefaultOutputDevice();
        const auto device = SHAudioHardwareGetDevice(id);
        const QString systemDevice = getSystemSoundDeviceName();
        if (device && !PulseDevices::isOwnNullSink(device->sinkName) && device->name != kVirtualDeviceName
            && device->name != kAggregateDeviceName && (systemDevice.isNull() || device->name != systemDevice)) {
            // Released before the notification is posted: an observer may ask for
            // outputDeviceID(), which takes this mutex.
            std::lock_guard lock(m_stateMutex);
            mOutputDeviceID = id;
            mOutputDeviceUID = device->uid;
        }
        center.postNotification(QString::fromLatin1(SystemAudioDefaultOutputDeviceDidChanged),
                                asObject(GetDefaultOutputDeviceChangeInfo()));
    }
    // The input side only notifies. mInputDeviceID is left as it is, so it keeps the device last
    // chosen through changeAudioInputDeviceWithName, not one picked elsewhere.
    if (server->defaultSourceName != m_lastDefaultSource) {
        m_lastDefaultSource = server->defaultSourceName;
        center.postNotification(QString::fromLatin1(SystemAudioDefaultInputDeviceDidChanged),
                                asObject(GetDefaultInputDeviceChangeInfo()));
    }
}
