// The audio kit's operations of AudioDeviceEngine: finding the virtual device,
// making it the default output with play-through and giving the default back,
// the aggregate device of the microphone and the virtual device, and putting
// the default devices back on real devices.
//
// The aggregate device is a null sink that names its two feeds (the
// microphone, the virtual device's input side); while a recording of ours
// records it, a loopback from each plays into it, both ends pinned, so that
// no stream of ours can ever be moved into a feedback loop, and nothing holds
// the microphone otherwise (platform/pulse/PulseSinkFeeds.h).

#include "recording/audio/AudioDeviceEngine.h"
#include "recording/audio/OwnAudioDevices.h"
#include "recording/audio/ZTAudioKextLog.h"

#include "recording/audio/AudioThruEngine.h"

#include "platform/media/AudioCaptureDevice.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"
#include "platform/pulse/PulseSinkFeeds.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const QString kVirtualDeviceName = OwnAudioDevices::virtualDeviceName();
const QString kOlderVirtualDeviceName = QStringLiteral("System Sound");
const QString kSoundflowerDeviceName = QStringLiteral("Soundflower (2ch)");
const QString kSoundflowerName = QStringLiteral("Soundflower");
const QString kAggregateDeviceName = OwnAudioDevices::aggregateDeviceName();
const QString kAggregateDeviceUID = OwnAudioDevices::aggregateDeviceUID();
const QString kBuiltInOutput = QStringLiteral("Built-in Output");
const QString kBuiltInMicrophone = QStringLiteral("Built-in Microphone");
const QString kAggregateOutputUIDKey = QStringLiteral("AggregateOutputUID");
const QString kAggregateInputUIDKey = QStringLiteral("AggregateInputUID");

// The waits for a just-loaded sink to appear and unloaded modules to go.
constexpr int kSinkAppearTimeoutMs = 3000;
constexpr int kModuleGoneTimeoutMs = 3000;

// Serialises setSVAD and unsetSVAD: each starts or stops play-through streams
// and waits for them, which must not interleave with the other.
std::mutex g_svadMutex;

// The virtual device among the devices, in list order: "Brindleway_AudioDevice"
// first; only when there is none, the first "System Sound" or "Soundflower (2ch)".
std::optional<SHAudioDevice> findVirtualDevice(const QList<SHAudioDevice>& devices)
{
    for (const SHAudioDevice& device : devices)
        if (device.deviceID != kAudioDeviceUnknown && device.name == kVirtualDeviceName)
            return device;
    for (const SHAudioDevice& device : devices)
        if (device.deviceID != kAudioDeviceUnknown
            && (device.name == kOlderVirtualDeviceName || device.name == kSoundflowerDeviceName))
            return device;
    return std::nullopt;
}

// The names the reset treats as virtual (exact).
bool isResetVirtualName(const QString& name)
{
    return name == kVirtualDeviceName || name == kSoundflowerName || name == kOlderVirtualDeviceName
        || name == kAggregateDeviceName;
}

// The first output that is a real device: not the virtual device found, not
// ours, no AirPlay output.
QString firstRealOutputName(const QStringList& outputs, const QString& systemDeviceName)
{
    for (const QString& name : outputs) {
        if (name == systemDeviceName || name == kAggregateDeviceName || name.toLower() == QLatin1String("airplay")
            || name == kVirtualDeviceName)
            continue;
        return name;
    }
    return QString();
}

// The module that made the sink named as the aggregate device when it is
// ours (carries our UID), whatever its arguments; UINT32_MAX otherwise.
uint32_t aggregateSinkOwner()
{
    const auto sink = platform::PulseDevices::device(platform::PulseSide::Sink, kAggregateDeviceName);
    if (!sink || sink->properties.value(QString::fromLatin1(platform::kDeviceUidProperty)) != kAggregateDeviceUID)
        return UINT32_MAX;
    return sink->ownerModule;
}

// Whether a module makes up the aggregate device: its null sink, or a
// loopback that plays into it.
bool isAggregateModule(const platform::PulseModuleInfo& module, uint32_t sinkOwner)
{
    const QStringList words = module.argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (module.name == QLatin1String("module-null-sink"))
        return words.contains(QStringLiteral("sink_name=") + kAggregateDeviceName) || module.index == sinkOwner;
    return module.name == QLatin1String("module-loopback")
        && words.contains(QStringLiteral("sink=") + kAggregateDeviceName);
}

// Every module that makes up the aggregate device, feeds first, so nothing
// plays into a sink that is going away.
QList<uint32_t> aggregateModules()
{
    const uint32_t owner = aggregateSinkOwner();
    QList<uint32_t> loopbacks;
    QList<uint32_t> sinks;
    for (const platform::PulseModuleInfo& module : platform::PulseModules::list())
        if (isAggregateModule(module, owner))
            (module.name == QLatin1String("module-loopback") ? loopbacks : sinks).append(module.index);
    return loopbacks + sinks;
}

