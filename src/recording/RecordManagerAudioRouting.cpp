// The sound of a recording: which capture devices its recorder takes, the
// system-sound routing through the virtual device (made the default output,
// recorded from its monitor and played through to the real output) and the
// separate microphone track of audio source 3.

#include "recording/RecordManager.h"

#include "recording/RecordSession.h"
#include "recording/RecordingRecovery.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVRecorderKit.h"
#include "recording/ZTAudioRecorder.h"
#include "recording/audio/AudioHardware.h"
#include "recording/audio/AudioKextManager.h"
#include "recording/audio/ZTAudioKextKit.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kVirtualDeviceName = QStringLiteral("Brindleway_AudioDevice");
const QString kOtherVirtualDeviceName = QStringLiteral("System Sound");
const QString kAggregateDeviceName = QStringLiteral("Brindleway_AggregateDevice");

// The output side explicitly: a sound card's sink and source often share a
// name, and the name-only calls would then reach the microphone.
float outputVolumeOf(const QString& name)
{
    return ZTAudioKextKit::sharedInstance().audioDeviceEngine().getVolumeValueFromDeviceNameForOutput(name);
}
void setOutputVolumeOf(float volume, const QString& name)
{
    ZTAudioKextKit::sharedInstance().audioDeviceEngine().setVolumeForOutput(volume, name);
}

bool isVirtualOutput(const QString& name)
{
    return name == kVirtualDeviceName || name == kOtherVirtualDeviceName;
}

std::optional<QList<platform::AudioCaptureDevice>> singleDevice(const std::optional<platform::AudioCaptureDevice>& device)
{
    if (!device)
        return std::nullopt;
    return QList<platform::AudioCaptureDevice>{*device};
}

} // namespace

QString RecordManager::getAudioDeviceNameWithAudioDeviceType(qint64 type)
{
    switch (type) {
    case RecordAudioSource::SystemSound:
        return AudioKextManager::getSystemSoundDeviceName();
    case RecordAudioSource::Microphone:
        return AudioKextManager::getDefaultAudioInputName();
    case RecordAudioSource::Both:
        return kAggregateDeviceName;
    default:
        return QString();
    }
}

QString RecordManager::logWithAudioDevice() const
{
    const qint64 source = AppSettings::getSelectedAudioDevice();
    switch (source) {
    case RecordAudioSource::Both:
        return QStringLiteral("Both(%1)").arg(getAudioDeviceNameWithAudioDeviceType(source));
    case RecordAudioSource::Microphone:
        return QStringLiteral("Microphone(%1)").arg(getAudioDeviceNameWithAudioDeviceType(source));
    case RecordAudioSource::SystemSound:
        return QStringLiteral("System sound(%1)").arg(getAudioDeviceNameWithAudioDeviceType(source));
    default:
        return QStringLiteral("None");
    }
}

bool RecordManager::routeAudioForStart(RecordSession& session, ZTAVRecorder& recorder, platform::Error* error)
{
    switch (session.recordAudioDevice()) {
    case RecordAudioSource::SystemSound: {
        if (!routeSystemSound(error))
            return false;
        const auto device = ZTAudioKextKit::getTheCaptureDeviceWithName(kVirtualDeviceName);
        if (!device) {
            platform::setError(error, platform::Error::make(QString::fromLatin1(kRecordManagerErrorDomain),
                                                            RecordManagerErrorCode::NoVirtualDevice,
                                                            QStringLiteral("The virtual audio device %1 cannot be "
                                                                           "recorded.")
                                                                .arg(kVirtualDeviceName)));
            undoSystemSoundRouting();
            return false;
        }
        recorder.setInputAudioDevices(singleDevice(device));
        return true;
    }
    case RecordAudioSource::Both:
        if (!routeSystemSound(error))
            return false;
        startMicrophoneTrack(session, recorder);
        return true;
    case RecordAudioSource::Microphone:
        recorder.setInputAudioDevices(
            singleDevice(AudioKextManager::getTheCaptureDeviceWithName(AudioKextManager::getDefaultAudioInputName())));
        return true;
    default:
        recorder.setInputAudioDevices(std::nullopt);
        return true;
    }
}

bool RecordManager::routeSystemSound(platform::Error* error)
{
    const QString outputName = AudioKextManager::getDefaultAudioOutputName();
    // The virtual device must be there before anything is switched.
    const auto inputID = AudioHardware::getInputAudioDeviceIDForName(kVirtualDeviceName);
    if (inputID == 0) {
        const QString reason = QStringLiteral("The virtual audio device %1 is missing.").arg(kVirtualDeviceName);
        CommLog::E(reason);
        platform::setError(error, platform::Error::make(QString::fromLatin1(kRecordManagerErrorDomain),
                                                        RecordManagerErrorCode::NoVirtualDevice, reason));
        return false;
    }

    AppSettings::setRecordingOutputDeviceName(outputName);
    s_outputVolume.store(outputVolumeOf(outputName));
    m_systemSoundRouted.store(true);
    CommLog::I(QStringLiteral("Before Recording volume is : %1").arg(s_outputVolume.load(), 0, 'f', 6));

    const auto outputID = AudioHardware::getOutputAudioDeviceIDForName(ZTAudioKextKit::getDefaultAudioOutputName());
    if (!isVirtualOutput(outputName)) {
        AudioHardware::setDefaultOutputDeviceForVirtualAudio();
        auto& host = AudioHardware::audioDeviceHostManager();
        host.setInputDeviceID(inputID, outputID);
        host.start();
    }
    return true;
}

void RecordManager::startMicrophoneTrack(RecordSession& session, ZTAVRecorder& recorder)
{
    const auto systemDevice = ZTAudioKextKit::getTheCaptureDeviceWithName(ZTAudioKextKit::getSystemSoundDeviceName());
    const auto microphone = ZTAudioKextKit::getTheCaptureDeviceWithName(ZTAudioKextKit::getDefaultAudioInputName());
    const QString trackPath = RecordingRecovery::microphoneTrackPath(session.recordFileURL().toLocalFile());

    auto mic = ZTAVRecorderKit::getAudioRecorder();
    bool started = false;
    if (mic) {
        mic->setDelegate(this);
        mic->setAudioDevice(microphone);
        started = mic->startRecording(QUrl::fromLocalFile(trackPath));
    }
    if (!started) {
        CommLog::I(QStringLiteral("Create Both Audio Recorder Failed."));
        if (mic)
            releaseOnMainQueue(mic);
        recorder.setInputAudioDevices(std::nullopt);
        return;
    }
    session.setAppendAudioRecorder(mic);
    recorder.setIsShowAudioLevel(true);
    recorder.setInputAudioDevices(singleDevice(systemDevice));
}

void RecordManager::undoSystemSoundRouting()
{
    // Without a routing of ours the saved name and volume are an older
    // recording's: putting them back would undo the user's own changes.
    if (!m_systemSoundRouted.exchange(false))
        return;
    AudioKextManager::unsetSVAD();
    const QString outputName = AppSettings::getRecordingOutputDeviceName();
    // The real output the recording started from comes back even when the
    // kit remembered another one.
    if (!isVirtualOutput(outputName) && AudioKextManager::getDefaultAudioOutputName() != outputName
        && AudioKextManager::getAudioOutputDeviceNames().contains(outputName))
        AudioKextManager::changeAudioOutputDeviceWithName(outputName);
    setOutputVolumeOf(static_cast<float>(s_outputVolume.load()), outputName);
    AudioHardware::audioDeviceHostManager().stop();
}
