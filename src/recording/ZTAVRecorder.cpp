/*
 * Runs the audio-level meter that the recorders share and gives default answers they can override.
 * Switching the meter on posts a task that makes a timer on the main thread; each tick measures
 * through levelMeterForMeasurement, turns the powers into one level and hands it to the delegate.
 * Recorder and timer meet in LevelTimer, which lives on while a posted task or a tick holds it, so
 * its owner pointer must be read and used under its mutex.
 */
#include "recording/ZTAVRecorder.h"

#include "platform/DispatchQueue.h"
#include "platform/media/AudioLevelMeter.h"

#include <QFileInfo>
#include <QTimer>
#include <cmath>
#include <mutex>



struct ZTAVRecorder::LevelTimer {
    // Guards owner and running, and is held across a measurement so that the
    // recorder cannot be destroyed during one (recursive: a delegate may
    // release the recorder from inside its level callback).
    std::recursive_mutex mutex;
    ZTAVRecorder* owner = nullptr;
    bool running = false;
    QTimer* timer = nullptr;     // main thread only
};


ZTAVRecorder::ZTAVRecorder()
    : m_levelTimer(std::make_shared<LevelTimer>())
{
    m_levelTimer->owner = this;
}

ZTAVRecorder::~ZTAVRecorder()
{
    m_delegate.store(nullptr);
    m_captureVideoSettings.clear();
    {
        // Waits for a tick that is running to end; a later one finds no owner and does nothing.
        std::lock_guard lock(m_levelTimer->mutex);
        m_levelTimer->owner = nullptr;
        m_levelTimer->running = false;
    }
    auto state = m_levelTimer;
    // The QTimer belongs to the main thread, so it is deleted there; the captured state keeps
    // LevelTimer alive until this task has run.
    platform::MainQueue::async([state] {
        delete state->timer;
        state->timer = nullptr;
    });
}

bool ZTAVRecorder::startRecording(const QUrl& fileURL, platform::Error* error)
{
    return false;
}

qint64 ZTAVRecorder::recordedFileSize() const
{
    const QFileInfo info(m_outputFileURL.toLocalFile());
    return info.isFile() ? info.size() : 0;
}

void ZTAVRecorder::setIsShowAudioLevel(bool show)
{
    auto state = m_levelTimer;
    {
        std::lock_guard lock(state->mutex);
        // Set before the task is posted, so isShowAudioLevel gives the new value at once.
        state->running = show;
    }
    platform::MainQueue::async([state, show] {
        // An earlier timer goes first, so two calls with true leave one timer and not two.
        delete state->timer;
        state->timer = nullptr;
        if (!show)
            return;
        {
            std::lock_guard lock(state->mutex);
            if (!state->running || !state->owner)
                return; // turned off again, or the recorder is gone
        }
        state->timer = new QTimer;
        state->timer->setInterval(100);
        // Held weakly: the state refers to the timer, whose callback must not in turn keep the
        // state alive.
        QObject::connect(state->timer, &QTimer::timeout, [weak = std::weak_ptr(state)] {
            auto s = weak.lock();
            if (!s)
                return;
            std::lock_guard lock(s->mutex);
            if (s->running && s->owner)
                s->owner->updateAudioLevelTimer();
        });
        state->timer->start();
    });
}

bool ZTAVRecorder::isShowAudioLevel() const
{
    std::lock_guard lock(m_levelTimer->mutex);
    return m_levelTimer->running;
}

// The mean is taken in decibels, before the conversion: {-20, 0} gives mean -10, exponent -0.5 and
// a level of about 6.3, while converting each channel first would give 11. A mean of 0 dB gives
// 20.
float ZTAVRecorder::levelFromAveragePowers(const std::vector<float>& decibels)
{
    if (decibels.empty())
        return 0.0f; // a mean over no channel is undefined: report silence
    float sum = 0.0f;
    for (float db : decibels)
        sum += db;
    const float mean = sum / static_cast<float>(decibels.size());
    const float exponent = 0.05f * mean;
    return static_cast<float>(20.0 * std::pow(10.0, static_cast<double>(exponent)));
}

void ZTAVRecorder::updateAudioLevelTimer()
{
    // Without a meter the delegate hears nothing, whereas a meter with no channels still reports
    // level 0.
    platform::AudioLevelMeter* meter = levelMeterForMeasurement();
    if (!meter)
        return;
    const float level = levelFromAveragePowers(meter->takeAveragePowerLevels());
    // Last step on purpose: the delegate may release the recorder in this call, so no member may
    // be touched after it.
    if (AVRecorderDelegate* d = delegate())
        d->captureUpdateAudioLevel(this, level);
}

bool ZTAVRecorder::initCaptureSession(platform::Error* error)
{
    // Cleared first, so that a repeated call with no accepted preset does not keep the old one.
    m_sessionPreset.clear();
    for (const char* preset : {AVCaptureSessionPresetHigh, AVCaptureSessionPresetMedium, AVCaptureSessionPresetLow}) {
        if (canSetSessionPreset(QString::fromLatin1(preset))) {
            m_sessionPreset = QString::fromLatin1(preset);
            break;
        }
    }
    return true;
}

void ZTAVRecorder::setVideoEncodeName(const QString& name)
{
    m_captureVideoSettings.insert(kVideoSettingsCodecKey, name);
}

QString ZTAVRecorder::videoEncodeName() const
{
    return m_captureVideoSettings.value(kVideoSettingsCodecKey).toString();
}

QList<platform::AudioCaptureDevice> ZTAVRecorder::audioDevices()
{
    return platform::audioCaptureDevices();
}
