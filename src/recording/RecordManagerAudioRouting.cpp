// The sound of a recording: which capture devices its recorder takes, the
// system-sound routing through the virtual device (made the default output,
// recorded from its monitor and played through to the real output) and the
// separate microphone track of audio source 3.

#include "recording/RecordManager.h"

#include "platform/DispatchQueue.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseDevices.h"
#include "recording/RecordSession.h"
#include "recording/RecordingRecovery.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVRecorderKit.h"
#include "recording/ZTAudioRecorder.h"
#include "recording/ZTScreenRecorder.h"
#include "recording/audio/AudioHardware.h"
#include "recording/audio/AudioKextManager.h"
#include "recording/audio/OwnAudioDevices.h"
#include "recording/audio/ZTAudioKextKit.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

const QString kVirtualDeviceName = OwnAudioDevices::virtualDeviceName();
const QString kOtherVirtualDeviceName = QStringLiteral("System Sound");
const QString kAggregateDeviceName = OwnAudioDevices::aggregateDeviceName();
// After the sound server restarted, how long its own configuration may take
// to bring the virtual device back.
constexpr auto kVirtualDeviceReturn = std::chrono::seconds(5);
constexpr auto kVirtualDeviceLook = std::chrono::milliseconds(100);

// What the volume sheet and the log call the volume: the channels' average,
// 1.0 for 100 % and above.
double volumeFraction(const QList<std::uint32_t>& channels)
{
    if (channels.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (std::uint32_t value : channels)
        sum += value;
    return std::min(1.0, sum / channels.size() / double(platform::kPulseNormalVolume));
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
    case RecordAudioSource::SystemSound: {
        // Known once the kit looked for it; the device recorded is the same.
        const QString found = AudioKextManager::getSystemSoundDeviceName();
        return found.isEmpty() ? kVirtualDeviceName : found;
    }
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
    case RecordAudioSource::SystemSound:
    case RecordAudioSource::Both: {
        if (!routeSystemSound(error))
            return false;
        // Both sources record the virtual device they were routed through,
        // found by its name (nothing has to have looked for it before).
        const auto device = ZTAudioKextKit::getTheCaptureDeviceWithName(kVirtualDeviceName);
        if (!device) {
            platform::setError(error, managerError(RecordManagerErrorCode::NoVirtualDevice,
                                                   QStringLiteral("The virtual audio device %1 cannot be recorded.")
                                                       .arg(kVirtualDeviceName)));
            undoSystemSoundRouting();
            return false;
        }
        m_liveMicrophone.clear();
        if (session.recordAudioDevice() != RecordAudioSource::Both) {
            recorder.setInputAudioDevices(singleDevice(device));
            return true;
        }
        const auto microphone =
            ZTAudioKextKit::getTheCaptureDeviceWithName(ZTAudioKextKit::getDefaultAudioInputName());
        if (isCameraRecorder(&recorder) || !microphone) {
            // The camera recorder takes one device: the microphone goes into
            // a track of its own, merged after the stop.
            startMicrophoneTrack(session, recorder, *device);
            return true;
        }
        // The screen recorder mixes the microphone into the recording's sound
        // as it records: the stop has nothing left to merge.
        recorder.setInputAudioDevices(QList<platform::AudioCaptureDevice>{*device, *microphone});
        m_liveMicrophone = microphone->uniqueID;
        return true;
    }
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
        platform::setError(error, managerError(RecordManagerErrorCode::NoVirtualDevice, reason));
        return false;
    }

    AppSettings::setRecordingOutputDeviceName(outputName);
    // Only a volume that was read is given back, and as it was (above 100 %
    // too): a failed read must not end the recording by muting the speakers.
    const auto saved = ZTAudioKextKit::sharedInstance().audioDeviceEngine().exactOutputVolume(outputName);
    {
        std::lock_guard lock(m_savedVolumeMutex);
        m_savedOutputVolume = saved;
    }
    s_outputVolume.store(saved ? volumeFraction(*saved) : 0.0);
    watchSoundServer();
    std::lock_guard routing(m_routingMutex);
    m_systemSoundRouted.store(true);
    if (saved)
        CommLog::I(QStringLiteral("Before Recording volume is : %1").arg(s_outputVolume.load(), 0, 'f', 6));
    else
        CommLog::W(QStringLiteral("The volume of %1 could not be read; it is left as it is after the recording.")
                       .arg(outputName));

    const auto outputID = AudioHardware::getOutputAudioDeviceIDForName(ZTAudioKextKit::getDefaultAudioOutputName());
    if (!isVirtualOutput(outputName)) {
        AudioHardware::setDefaultOutputDeviceForVirtualAudio();
        auto& host = AudioHardware::audioDeviceHostManager();
        host.setInputDeviceID(inputID, outputID);
        host.start();
    }
    return true;
}

void RecordManager::mixMicrophoneOrKeepItsTrack(RecordSession& session, ZTAVRecorder& recorder)
{
    if (m_liveMicrophone.isEmpty())
        return;
    const QString microphone = std::exchange(m_liveMicrophone, QString());
    if (recorder.openedAudioInputs().contains(microphone)) {
        CommLog::I(QStringLiteral("The microphone is mixed into the recording as it is recorded."));
        keepWhatTheMixLeavesOut(session, recorder, microphone);
        return;
    }
    // The live mix could not take the microphone: it goes into a track of
    // its own, merged after the stop, as a camera recording's does.
    CommLog::W(QStringLiteral("The microphone could not be mixed in while recording; it is recorded beside the "
                              "recording and merged after the stop."));
    startMicrophoneTrack(session, recorder, std::nullopt);
}

