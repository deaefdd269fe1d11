#pragma once
// Records a rectangle of one display, with the sound of the audio capture
// devices it is given, into an MPEG-4 file: a screen capture source and one
// sound-server record stream per device, all delivering on the serial queue
// "videoRecord.queue", whose buffers go through CaptureWritingSteps.
//
// Rectangles: `recordRect` is in points local to the recorded display
// (origin bottom left, y up); `recordScreenFrame` in global points. The one
// conversion to X11 pixels is done by platform::CoordinateSpace.
//
// Sound: every device that opens feeds the file's audio track, mixed live on
// the capture clock (platform::LiveAudioMix: the first one's format, each at
// gain 1); with one device its sound is the track's as it is. A recording
// with sound none of whose devices opens records without sound. The mix
// waits for a device that delivers late, so the sound reaches the writer up
// to a few seconds after the picture: pauses and the stop take sound and
// picture by their own times at the instants asked (PauseTimeline), and a
// stop ends the picture at once and the sound once every device has
// delivered up to the stop (a few seconds at most), with everything the mix
// holds. What a device delivers later than the mix can wait for is counted,
// logged and, for the device given a feed (handOnLeftOutSound), handed on
// to it.
//
// Threading: configure, start, pause, resume and stop from one thread at a
// time (the coordinator's, normally the main thread; a restart after a writer
// error may come from the capture queue). setCapturesCursor applies live.
// Sample buffers are processed on "videoRecord.queue". The level timer runs on
// the main thread; the audio sources are guarded by a mutex for it.

#include "platform/Displays.h"
#include "platform/media/MediaTime.h"
#include "recording/SoundFeed.h"
#include "recording/ZTAVRecorder.h"

#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class PulseAudioCaptureSource;
class ScreenCaptureSource;
class SerialQueue;
} // namespace platform
class CaptureWritingSteps;

// Status-0 information value sent when the screen can no longer be captured
// (the display went away). The recording then ends with what was recorded.
inline constexpr const char* kAVRecorderErrorCaptureSourceFailed = "AVRecorder.error.CaptureSourceFailed";
// Keys under which setOutputSize stores the size in the video settings.
inline constexpr const char* kVideoSettingsWidthKey = "AVVideoWidthKey";
inline constexpr const char* kVideoSettingsHeightKey = "AVVideoHeightKey";

class ZTScreenRecorder : public ZTAVRecorder {
public:
    ZTScreenRecorder();
    ~ZTScreenRecorder() override;

    QRectF recordScreenFrame() const { return mRecordScreenFrame; }
    void setRecordScreenFrame(const QRectF& frame) { mRecordScreenFrame = frame; }
    QRectF recordRect() const { return mCaptureRegion; }
    void setRecordRect(const QRectF& rect) { mCaptureRegion = rect; }
    quint32 screenDisplayId() const { return mCaptureScreenId; }
    void setScreenDisplayId(quint32 displayId) { mCaptureScreenId = displayId; }
    double scaleFactor() const { return mCaptureScaleFactor; }
    void setScaleFactor(double scale) { mCaptureScaleFactor = scale; }

    // A list (even an empty one) means a recording with sound from those
    // devices; none means a recording without sound.
    void setInputAudioDevices(const std::optional<QList<platform::AudioCaptureDevice>>& devices) override;
    std::optional<QList<platform::AudioCaptureDevice>> inputAudioDevices() const override;

    // Builds the capture inputs for the current options: finds the display
    // when screenDisplayId is 0, makes the screen input and one audio input
    // per device. False when no display is found or the screen input cannot
    // be made.
    bool initCaptureSession(platform::Error* error = nullptr) override;

    void setCapturesCursor(bool captures) override;
    bool capturesCursor() const override;

    // Starts capturing into `fileURL`; false when the capture cannot be set
    // up. Never fills `error`.
    bool startRecording(const QUrl& fileURL, platform::Error* error = nullptr) override;
    // Stops the capture, then the writer (Finishing and the finish report).
    // The picture ends now; the sound once the devices delivered up to now.
    void stopRecording() override;
    // The running recording hands what its live mix leaves out of device
    // `uniqueID` (it came too late) to `feed`, from now on: each buffer of
    // that device again, silence where the mix took it; feed.end after the
    // last. False (and the feed untouched) when that device is not mixed.
    bool handOnLeftOutSound(const QString& uniqueID, SoundFeed feed);
    // How long the live mix of the next start waits for a device that
    // delivers late (platform::LiveAudioMix::kLongestWaitNs unless set).
    void setLongestSoundWait(std::int64_t ns) { m_longestSoundWaitNs = ns; }
    void pauseRecording() override;
    void resumeRecording() override;
    bool isPaused() const override;
    bool isRecording() const override;
    double recordingDuration() const override;
    platform::MediaTime fileStartTime() const override;
    void startCaptureRuning() override {}
    void stopCaptureRuning() override;

