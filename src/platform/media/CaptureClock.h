#pragma once
// Keeps a sound source's samples on the monotonic clock. A sound server
// counts samples by its own clock, and a device's clock runs at its own rate;
// told only by the sample count, audio times drift from the picture's (a few
// hundred parts per million is common, 20 ms a minute; a cheap microphone
// runs a per cent or two fast, a second a minute). The clock takes each run
// of samples the server delivers with the instant its first sample was
// captured (measured on CLOCK_MONOTONIC, as noisy as the server's timing
// reports), and gives back the samples to deliver: contiguous, stamped by
// their count from one anchor, at the nominal rate, and kept in step with
// the measured instants
//   - by resampling (libswresample) to the rate the source really has: the
//     slope of the measured instants against the sample count over the last
//     minute (kRateSeconds; once 2 s are measured; a step the clock took
//     at once is no part of it), corrected by at most
//     kMaxCorrection for what deviation is left, against a robust estimate
//     (the median) of the measured instants over the last second, so that
//     one late report moves nothing;
//   - at once, with silence or by dropping frames, where the two part by
//     more than kJumpNs for half the window or longer (samples lost, a
//     source that stalled), and after a gap with no source at all (restart).
//
// Threading: one thread at a time (the source's loop thread).

#include "platform/media/FfmpegTools.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace platform {

class CaptureClock {
public:
    // The largest share of frames added or left out, on top of the measured
    // rate, to take out a deviation.
    static constexpr double kMaxCorrection = 0.002;
    // The measured rate is believed within this much of the nominal one.
    static constexpr double kMaxRateDeviation = 0.05;
    // The source's rate is measured over this long (the last minute), and
    // used once kFirstRateSeconds are measured.
    static constexpr double kRateSeconds = 60.0;
    static constexpr double kFirstRateSeconds = 2.0;
    // How fast a small deviation is taken out: its size over this time. A
    // steady drift then leaves an offset of the drift times this (1 ms for
    // 333 parts per million), and a report that is off for a while moves
    // the sound only part of the way.
    static constexpr double kSettleSeconds = 3.0;
    // A deviation beyond this, lasting, is corrected at once: a steady drift
    // never gets this far (it is taken out as it grows), so this is a step:
    // samples the server lost or a source that stalled for a moment.
    static constexpr std::int64_t kJumpNs = 10'000'000;
    // The measured instants the estimate looks at.
    static constexpr double kWindowSeconds = 1.0;

    struct Run {
        std::int64_t ptsNs = 0;     // the first delivered frame's time
        std::int64_t frames = 0;    // frames in samples
        std::vector<float> samples; // interleaved
        // A step taken at once before this run: frames of silence put in
        // (positive) or of the source left out (negative).
        std::int64_t stepFrames = 0;
    };

    CaptureClock(double sampleRate, int channels);
    ~CaptureClock();
    CaptureClock(const CaptureClock&) = delete;
    CaptureClock& operator=(const CaptureClock&) = delete;

    // One run of `frames` frames from the source (null samples: a hole the
    // server reported, delivered as silence) whose first frame was captured
    // at `measuredNs`.
    Run take(const float* samples, std::int64_t frames, std::int64_t measuredNs);

    // The source starts over (a new stream after the sound server came
    // back): its first run is measured afresh, and the time it was away is
    // silence, up to `maxGapNs`; a longer gap leaves a jump in the times.
    void restart(std::int64_t maxGapNs);

    bool isAnchored() const { return m_anchored; }
    // Where the next delivered frame belongs; 0 before the first run.
    std::int64_t nextPtsNs() const;
    // Frames added (positive) or left out (negative) so far to stay in step.
    std::int64_t correctedFrames() const { return m_correctedFrames; }
    // The source's rate against the monotonic clock, as measured: 1.015 for
    // one 1.5 % fast; 1 until measured.
    double measuredRateRatio() const { return 1.0 / (1.0 + m_slope); }
    // The deviation of the delivered times from the measured ones, as last
    // estimated (positive: the delivered times are behind).
    std::int64_t deviationNs() const { return m_lastDeviationNs; }

private:
    std::int64_t framesToNs(std::int64_t frames) const;
    std::int64_t nsToFrames(std::int64_t ns) const;
    // The estimate of when the current input frame was captured.
    std::int64_t estimatedInputNs() const;
    void appendSilence(Run& run, std::int64_t frames) const;
    // The slope of the measured instants against the nominal time of the
    // samples, from the history (a fast source gives a negative one); each
    // segment may lie higher or lower, the slope is theirs in common.
    void measureRate();
    // `frames` input frames (null: silence) resampled into the run, with
    // `change` frames more (or fewer) than came in.
    void resampleInto(Run& run, const float* samples, std::int64_t frames, std::int64_t change);

    const double m_rate;
    const int m_channels;

    bool m_anchored = false;
    std::int64_t m_anchorNs = 0;
    std::int64_t m_framesOut = 0; // delivered since the anchor

    // Input of the current stream: frames taken since it began, and
    // (measured instant - input time) of the recent runs.
    std::int64_t m_framesIn = 0;
    struct Sample {
        std::int64_t inputFrame;
        std::int64_t offsetNs;
    };
    std::deque<Sample> m_window;
    bool m_restarted = false;
    std::int64_t m_maxGapNs = 0;

    // Ten times a second of input: the median offset then, for the rate. A
    // step (samples lost, a new stream) begins a new segment.
    struct RatePoint {
        double seconds; // nominal time of the input frame
        double offsetNs;
        int segment;
    };
    std::deque<RatePoint> m_history;
    std::int64_t m_nextRatePointFrame = 0;
    int m_segment = 0;
    double m_slope = 0.0;

    double m_pending = 0.0; // fractional frames still to add (>0) or leave out (<0)
    std::int64_t m_correctedFrames = 0;
    std::int64_t m_lastDeviationNs = 0;
    ffmpeg::Resampler m_resampler; // null when it could not be made: frames are doubled or left out
    std::vector<float> m_zeros;
};

} // namespace platform
