#pragma once
// The webcam recorder. Its capture session (one camera, frames at the size
// the quality preset picks) runs for as long as the webcam is shown: every
// frame goes to the preview feed, and between startRecording and
// stopRecording frames and the sound of one record stream go through the
// writing steps into an MPEG-4 file. The first frame of a recording fixes
// the video size. Recorded frames are not mirrored; only the preview is.
//
// Threading: device, quality, preview, capture and start/stop calls come from
// one thread at a time (the coordinator's main thread; a restart after a
// writer error may come from the capture queue). Sample buffers are handled
// on the serial queue "CameraRecord.queue". Preview frames are published on
// that queue; subscribers hand them on to their own threads. Getters are
// thread-safe. A recorder that was recording is destroyed only after its
// finish was reported.

#include "platform/camera/CameraCaptureSource.h"
#include "platform/camera/CameraDevice.h"
#include "platform/media/AudioCaptureDevice.h"
#include "platform/media/AudioLevelMeter.h"
#include "recording/ZTAVRecorder.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class CaptureWritingSteps;
class QWidget;

namespace platform {
class PulseAudioCaptureSource;
class SerialQueue;
} // namespace platform

inline constexpr const char* kCameraRecordQueueLabel = "CameraRecord.queue";

class ZTCameraRecorder : public ZTAVRecorder {
public:
    // The camera's picture for previews, as unmirrored RGB32 images that
    // share the frame's pixels. Thread-safe; outlives the recorder for as long
    // as a preview holds it.
    class PreviewFeed {
    public:
        using Handler = std::function<void(const QImage&)>;
        // The handler runs on the capture queue for every frame.
        int subscribe(Handler handler);
        void unsubscribe(int token);
        void publish(const QImage& image);
        // The last frame published, null before the first.
        QImage latestFrame() const;
        std::uint64_t publishedFrameCount() const;

    private:
        mutable std::mutex m_mutex; // guards everything below
        std::map<int, std::shared_ptr<Handler>> m_handlers;
        int m_nextToken = 1;
        QImage m_latest;
        std::uint64_t m_published = 0;
    };

    // Base set-up, then initCaptureSession; nothing when that fails (no
    // camera, or the default camera cannot be used).
    static std::shared_ptr<ZTCameraRecorder> init();
    ~ZTCameraRecorder() override;

    // A list, even an empty one, means a recording with sound; none means a
    // recording without.
    void setInputAudioDevices(const std::optional<QList<platform::AudioCaptureDevice>>& devices) override;
    std::optional<QList<platform::AudioCaptureDevice>> inputAudioDevices() const override;

    // A new preview widget (a CameraPreviewView) with the given geometry that
    // follows its parent's size, shows this camera mirrored left to right
    // and fills itself keeping the aspect ratio. Owned by the caller; the
    // recorder keeps no reference. Main thread only.
    QWidget* getVideoPreviewLayerWithCameraRect(const QRectF& cameraRect);
    std::shared_ptr<PreviewFeed> previewFeed() const { return m_previewFeed; }

    // The base preset choice, then an input for the default camera. False
    // when there is no camera.
    bool initCaptureSession(platform::Error* error = nullptr) override;

    // Starts taking buffers into `fileURL`. False, and nothing reported,
    // when the session has no camera. Starts the session when it is not
    // running yet. Leaves `error` unset.
    bool startRecording(const QUrl& fileURL, platform::Error* error = nullptr) override;
    // Stops taking buffers, finishes the file (Finishing, then the finish
    // report) and closes the record stream. The preview goes on.
    void stopRecording() override;
    void pauseRecording() override;
    void resumeRecording() override;
    // The writer exists and is writing.
    bool isRecording() const override;
    double recordingDuration() const override;
    platform::MediaTime fileStartTime() const override;

    // High, medium or low: the largest size the camera offers, the one
    // nearest to 640x480, the smallest. Applied only when the camera offers
    // a size for it; the same preset twice does nothing.
    void setOutputVideoQuality(const QString& preset) override;
    QString outputVideoQuality() const override;
    // The frame size a preset picks among `sizes`; nothing for an unknown
    // preset or an empty list.
    static std::optional<QSize> frameSizeForSessionPreset(const QString& preset, const QList<QSize>& sizes);
    // The size the camera is asked for now.
    QSize requestedFrameSize() const;

    void startCaptureRuning() override;
    void stopCaptureRuning() override;
    bool isCaptureRunning() const;

    // The usable cameras, each logged as "camera device name : <name>".
    static QList<platform::CameraDevice> cameraDevices();
    // The same camera (by localized name) again changes nothing; none
    // removes the camera.
    void setCameraDevice(const std::optional<platform::CameraDevice>& device);
    std::optional<platform::CameraDevice> currentCameraDevice() const;
    // The sound source used when a recording with sound was given an empty
    // device list.
    void setAudioDevice(const std::optional<platform::AudioCaptureDevice>& device);
    std::optional<platform::AudioCaptureDevice> currentAudioDevice() const;

    static platform::SampleBuffer adjustTime(const platform::SampleBuffer& buffer, const platform::MediaTime& offset);
    void stopWriting();

    // The size of the recording's first frame, in pixels; empty until it came.
    QSizeF cameraVideoSize() const;
    // How many configuration changes the session went through (device or
    // preset applied); lets callers see that a call left it untouched.
    int configurationChangeCount() const { return m_configurationChanges.load(); }

protected:
    platform::AudioLevelMeter* levelMeterForMeasurement() override;

private:
    ZTCameraRecorder();

    // captureOutput:didOutputSampleBuffer:fromConnection: on the capture queue.
    void captureOutput(const platform::SampleBuffer& buffer, bool isVideo);
    void publishPreview(const platform::SampleBuffer& buffer);
    // Runs the task on the capture queue and waits (at once when already there).
    void runOnCaptureQueue(const std::function<void()>& task);

    // Session changes; m_sessionMutex held.
    void stopVideoSourceLocked();
    void startVideoSourceLocked();
    void openRecordStreamLocked();
    void closeRecordStreamLocked();

    std::unique_ptr<platform::SerialQueue> mCaptureQueue;
    std::unique_ptr<CaptureWritingSteps> m_steps;
    const std::shared_ptr<PreviewFeed> m_previewFeed = std::make_shared<PreviewFeed>();
    platform::AudioLevelMeter m_levelMeter;

    // Guards the session: the camera and its source, the preset, the audio
    // device choices and the record stream.
    mutable std::recursive_mutex m_sessionMutex;
    std::optional<platform::CameraDevice> mVideoDeviceInput;
    std::unique_ptr<platform::CameraCaptureSource> m_videoSource;
    bool m_sessionRunning = false;
    QString m_sessionPresetName;
    std::optional<platform::AudioCaptureDevice> mAudioDeviceInput;
    std::optional<QList<platform::AudioCaptureDevice>> mCaptureAudioDevices;
    std::unique_ptr<platform::PulseAudioCaptureSource> m_recordStream;

    // Read on the capture queue.
    std::atomic<bool> mIsRecording{false};
    std::atomic<bool> m_videoOutputAttached{false};
    std::atomic<bool> m_audioOutputAttached{false};
    std::atomic<int> m_configurationChanges{0};

    mutable std::mutex m_sizeMutex; // guards cameraVideoSize (written on the capture queue)
    QSizeF m_cameraVideoSize;
};
