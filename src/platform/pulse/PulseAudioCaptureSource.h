#pragma once
// An audio capture source over a sound-server record stream. Each source owns
// its own connection and threaded main loop, so one recording never depends
// on another connection's health.
//
// The stream reads the source's native rate and channel count as 32-bit
// floats in fragments of about 20 ms. Every read becomes one audio sample
// buffer, stamped in CLOCK_MONOTONIC nanoseconds (the clock screen frames use)
// at its first sample; consecutive buffers are contiguous.
//
// Threading: start/stop/isRunning from any thread, not concurrently for one
// source (see CaptureSource). The handler runs on the given queue only.
// levelMeter() is thread-safe.

#include "platform/media/AudioLevelMeter.h"
#include "platform/media/CaptureSource.h"

#include <QString>
#include <memory>

namespace platform {

class PulseAudioCaptureSource final : public AudioCaptureSource {
public:
    // `sourceName` is the sound server's source name (an AudioCaptureDevice's
    // uniqueID); empty or null records the server's default source.
    explicit PulseAudioCaptureSource(QString sourceName = QString());
    ~PulseAudioCaptureSource() override; // stops
    PulseAudioCaptureSource(const PulseAudioCaptureSource&) = delete;
    PulseAudioCaptureSource& operator=(const PulseAudioCaptureSource&) = delete;

    // Connects, asks the server for the source's format and opens the record
    // stream; every wait is bounded (about 5 s). False with the error filled
    // in when there is no server, the source does not exist or the stream
    // fails. Starting a running source fails too.
    bool start(SerialQueue& queue, SampleBufferHandler handler, Error* error = nullptr) override;
    // Disconnects and joins the loop thread; after it returns no new buffer is
    // queued. Safe to call when not running.
    void stop() override;
    // True from a successful start until stop, or until the server went away.
    bool isRunning() const override;
    AudioLevelMeter& levelMeter() override { return m_levelMeter; }

    QString sourceName() const { return m_sourceName; }
    // The stream's format once started; zero before.
    AudioStreamDescription format() const;

private:
    struct Stream;

    const QString m_sourceName;
    AudioLevelMeter m_levelMeter;
    std::unique_ptr<Stream> m_stream; // null when not started
};

} // namespace platform
