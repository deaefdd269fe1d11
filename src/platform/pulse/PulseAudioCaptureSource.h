#pragma once
// An audio capture source over a sound-server record stream. Each source owns
// its own connection and threaded main loop, so one recording never depends
// on another connection's health.
//
// The stream reads the source's native rate and channel count as 32-bit
// floats in fragments of about 20 ms. Every read becomes one audio sample
// buffer, stamped in CLOCK_MONOTONIC nanoseconds (the clock screen frames use)
// at its first sample; consecutive buffers are contiguous, and their sample
// count is kept in step with that clock however the server's own clock runs
// (platform/media/CaptureClock.h).
//
// Recording the monitor of one of our null sinks brings up what plays into it
// from elsewhere for as long (PulseSinkFeeds.h: the aggregate device's
// microphone and virtual device).
//
// A stream that ends while recording (the sound server restarted, the
// source went away for a while) is opened again every half second until it
// is back; the time in between is delivered as silence and both ends are
// logged.
//
// Threading: start/stop/isRunning from any thread, not concurrently for one
// source (see CaptureSource). The handler runs on the given queue only.
// levelMeter() is thread-safe.

#include "platform/media/AudioLevelMeter.h"
#include "platform/media/CaptureSource.h"

#include <QString>
#include <memory>
#include <mutex>
#include <thread>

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
    // True from a successful start until stop, except while the stream is
    // being opened again after a loss.
    bool isRunning() const override;
    AudioLevelMeter& levelMeter() override { return m_levelMeter; }

    QString sourceName() const { return m_sourceName; }
    // The stream's format once started; zero before.
    AudioStreamDescription format() const;

private:
    struct Shared;
    struct Connection;
    // The keeper thread: opens the stream again after a loss, until stop.
    void keepConnected();

    const QString m_sourceName;
    AudioLevelMeter m_levelMeter;
    std::shared_ptr<Shared> m_shared; // null when not started
    AudioStreamDescription m_format;  // of the running recording
    QString m_resolvedName;           // the source's server name once started
    std::mutex m_connectionMutex;     // guards m_connection
    std::unique_ptr<Connection> m_connection;
    std::thread m_keeper;
};

} // namespace platform