void RecordManager::keepWhatTheMixLeavesOut(RecordSession& session, ZTAVRecorder& recorder, const QString& microphone)
{
    auto* screen = dynamic_cast<ZTScreenRecorder*>(&recorder);
    auto track = screen ? ZTAVRecorderKit::getAudioRecorder() : nullptr;
    if (!track)
        return;
    track->setDelegate(this);
    track->setFedInstead(true);
    const QString trackPath = RecordingRecovery::microphoneTrackPath(session.recordFileURL().toLocalFile());
    if (!track->startRecording(QUrl::fromLocalFile(trackPath))) {
        CommLog::W(QStringLiteral("No track for what the live mix cannot take of the microphone: %1")
                       .arg(track->lastError() ? track->lastError()->localizedDescription() : QString()));
        releaseOnMainQueue(track);
        return;
    }
    session.setAppendAudioRecorder(track);
    if (!screen->handOnLeftOutSound(microphone, track->feed()))
        stopMicrophoneTrack(session, false);
}

void RecordManager::startMicrophoneTrack(RecordSession& session, ZTAVRecorder& recorder,
                                         const std::optional<platform::AudioCaptureDevice>& systemDevice)
{
    const auto microphone = ZTAudioKextKit::getTheCaptureDeviceWithName(ZTAudioKextKit::getDefaultAudioInputName());
    const QString trackPath = RecordingRecovery::microphoneTrackPath(session.recordFileURL().toLocalFile());

    auto mic = ZTAVRecorderKit::getAudioRecorder();
    m_microphoneLevel.store(0.0f);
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
        if (systemDevice)
            recorder.setInputAudioDevices(std::nullopt);
        return;
    }
    session.setAppendAudioRecorder(mic);
    // Both measure: the meter shows the louder (captureUpdateAudioLevel).
    mic->setIsShowAudioLevel(true);
    recorder.setIsShowAudioLevel(true);
    if (systemDevice)
        recorder.setInputAudioDevices(QList<platform::AudioCaptureDevice>{*systemDevice});
}

void RecordManager::watchSoundServer()
{
    if (m_soundServerWatch)
        return;
    // A sound server that restarts forgets the default output and the
    // play-through: the recording would go on in silence.
    m_soundServerWatch = platform::PulseConnection::shared().addEventHandler(
        [this, gate = m_callGate](const platform::PulseEvent& event) {
            if (event.facility != platform::PulseFacility::Connection)
                return;
            if (event.type == platform::PulseEventType::Remove) {
                m_soundServerLost.store(true);
                return;
            }
            if (event.type != platform::PulseEventType::New || !m_soundServerLost.exchange(false))
                return;
            const auto call = gate->enter();
            if (!call || !m_systemSoundRouted.load())
                return;
            // Waiting for the virtual device takes a moment: not on the
            // thread that delivers every sound-server event.
            platform::GlobalQueue::async([this, gate] { routeSystemSoundAgain(gate); });
        });
}

void RecordManager::routeSystemSoundAgain(const std::shared_ptr<CallGate>& gate)
{
    // The virtual device comes back with the server's own configuration
    // (installed: default.pa, or PipeWire's pulse.cmd); the gate is held
    // only for each look, so a coordinator going away waits for one at most.
    AudioDeviceID inputID = 0;
    const auto giveUpAt = std::chrono::steady_clock::now() + kVirtualDeviceReturn;
    for (;;) {
        {
            const auto call = gate->enter();
            if (!call || !m_systemSoundRouted.load())
                return;
            inputID = AudioHardware::getInputAudioDeviceIDForName(kVirtualDeviceName);
        }
        if (inputID != 0 || std::chrono::steady_clock::now() >= giveUpAt)
            break;
        std::this_thread::sleep_for(kVirtualDeviceLook);
    }
    const auto call = gate->enter();
    if (!call)
        return;
    std::lock_guard routing(m_routingMutex);
    if (!m_systemSoundRouted.load())
        return;
    if (inputID == 0) {
        const platform::Error error = managerError(
            RecordManagerErrorCode::SystemSoundLost,
            QStringLiteral("The sound server restarted without the virtual audio device %1: the system sound is "
                           "no longer recorded.")
                .arg(kVirtualDeviceName));
        CommLog::E(error.localizedDescription());
        if (auto* delegate = m_delegate.load())
            delegate->RecorderManagerSystemSoundLost(this, error);
        return;
    }
    // As at the start: the virtual device the default output again, played
    // through to the real output the recording started from.
    const QString outputName = AppSettings::getRecordingOutputDeviceName();
    if (!isVirtualOutput(outputName)) {
        AudioHardware::setDefaultOutputDeviceForVirtualAudio();
        auto& host = AudioHardware::audioDeviceHostManager();
        host.stop(); // the server's restart took the loopback along
        host.setInputDeviceID(inputID, AudioHardware::getOutputAudioDeviceIDForName(outputName));
        if (!host.start())
            CommLog::W(QStringLiteral("After the sound server restarted, what plays is recorded but no longer heard "
                                      "on %1.")
                           .arg(outputName));
    }
    CommLog::I(QStringLiteral("The sound server restarted: the system sound is routed through %1 again.")
                   .arg(kVirtualDeviceName));
}

void RecordManager::undoSystemSoundRouting()
{
    std::lock_guard routing(m_routingMutex);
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
    std::optional<QList<std::uint32_t>> saved;
    {
        std::lock_guard lock(m_savedVolumeMutex);
        saved.swap(m_savedOutputVolume);
    }
    if (saved)
        ZTAudioKextKit::sharedInstance().audioDeviceEngine().setExactOutputVolume(outputName, *saved);
    AudioHardware::audioDeviceHostManager().stop();
}