// Unloads those of the modules that still make up the aggregate device, and
// waits (bounded) until the server has let them go: it unloads later than it
// answers, and a sink of the same name cannot be made again before its old
// one is gone. (Indexes alone are not enough: PipeWire's server gives the
// index of a module that went to a later one.)
void unloadModules(const QList<uint32_t>& modules)
{
    if (modules.isEmpty())
        return;
    const uint32_t owner = aggregateSinkOwner();
    const QList<platform::PulseModuleInfo> current = platform::PulseModules::list();
    QList<platform::PulseModuleInfo> ours;
    for (uint32_t index : modules)
        for (const platform::PulseModuleInfo& module : current)
            if (module.index == index && isAggregateModule(module, owner))
                ours.append(module);
    for (const platform::PulseModuleInfo& module : ours)
        platform::PulseModules::unload(module.index);
    const auto same = [](const platform::PulseModuleInfo& a, const platform::PulseModuleInfo& b) {
        return a.index == b.index && a.name == b.name && a.argument == b.argument;
    };
    QElapsedTimer clock;
    clock.start();
    while (!ours.isEmpty()) {
        platform::Error error;
        bool remaining = false;
        for (const platform::PulseModuleInfo& module : platform::PulseModules::list(&error))
            remaining = remaining || std::any_of(ours.begin(), ours.end(), [&](const auto& o) { return same(o, module); });
        if (!remaining || !error.domain.isEmpty() || clock.elapsed() >= kModuleGoneTimeoutMs)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

bool AudioDeviceEngine::availableSVAD()
{
    const QList<SHAudioDevice> devices = SHAudioHardwareGetDevices();
    if (devices.isEmpty())
        return false;
    return findVirtualDevice(devices).has_value();
}

bool AudioDeviceEngine::activateSVAD()
{
    {
        std::lock_guard lock(m_stateMutex);
        mOutputDeviceID = mSVADDeviceID = mInputDeviceID = kAudioDeviceUnknown;
        mOutputDeviceUID.clear();
        mSVADDeviceUID.clear();
        mInputDeviceUID.clear();
    }
    const AudioDeviceID input = getCurrentAudioInputDevice();
    const AudioDeviceID output = getCurrentAudioOutputDevice();
    const QString inputUID = getDevice_UID_FromDevice(input);
    const QString outputUID = getDevice_UID_FromDevice(output);
    {
        std::lock_guard lock(m_stateMutex);
        mInputDeviceID = input;
        mInputDeviceUID = inputUID;
        mOutputDeviceID = output;
        mOutputDeviceUID = outputUID;
    }

    const QList<SHAudioDevice> devices = SHAudioHardwareGetDevices();
    if (devices.isEmpty())
        return false;
    const std::optional<SHAudioDevice> found = findVirtualDevice(devices);
    if (!found)
        return false;
    setSystemDeviceName(found->name);
    std::lock_guard lock(m_stateMutex);
    mSVADDeviceID = found->deviceID;
    mSVADDeviceUID = found->uid;
    return true;
}

bool AudioDeviceEngine::setSVAD()
{
    std::lock_guard transition(g_svadMutex);
    AudioDeviceID svad;
    QString svadUID;
    AudioDeviceID output;
    QString outputUID;
    std::shared_ptr<AudioThruEngine> previous;
    {
        std::lock_guard lock(m_stateMutex);
        svad = mSVADDeviceID;
        svadUID = mSVADDeviceUID;
        output = mOutputDeviceID;
        outputUID = mOutputDeviceUID;
        previous = std::move(mAudioThreEngine);
    }
    if (svad == kAudioDeviceUnknown) {
        std::lock_guard lock(m_stateMutex);
        mAudioThreEngine = std::move(previous);
        return false;
    }
    // A held engine from an earlier call is stopped before it is let go.
    if (previous)
        previous->Stop();
    previous.reset();

    // IDs do not outlive a server restart: find the devices again by UID.
    if (const AudioDeviceID current = SHAudioDeviceGetObjectID(svadUID); current != kAudioDeviceUnknown)
        svad = current;
    if (!outputUID.isEmpty())
        output = SHAudioDeviceGetObjectID(outputUID);

    CHECK_ERR(SHAudioHardwareSetDefaultOutputDevice(svad), "set the virtual device as the default output");

    auto engine = std::make_shared<AudioThruEngine>();
    engine->SetInputDevice(svad);

    const AudioDeviceID aggregate = getTheDeviceIDFromName(kAggregateDeviceName);
    const AudioDeviceID virtualDevice = getTheDeviceIDFromName(kVirtualDeviceName);
    if (output == aggregate || output == virtualDevice || output == svad || output == kAudioDeviceUnknown) {
        const QString name = firstRealOutputName(getAllAudioOutputDeviceNames(), getSystemSoundDeviceName());
        if (!name.isNull()) {
            output = getTheOutputDeviceIDFromName(name);
            outputUID = getDevice_UID_FromDevice(output);
        }
    }
    {
        std::lock_guard lock(m_stateMutex);
        mSVADDeviceID = svad;
        mOutputDeviceID = output;
        mOutputDeviceUID = outputUID;
    }
    engine->SetOutputDevice(output);
    // A null sink that was idle (one just installed) renders a long block
    // first and delivers nothing to its input side meanwhile, which can
    // outlast the engine's wait once; by the second try it has settled.
    if (!engine->IsRunning())
        engine->Start();
    if (!engine->IsRunning())
        ZTAudioKextLog::console(QStringLiteral("play-through from \"%1\" to \"%2\" did not start")
                    .arg(getDevice_Name_FromDevice(svad), getDevice_Name_FromDevice(output)));

    std::lock_guard lock(m_stateMutex);
    mAudioThreEngine = std::move(engine);
    return true;
}

void AudioDeviceEngine::unsetSVAD()
{
    std::lock_guard transition(g_svadMutex);
    std::shared_ptr<AudioThruEngine> engine;
    AudioDeviceID output;
    QString outputUID;
    {
        std::lock_guard lock(m_stateMutex);
        engine = mAudioThreEngine;
        output = mOutputDeviceID;
        outputUID = mOutputDeviceUID;
    }
    if (engine)
        engine->Stop();

    // Only a default output that is the virtual or the aggregate device is
    // given back: a real output chosen meanwhile (here or in the system's
    // settings) is the user's, and stays.
    const QString systemDeviceName = getSystemSoundDeviceName();
    const QString current = defaultOutputDevice();
    const bool currentIsOurs = current == kVirtualDeviceName || current == kAggregateDeviceName
        || (!systemDeviceName.isEmpty() && current == systemDeviceName);
    if (currentIsOurs) {
        if (!outputUID.isEmpty())
            output = SHAudioDeviceGetObjectID(outputUID);
        const QString outputName = getDevice_Name_FromDevice(output);
        if (output == kAudioDeviceUnknown || outputName == kVirtualDeviceName || outputName == kAggregateDeviceName
            || outputName == systemDeviceName) {
            // The remembered output is gone or is not a real one: never leave
            // the user on a device that plays to nowhere.
            const QString name = firstRealOutputName(getAllAudioOutputDeviceNames(), systemDeviceName);
            output = name.isNull() ? kAudioDeviceUnknown : getTheOutputDeviceIDFromName(name);
        }
        if (output != kAudioDeviceUnknown)
            CHECK_ERR(SHAudioHardwareSetDefaultOutputDevice(output), "give the default output back");
    }

    std::lock_guard lock(m_stateMutex);
    if (mAudioThreEngine == engine)
        mAudioThreEngine.reset();
}

bool AudioDeviceEngine::isExistAggregateDevice()
{
    for (const platform::AudioCaptureDevice& device : platform::audioCaptureDevices())
        if (device.localizedName == kAggregateDeviceName)
            return true;
    return false;
}

bool AudioDeviceEngine::isAggregateDeviceChanged(const std::optional<QVariantMap>& record)
{
    if (!record)
        return true;
    if (!isExistAggregateDevice())
        return true;
    const QVariant stored = record->value(kAggregateInputUIDKey);
    if (!stored.isValid())
        return true;
    const QString currentUID = getDevice_UID_FromDevice(getTheInputDeviceIDFromName(defaultInputDevice()));
    return currentUID != stored.toString();
}

std::optional<QVariantMap> AudioDeviceEngine::createAggregateDevice()
{
    const QString systemDeviceName = getSystemSoundDeviceName();
    // The microphone of now, wherever it was chosen (here or in the desktop's
    // settings): the device is checked against the default input, so it is
    // made of that one. The one remembered only when the default input is
    // none, or one of ours.
    AudioDeviceID input = getCurrentAudioInputDevice();
    const QString current = getDevice_Name_FromDevice(input);
    if (input != kAudioDeviceUnknown && current != kVirtualDeviceName && current != kAggregateDeviceName
        && (systemDeviceName.isEmpty() || current != systemDeviceName)) {
        const QString uid = getDevice_UID_FromDevice(input);
        std::lock_guard lock(m_stateMutex);
        mInputDeviceID = input;
        mInputDeviceUID = uid;
    } else {
        QString inputUID;
        {
            std::lock_guard lock(m_stateMutex);
            input = mInputDeviceID;
            inputUID = mInputDeviceUID;
        }
        if (!inputUID.isEmpty())
            input = SHAudioDeviceGetObjectID(inputUID);
    }
    const QString microphoneName = getDevice_Name_FromDevice(input);

    // Both sub-devices among the capture devices (a later match replaces an
    // earlier one); their sources are what the loopbacks read.
    QString virtualUID;
    QString microphoneUID;
    QString virtualSource;
    QString microphoneSource;
    for (const platform::AudioCaptureDevice& device : platform::audioCaptureDevices()) {
        const bool isVirtual = !systemDeviceName.isEmpty() && device.localizedName == systemDeviceName;
        const bool isMicrophone = !microphoneName.isEmpty() && device.localizedName == microphoneName;
        if (!isVirtual && !isMicrophone)
            continue;
        const AudioDeviceID id = getTheInputDeviceIDFromName(device.localizedName);
        const std::optional<SHAudioDevice> found = SHAudioHardwareGetDevice(id);
        if (!found || !found->hasInput())
            continue;
        if (isVirtual) {
            virtualUID = found->uid;
            virtualSource = found->sourceName;
        }
        if (isMicrophone) {
            microphoneUID = found->uid;
            microphoneSource = found->sourceName;
        }
    }
    if (virtualUID.isEmpty() || microphoneUID.isEmpty() || virtualSource.isEmpty() || microphoneSource.isEmpty())
        return std::nullopt;
    // The aggregate device as its own microphone would loop its sound for ever.
    for (const QString& source : {microphoneSource, virtualSource})
        if (platform::PulseDevices::wouldFeedBack(source, kAggregateDeviceName)) {
            ZTAudioKextLog::console(QStringLiteral("create aggregate device failed: it cannot record itself"));
            return std::nullopt;
        }

    // One aggregate device only: an earlier one is taken down first.
    unloadModules(aggregateModules());

    using platform::PulseModules;
    QList<uint32_t> loaded;
    const auto fail = [&](const char* step) {
        ZTAudioKextLog::console(QStringLiteral("create aggregate device failed: %1").arg(QLatin1String(step)));
        // Nothing half-built is left behind to pass a later check.
        unloadModules(QList<uint32_t>(loaded.rbegin(), loaded.rend()));
        return std::optional<QVariantMap>();
    };

    // Sub-devices in the order [microphone, virtual device]; the microphone
    // is the master: it is fed first.
    QList<std::pair<QString, QString>> sinkProperties{{QStringLiteral("device.description"), kAggregateDeviceName},
                                                       {QString::fromLatin1(platform::kDeviceUidProperty),
                                                        kAggregateDeviceUID}};
    sinkProperties += platform::PulseSinkFeeds::feedProperties({microphoneSource, virtualSource});
    const QString sinkArguments = PulseModules::argument(QStringLiteral("sink_name"), kAggregateDeviceName)
        + QLatin1Char(' ') + PulseModules::properties(QStringLiteral("sink_properties"), sinkProperties);
    const std::optional<uint32_t> sinkModule = PulseModules::load(QStringLiteral("module-null-sink"), sinkArguments);
    if (!sinkModule)
        return fail("the null sink");
    loaded.append(*sinkModule);
    if (!platform::PulseDevices::waitForDevice(platform::PulseSide::Sink, kAggregateDeviceName, kSinkAppearTimeoutMs))
        return fail("the null sink did not appear");

    QVariantMap record;
    record.insert(kAggregateOutputUIDKey, virtualUID);
    record.insert(kAggregateInputUIDKey, microphoneUID);
    return record;
}

void AudioDeviceEngine::destroyAggregateDevice() { unloadModules(aggregateModules()); }

void AudioDeviceEngine::resetDefaultAudioDevice()
{
    const QString inputName = defaultInputDevice();
    const QString outputName = defaultOutputDevice();

    if (isResetVirtualName(outputName)) {
        const QStringList outputs = getAllAudioOutputDeviceNames();
        bool changed = outputs.contains(kBuiltInOutput) && changeAudioOutputDeviceWithName(kBuiltInOutput);
        if (!changed) {
            for (const QString& name : outputs) {
                if (!isResetVirtualName(name)) {
                    changeAudioOutputDeviceWithName(name);
                    break;
                }
            }
        }
    }
    if (isResetVirtualName(inputName)) {
        const QStringList inputs = getAllAudioInputDeviceNames();
        bool changed = inputs.contains(kBuiltInMicrophone) && changeAudioInputDeviceWithName(kBuiltInMicrophone);
        if (!changed) {
            for (const QString& name : inputs) {
                if (!isResetVirtualName(name)) {
                    changeAudioInputDeviceWithName(name);
                    break;
                }
            }
        }
    }
}

void AudioDeviceEngine::resetDefaultAudioInputDevice(const QString&, const QString&) {}
