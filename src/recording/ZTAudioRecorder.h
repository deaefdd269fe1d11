#pragma once
// The microphone recorder: one audio capture device into an AAC ".m4a" file
// of its own (44100 Hz, 2 channels), paused and resumed inside the file. The
// coordinator writes the microphone track of a recording with both sound
// sources with it and merges the track in afterwards. Fed instead of a
// device (setFedInstead), the track is what another recorder hands it
// through feed(): the sound the screen recorder's live mix could not take.
//
// Reports: Started once the file output has started (the file is open and
// the capture attempted), then, after a stop, Finishing when the file is
// complete and the finish with the file's path; both on the recorder's
// queue. Pause, resume and stop cut the take at the instant they were asked
// (on the capture clock), so a stop completes the file once the sound server
// delivered the samples up to it, at most a few seconds later. A stop before any start and a file that cannot be written still
// end with Finishing and the finish; lastError() tells what went wrong.
//
// Threading: start, pause, resume, stop and device changes from one thread
// at a time (the coordinator's, normally the main thread); none of them waits
// for the sound server or the encoder. Reports arrive on the recorder's own
// queue "AudioRecord.queue". The recorder may be destroyed from a report.

#include "recording/SoundFeed.h"
#include "recording/ZTAVRecorder.h"

#include <QVariantMap>
#include <memory>
#include <optional>

// Keys and values of the audio settings written at start.
inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVEncoderBitRateKey = "AVEncoderBitRateKey";
inline constexpr const char* AVEncoderAudioQualityKey = "AVEncoderAudioQualityKey";
inline constexpr qint64 kAudioFormatMPEG4AAC = 0x61616320; // 'aac '
inline constexpr qint64 AVAudioQualityHigh = 96;
// What the encoder gets when the settings ask for a quality, not a bit rate.
inline constexpr qint32 kBitRateForHighAudioQuality = 128000;

class ZTAudioRecorder : public ZTAVRecorder {
public:
    ZTAudioRecorder();
    // Stops a recording still running; its file is still completed.
    ~ZTAudioRecorder() override;

    // A new audio file output; always accepted here, so always true.
    bool initCaptureSession(platform::Error* error = nullptr) override;

    void setAudioBitRate(qint32 bitRate) { m_audioBitRate = bitRate; }
    void setAudioQuality(qint64 quality) { m_audioQuality = quality; }
    qint32 audioBitRate() const { return m_audioBitRate; }
    qint64 audioQuality() const { return m_audioQuality; }
    // The settings of the last start (empty before the first).
    QVariantMap audioSettings() const { return m_audioSettings; }

    // Replaces a file at the URL and starts writing it. False, with the
    // error filled in, when the file cannot be created (the finish is still
    // reported) or a recording is already running.
    bool startRecording(const QUrl& fileURL, platform::Error* error = nullptr) override;
    void stopRecording() override;
    void pauseRecording() override;
    void resumeRecording() override;
    bool isPaused() const override;
    bool isRecording() const override;
    double recordingDuration() const override;
    qint64 recordedFileSize() const override;
    // The capture time of the track's first sample.
    platform::MediaTime fileStartTime() const override;

    // With items: the current device input is dropped and the listed devices
    // become the inputs (the first one is recorded).
    void setInputAudioDevices(const std::optional<QList<platform::AudioCaptureDevice>>& devices) override;
    std::optional<QList<platform::AudioCaptureDevice>> inputAudioDevices() const override;
    // The device to record; one of the same localized name changes nothing.
    void setAudioDevice(const std::optional<platform::AudioCaptureDevice>& device);
    std::optional<platform::AudioCaptureDevice> currentAudioDevice() const { return m_audioDevice; }

    // What went wrong with the last recording, if anything (no input, an
    // unwritable file, a stop before start).
    std::optional<platform::Error> lastError() const;

    // The next starts record what is handed to feed() instead of a device
    // (devices set meanwhile are not opened). A fed take's stop completes
    // the file once the feed has ended or has delivered up to the stop (10 s
    // at most).
    void setFedInstead(bool fed) { m_fedInstead = fed; }
    bool isFedInstead() const { return m_fedInstead; }
    // Hands sound to the take started last (nothing once it has stopped).
    SoundFeed feed() const;
    // Whether anything fed to the current take was sound rather than silence.
    bool fedSound() const;

protected:
    platform::AudioLevelMeter* levelMeterForMeasurement() override;

private:
    struct Output;

    // The device the next start records, if any.
    std::optional<platform::AudioCaptureDevice> recordedDevice() const;
    // Hands a device change to a recording that runs.
    void followDeviceChange();

    std::shared_ptr<Output> m_audioFileOutput; // shared with its queue's tasks
    std::optional<platform::AudioCaptureDevice> m_audioDevice; // the current device input
    QList<platform::AudioCaptureDevice> m_otherInputs;          // set by setInputAudioDevices
    QVariantMap m_audioSettings;
    qint64 m_audioQuality = AVAudioQualityHigh;
    qint32 m_audioBitRate = 0;
    bool m_startedOnce = false; // a start was asked (a stop then has something to end)
    bool m_fedInstead = false;
};
