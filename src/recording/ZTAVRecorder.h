#pragma once
// The base of the three recorders (screen, camera, microphone): the options
// they share, default operations they replace, and the audio-level meter.
//
// Threading: configure, start, pause, resume and stop from one thread at a
// time (the coordinator's, normally the main thread; a restart after a writer
// error comes from the capture queue). The flags that capture threads read
// (paused, cursor) are atomics. The level meter's timer lives on the main
// thread; setIsShowAudioLevel may be called from any thread.

#include "platform/Error.h"
#include "platform/media/AudioCaptureDevice.h"
#include "platform/media/MediaTime.h"
#include "recording/AVRecorderDelegate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class AudioLevelMeter;
}

// Session presets a capture session may accept, best first.
inline constexpr const char* AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* AVCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* AVCaptureSessionPresetLow = "AVCaptureSessionPresetLow";
// The video-settings key under which setVideoEncodeName stores the codec.
inline constexpr const char* kVideoSettingsCodecKey = "AVVideoCodecKey";

class ZTAVRecorder {
public:
    ZTAVRecorder();
    virtual ~ZTAVRecorder();
    ZTAVRecorder(const ZTAVRecorder&) = delete;
    ZTAVRecorder& operator=(const ZTAVRecorder&) = delete;

    // Recording. The base has no file output: start fails, the rest does nothing.
    virtual bool startRecording(const QUrl& fileURL, platform::Error* error = nullptr);
    virtual void pauseRecording() {}
    virtual void resumeRecording() {}
    virtual void stopRecording() {}
    virtual void startCaptureRuning() {}
    virtual void stopCaptureRuning() {}
    virtual bool isPaused() const { return m_isPaused.load(); }
    virtual bool isRecording() const { return false; }
    // Whole seconds recorded so far.
    virtual double recordingDuration() const { return 0.0; }
    // Size in bytes of the output file; 0 when there is none.
    virtual qint64 recordedFileSize() const;
    // The capture-clock instant (CLOCK_MONOTONIC) that is time 0 of the file
    // being written; invalid until the file has begun. Lines up files that
    // two recorders wrote side by side. Any thread.
    virtual platform::MediaTime fileStartTime() const { return platform::MediaTime::invalid(); }

    // Level meter: a 0.1 s timer on the main thread calling updateAudioLevelTimer.
    void setIsShowAudioLevel(bool show);
    bool isShowAudioLevel() const;
    // One measurement over levelMeterForMeasurement(); reports it to the delegate.
    virtual void updateAudioLevelTimer();

    virtual void setOutputVideoQuality(const QString& preset) {}
    virtual QString outputVideoQuality() const { return AVCaptureSessionPresetHigh; }
    virtual void setInputAudioDevices(const std::optional<QList<platform::AudioCaptureDevice>>& devices) {}
    virtual std::optional<QList<platform::AudioCaptureDevice>> inputAudioDevices() const { return std::nullopt; }
    // The devices (uniqueIDs) of the given ones whose sound the recording's
    // own track holds, all mixed into it; empty by default.
    virtual QStringList openedAudioInputs() const { return {}; }
    virtual void setCapturesCursor(bool captures) {}
    virtual bool capturesCursor() const { return false; }

    // Picks the best preset the session accepts (high, medium, low); with none
    // accepted the preset stays empty. Always true.
    virtual bool initCaptureSession(platform::Error* error = nullptr);
    QString sessionPreset() const { return m_sessionPreset; }
    // The sound server's capture devices.
    static QList<platform::AudioCaptureDevice> audioDevices();

    void setVideoEncodeName(const QString& name);
    QString videoEncodeName() const;

    AVRecorderDelegate* delegate() const { return m_delegate.load(); }
    void setDelegate(AVRecorderDelegate* delegate) { m_delegate.store(delegate); }
    QUrl outputFileURL() const { return m_outputFileURL; }
    qint32 outputFrameRate() const { return m_outputFrameRate.load(); }
    void setOutputFrameRate(qint32 rate) { m_outputFrameRate.store(rate); }

    // The average level over `decibels` (one value per channel):
    // 20 * 10^(0.05 * mean); 0 without channels.
    static float levelFromAveragePowers(const std::vector<float>& decibels);

protected:
    // Which presets this recorder's session accepts; all by default.
    virtual bool canSetSessionPreset(const QString& preset) const { return true; }
    // The meter the level is measured over; null: no measurement at all.
    virtual platform::AudioLevelMeter* levelMeterForMeasurement() { return nullptr; }
    // Subclasses call this from startRecording.
    void setOutputFileURL(const QUrl& url) { m_outputFileURL = url; }
    void setPausedFlag(bool paused) { m_isPaused.store(paused); }

    QVariantMap m_captureVideoSettings;
    QString m_videoQuality;

private:
    struct LevelTimer;

    std::atomic<AVRecorderDelegate*> m_delegate{nullptr};
    QUrl m_outputFileURL;
    std::atomic<qint32> m_outputFrameRate{30};
    std::atomic<bool> m_isPaused{false};
    QString m_sessionPreset;
    // Shared with the timer's callbacks on the main thread, which must not
    // reach a recorder that is gone: the destructor detaches it.
    std::shared_ptr<LevelTimer> m_levelTimer;
};
