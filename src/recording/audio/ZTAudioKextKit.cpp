/*
 * Forwards each static call of the kit to one of the three workers inside a single shared
 * instance, adding no checks, locks or caching, so arguments and results pass through unchanged.
 * The device engine handles the default devices, volumes, the virtual and aggregate devices and
 * change listening; the devices manager answers the capture-device queries, and the loader
 * installs. No set-up call is required, because whichever operation comes first builds the
 * instance.
 */
#include "recording/audio/ZTAudioKextKit.h"

#include "recording/audio/ZTAudioKextLog.h"

ZTAudioKextKit& ZTAudioKextKit::sharedInstance()
{
    // _sharedInstance: made once, never destroyed, so that nothing of the
    // sound-server layer is torn down during the process's static clean-up.
    static ZTAudioKextKit* const _sharedInstance = new ZTAudioKextKit;
    return *_sharedInstance;
}

// Called for its side effect alone: the three workers are built at a moment the caller picks
// instead of inside the first real request.
void ZTAudioKextKit::init() { sharedInstance(); }

bool ZTAudioKextKit::availableSVAD() { return sharedInstance().mAudioDeviceEngine.availableSVAD(); }

bool ZTAudioKextKit::activateSVAD() { return sharedInstance().mAudioDeviceEngine.activateSVAD(); }

QStringList ZTAudioKextKit::audioDevices() { return sharedInstance().mAudioDevicesManager.audioDevices(); }

// An empty record is passed on as it is; the engine decides what it means.
bool ZTAudioKextKit::isAggregateDeviceChanged(const std::optional<QVariantMap>& record)
{
    return sharedInstance().mAudioDeviceEngine.isAggregateDeviceChanged(record);
}

std::optional<QVariantMap> ZTAudioKextKit::createAggregateDevice()
{
    return sharedInstance().mAudioDeviceEngine.createAggregateDevice();
}

void ZTAudioKextKit::destroyAggregateDevice() { sharedInstance().mAudioDeviceEngine.destroyAggregateDevice(); }

bool ZTAudioKextKit::setSVAD() { return sharedInstance().mAudioDeviceEngine.setSVAD(); }

void ZTAudioKextKit::unsetSVAD() { sharedInstance().mAudioDeviceEngine.unsetSVAD(); }

// The one operation that goes to the loader; it does not activate the device, which is
// activateSVAD's work.
bool ZTAudioKextKit::loadAudioKext() { return sharedInstance().mAudioDeviceLoader.loadAudioDeviceWithSH(); }

std::optional<platform::AudioCaptureDevice> ZTAudioKextKit::getTheCaptureDeviceWithName(const QString& name)
{
    return sharedInstance().mAudioDevicesManager.getTheCaptureDeviceWithName(name);
}

QString ZTAudioKextKit::getDefaultAudioInputName() { return sharedInstance().mAudioDeviceEngine.defaultInputDevice(); }

QString ZTAudioKextKit::getDefaultAudioOutputName()
{
    return sharedInstance().mAudioDeviceEngine.defaultOutputDevice();
}

QStringList ZTAudioKextKit::getAllAudioInputDeviceNames()
{
    return sharedInstance().mAudioDeviceEngine.getAllAudioInputDeviceNames();
}

QStringList ZTAudioKextKit::getAllAudioOutputDeviceNames()
{
    return sharedInstance().mAudioDeviceEngine.getAllAudioOutputDeviceNames();
}

bool ZTAudioKextKit::changeAudioInputDeviceWithName(const QString& name)
{
    return sharedInstance().mAudioDeviceEngine.changeAudioInputDeviceWithName(name);
}

bool ZTAudioKextKit::changeAudioOutputDeviceWithName(const QString& name)
{
    return sharedInstance().mAudioDeviceEngine.changeAudioOutputDeviceWithName(name);
}

bool ZTAudioKextKit::setVolume(float volume, const QString& deviceName)
{
    return sharedInstance().mAudioDeviceEngine.setVolume(volume, deviceName);
}

float ZTAudioKextKit::getVolumeValueFromDeviceName(const QString& name)
{
    return sharedInstance().mAudioDeviceEngine.getVolumeValueFromDeviceName(name);
}

// Use the ID at once and remember the name instead: the sound server may number its devices anew
// when it restarts.
AudioDeviceID ZTAudioKextKit::GetTheDeviceIDWithDeviceName(const QString& name)
{
    return sharedInstance().mAudioDeviceEngine.getTheDeviceIDFromName(name);
}

QString ZTAudioKextKit::getSystemSoundDeviceName()
{
    // The engine's function is static and needs no object; this call keeps the rule that every
    // operation leaves the shared instance built.
    sharedInstance();
    return AudioDeviceEngine::getSystemSoundDeviceName();
}

void ZTAudioKextKit::resetDefaultAudioDevice() { sharedInstance().mAudioDeviceEngine.resetDefaultAudioDevice(); }

void ZTAudioKextKit::addSystemAudioDeviceChangeListener()
{
    sharedInstance().mAudioDeviceEngine.addSystemAudioDeviceChangeListener();
}

void ZTAudioKextKit::removeSystemAudioDeviceChangeListener()
{
    sharedInstance().mAudioDeviceEngine.removeSystemAudioDeviceChangeListener();
}

void ZTAudioKextKit::setLogPath(const QString& path)
{
    // The path lives in the log's own state, not in the instance. A path without an existing file
    // is ignored, and the caller is not told.
    sharedInstance();
    ZTAudioKextLog::initWithLogPath(path);
}
