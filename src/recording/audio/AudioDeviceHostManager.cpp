/*
 * Turns a pair of device IDs into a loaded module-loopback and takes it down again.
 * setInputDeviceID() resolves the IDs to server names, start() builds the module's arguments from
 * those names, and stop(), the destructor or a change of pair unloads it. m_loopbackModule doubles
 * as the running state: it holds a value from a successful load until stopLocked() clears it. The
 * public methods take m_mutex before touching the fields; startLocked() and stopLocked() expect it
 * to be held already, because one thread can't lock a std::mutex twice.
 */
#include "recording/audio/AudioDeviceHostManager.h"

#include "recording/audio/ZTAudioKextLog.h"

#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"

#include <QVariantMap>
#include <atomic>
#include <unistd.h>

using platform::PulseModules;

namespace {

// Asks for the devices afresh on each call and keeps those with the wanted side, so a device with
// both an input and an output is in both lists.
QVariantList deviceList(bool inputs)
{
    QVariantList list;
    for (const SHAudioDevice& device : SHAudioHardwareGetDevices()) {
        if (inputs ? !device.hasInput() : !device.hasOutput())
            continue;
        QVariantMap entry;
        entry.insert(QString::fromLatin1(kAudioDeviceHostDeviceNameKey), device.name);
        entry.insert(QString::fromLatin1(kAudioDeviceHostDeviceIDKey), QVariant::fromValue<quint32>(device.deviceID));
        list.append(entry);
    }
    return list;
}

const QString kRoleProperty = QStringLiteral("brindleway.role=device-host");

// A property of one start's loopback, unique across processes and starts;
// of one length within a process, so that no token is part of another.
QString newLoopbackToken()
{
    static std::atomic<unsigned> starts{0};
    // The first start in process 4242 gives "brindleway.load=4242-0000000001". Without the zero
    // padding, the token ending in "-1" would also be found inside one ending in "-12" by the
    // contains() test in stopLocked().
    return QStringLiteral("brindleway.load=%1-%2").arg(::getpid()).arg(++starts, 10, 10, QLatin1Char('0'));
}

} // namespace

AudioDeviceHostManager::~AudioDeviceHostManager()
{
    stop();
}

AudioDeviceHostManager& AudioDeviceHostManager::sharedManager()
{
    static AudioDeviceHostManager manager;
    return manager;
}

QVariantList AudioDeviceHostManager::inputDevices() const
{
    return deviceList(true);
}

QVariantList AudioDeviceHostManager::outputDevices() const
{
    return deviceList(false);
}

AudioDeviceID AudioDeviceHostManager::outputDeviceID() const
{
    std::lock_guard lock(m_mutex);
    return m_outputDeviceID;
}

void AudioDeviceHostManager::setInputDeviceID(AudioDeviceID inputDeviceID, AudioDeviceID outputDeviceID)
{
    // Both lookups come before the lock, so other callers don't wait on m_mutex for them.
    const auto input = SHAudioHardwareGetDevice(inputDeviceID);
    const auto output = SHAudioHardwareGetDevice(outputDeviceID);
    std::lock_guard lock(m_mutex);
    m_inputDeviceID = inputDeviceID;
    m_outputDeviceID = outputDeviceID;
    // An ID that isn't found, or a device without the needed side, leaves the name empty, and
    // startLocked() refuses an empty name. The IDs above are kept as given either way.
    m_inputSource = input && input->hasInput() ? input->sourceName : QString();
    m_outputSink = output && output->hasOutput() ? output->sinkName : QString();
    // The loaded module has the old names in its arguments, so it is replaced. If the new pair
    // can't be started, the play-through stays off and isRunning() turns false.
    if (m_loopbackModule) {
        stopLocked();
        startLocked();
    }
}

bool AudioDeviceHostManager::start()
{
    std::lock_guard lock(m_mutex);
    if (m_loopbackModule)
        return true;
    return startLocked();
}

void AudioDeviceHostManager::stop()
{
    std::lock_guard lock(m_mutex);
    stopLocked();
}

bool AudioDeviceHostManager::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_loopbackModule.has_value();
}

std::optional<std::uint32_t> AudioDeviceHostManager::loopbackModule() const
{
    std::lock_guard lock(m_mutex);
    return m_loopbackModule;
}

// Needs m_mutex held and m_loopbackModule empty: start() returns early while one is loaded, and
// setInputDeviceID() calls stopLocked() first.
bool AudioDeviceHostManager::startLocked()
{
    if (m_inputSource.isEmpty() || m_outputSink.isEmpty()) {
        ZTAudioKextLog::console(QStringLiteral("Play-through has no device pair"));
        return false;
    }
    if (platform::PulseDevices::wouldFeedBack(m_inputSource, m_outputSink)) {
        ZTAudioKextLog::console(QStringLiteral("Play-through refused: it would play a device into itself"));
        return false;
    }
    // This manager has no loopback loaded at this point, so the role mark alone decides here and
    // no token is compared.
    for (const platform::PulseModuleInfo& module : PulseModules::list())
        if (module.name == QLatin1String("module-loopback") && module.argument.contains(kRoleProperty))
            PulseModules::unload(module.index);
    // Both ends pinned: a default change can never move either stream, so the
    // loopback can never feed the virtual device back into itself.
    m_loopbackToken = newLoopbackToken();
    const QString properties = kRoleProperty + QLatin1Char(' ') + m_loopbackToken;
    const QString arguments = QStringList{
        PulseModules::argument(QStringLiteral("source"), m_inputSource),
        PulseModules::argument(QStringLiteral("sink"), m_outputSink),
        QStringLiteral("source_dont_move=true"),
        QStringLiteral("sink_dont_move=true"),
        PulseModules::argument(QStringLiteral("sink_input_properties"), properties),
        PulseModules::argument(QStringLiteral("source_output_properties"), properties),
    }.join(u' ');
    platform::Error error;
    // A failed load leaves this empty, so a later stopLocked() returns at once and the token made
    // above goes unused until the next start replaces it.
    m_loopbackModule = PulseModules::load(QStringLiteral("module-loopback"), arguments, &error);
    if (!m_loopbackModule) {
        ZTAudioKextLog::console(QStringLiteral("Play-through did not start: %1").arg(error.localizedDescription()));
        return false;
    }
    return true;
}

void AudioDeviceHostManager::stopLocked()
{
    if (!m_loopbackModule)
        return;
    // Only while the index is still this start's loopback (see m_loopbackToken).
    for (const platform::PulseModuleInfo& module : PulseModules::list())
        if (module.index == *m_loopbackModule && module.name == QLatin1String("module-loopback")
            && module.argument.contains(kRoleProperty) && module.argument.contains(m_loopbackToken))
            PulseModules::unload(module.index);
    // Forgotten even when no module matched: a loopback that vanished with its server must not
    // keep isRunning() true or make start() return early.
    m_loopbackModule.reset();
    m_loopbackToken.clear();
}