    // The level of the sound handed to the writer (the mix where there are
    // two devices); none before the first start.
    void updateAudioLevelTimer() override;

    // The screen input's minimum frame duration: 1 / trunc(rate) seconds.
    void setMaximumScreenInputFramerate(float framesPerSecond);
    platform::MediaTime minFrameDuration() const { return m_minFrameDuration; }
    // Stored in the video settings only; the file keeps the recorded size.
    void setOutputSize(float width, float height);

    // The display's EDID product name; null when it has none or is unknown.
    static QString displayNameFromDisplayID(quint32 displayId);

    // The root-window pixels recorded for `recordRect` (points local to
    // `display`) at `scale`: origin by the coordinate space of the display's
    // own pixel rectangle, size
    // trunc(w * scale) x trunc(h * scale), clipped to the display and
    // rounded down to even. Empty when nothing is left.
    static QRect capturePixelRect(const QRectF& recordRect, const platform::DisplayDescription& display, double scale);
    // The display a recorder with no display identifier records: the first
    // display meeting the record rectangle moved right by the main display's
    // x origin. 0 when there is none.
    static quint32 displayIdForRecordRect(const QRectF& recordRect, const QRectF& mainFrame,
                                          const QList<platform::DisplayDescription>& displays);

    // What is being recorded (root pixels), once started.
    QRect captureRect() const { return m_captureRect; }
    // Whether the current recording has an audio track.
    bool recordsSound() const;
    // The devices (uniqueIDs) whose sound the current recording's track
    // holds: those that opened at its start.
    QStringList openedAudioInputs() const override;
    // What became of the frame ticks of the current recording: frames the
    // screen source handed on, ticks it skipped (late, or every pooled frame
    // still held downstream), frames the writer refused (its queue full),
    // wrote (a frame at every tick of the file) and of those wrote as copies
    // of the picture before (unchanged pictures, ticks missed or refused).
    struct CaptureCounts {
        std::uint64_t delivered = 0;
        std::uint64_t skipped = 0;
        std::uint64_t dropped = 0;
        std::uint64_t written = 0;
        std::uint64_t copied = 0;
    };
    CaptureCounts captureCounts() const;

protected:
    bool canSetSessionPreset(const QString& preset) const override { return true; }

private:
    struct SoundTake;
    struct QueueLink;
    void stopSources();
    void stopAudioSources();
    void onCaptureFailure(const platform::Error& error);
    // The picture ends now, the sound once every device delivered up to now
    // or after a bounded wait.
    void beginStop();
    // Capture queue: what the mix holds goes in, then the writer finishes.
    void finishSound(const std::shared_ptr<SoundTake>& take);

    QRectF mRecordScreenFrame;
    QRectF mCaptureRegion;
    quint32 mCaptureScreenId = 0;
    double mCaptureScaleFactor = 1.0;
    bool mIsNoAudio = false;
    std::optional<QList<platform::AudioCaptureDevice>> mCaptureAudioDevices = QList<platform::AudioCaptureDevice>();
    platform::MediaTime m_minFrameDuration = platform::MediaTime::make(1, 30);
    std::atomic<bool> m_capturesCursor{true};
    QRect m_captureRect;
    QRect m_displayPixels;

    // Made at the first start and kept; the steps use the queue.
    std::unique_ptr<platform::SerialQueue> mCaptureQueue;
    std::unique_ptr<CaptureWritingSteps> m_steps;

    // Guards the sources and m_take (the level timer reads the audio ones on
    // the main thread; a capture failure stops them on the capture queue).
    mutable std::mutex m_sourcesMutex;
    std::unique_ptr<platform::ScreenCaptureSource> mScreenInput;
    std::vector<std::unique_ptr<platform::PulseAudioCaptureSource>> m_audioInputs;
    QStringList m_openedAudioInputs;
    bool m_hasAudioOutput = false; // after the first start
    // The meter's last level and when sound last came (INT64_MIN: none in
    // this recording), for the readings between blocks of sound.
    float m_heldLevel = 0.0f;
    std::int64_t m_heldLevelAtNs = INT64_MIN;
    // Cleared when the recorder is destroyed: buffers still queued are dropped.
    const std::shared_ptr<std::atomic<bool>> m_accepting = std::make_shared<std::atomic<bool>>(true);
    // The current recording's sound (under m_sourcesMutex; its fields are
    // the capture queue's, its timeline has a lock of its own) and the way a
    // stop's deadline reaches the queue, cut when the recorder goes.
    std::shared_ptr<SoundTake> m_take;
    std::shared_ptr<QueueLink> m_queueLink;
    std::int64_t m_longestSoundWaitNs;
    // The sound track's format once the devices opened (0 before), for a
    // writer made at the first frame.
    std::atomic<double> m_trackRate{0.0};
    std::atomic<int> m_trackChannels{0};
};
