/*
 * Brings the null sink into the running sound server first and into the user's configuration
 * second. The server is queried before either step, because its kind, PipeWire or PulseAudio,
 * decides which configuration is written. A failure ends the call with false and a log line, and
 * the steps already done are not undone.
 */
#include "recording/audio/AudioDeviceLoader.h"

#include "recording/audio/VirtualDeviceConfiguration.h"
#include "recording/audio/ZTAudioKextLog.h"

#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"


namespace {

// The wait for the just-loaded sink to appear.
constexpr int kSinkAppearTimeoutMs = 3000;

} // namespace

bool AudioDeviceLoader::loadAudioDeviceWithSH(platform::Error* error)
{
    using platform::PulseDevices;
    using platform::PulseSide;

    const std::optional<platform::PulseServerInfo> server = PulseDevices::serverInfo(error);
    if (!server) {
        ZTAudioKextLog::console(QStringLiteral("install virtual audio device: no sound server"));
        return false;
    }
    const QString sinkName = QString::fromLatin1(platform::kVirtualDeviceSinkName);

    // A separate error object, so that a sink that is simply not there yet doesn't reach the
    // caller as a failure.
    platform::Error lookupError;
    if (!PulseDevices::device(PulseSide::Sink, sinkName, &lookupError)) {
        // The index only picks the wait below: 3000 ms after a successful load, 0 after a failed
        // one.
        const std::optional<uint32_t> module = platform::PulseModules::load(
            VirtualDeviceConfiguration::moduleName(), VirtualDeviceConfiguration::moduleArguments(), error);
        // Someone else may have made it meanwhile: what counts is that it is there.
        if (!PulseDevices::waitForDevice(PulseSide::Sink, sinkName, module ? kSinkAppearTimeoutMs : 0)) {
            ZTAudioKextLog::console(QStringLiteral("install virtual audio device: the null sink could not be loaded"));
            return false;
        }
    }

    bool changed = false;
    const bool pipeWire = server->isPipeWire();
    const bool kept = pipeWire ? VirtualDeviceConfiguration::persistForPipeWire(&changed, error)
                               : VirtualDeviceConfiguration::persistForPulseAudio(&changed, error);
    const QString path = pipeWire ? VirtualDeviceConfiguration::pipeWireDropInPath()
                                  : VirtualDeviceConfiguration::pulseAudioScriptPath();
    // The sink stays loaded when the write fails, so a repeated call finds it by name, skips the
    // load and tries the configuration again.
    if (!kept) {
        ZTAudioKextLog::console(QStringLiteral("install virtual audio device: could not write %1").arg(path));
        return false;
    }
    ZTAudioKextLog::console(QStringLiteral("install virtual audio device: %1 %2").arg(path, changed ? QStringLiteral("written")
                                                                                    : QStringLiteral("unchanged")));
    return true;
}

void AudioDeviceLoader::loadSoundFlower() {}
