#pragma once
// Where a recording's pauses and its stop fall, on the capture clock: each
// at the instant it was asked, whenever the buffers it concerns arrive. The
// sound reaches the writer later than the picture (the live mix waits for a
// source that delivers late), so each buffer is placed by its own time:
// what lies inside a pause or after the stop is left out (a run of sound
// cut there to the frame), and the rest is moved earlier by the time paused
// before it, so that the file closes each pause exactly and sound and
// picture captured at one instant lie at one instant of the file. A pause
// lasts whole frame times (it ends at the first frame time at or after the
// resume asked): the frames after it then keep their place on the grid of
// ticks as the sound keeps its place beside them, where a pause of a
// fraction of a tick moved the sound against the picture by up to half a
// frame time.
//
// Threading: pause, resume, stop and reset from any thread; place and
// reachedStop on the recorder's capture queue. A mutex guards the instants.

#include "platform/media/SampleBuffer.h"

#include <cstdint>
#include <mutex>
#include <vector>

class PauseTimeline {
public:
    // A new recording: no pauses, no stop. The frame time stays.
    void reset();
    // The recording's frame time; none (or an invalid one): pauses last as
    // long as asked.
    void setFrameDuration(const platform::MediaTime& duration);
    // Instants on the capture clock (ns). A resume without a pause, or a
    // second pause, changes nothing.
    void pause(std::int64_t atNs);
    void resume(std::int64_t atNs);
    void stop(std::int64_t atNs);

    // A buffer as it goes into the file: a frame whole or not at all (by its
    // time), a run of sound in the parts outside the pauses and before the
    // stop; each moved earlier by the time paused before it.
    std::vector<platform::SampleBuffer> place(const platform::SampleBuffer& buffer);
    // Whether the stop was asked and `ns` lies at or after it.
    bool reachedStop(std::int64_t ns) const;
    // Where the sound stops (INT64_MAX: no stop asked): where the last
    // frame before the stop ends, so that sound and picture end together.
    // Until the picture has ended that is the first tick of the frames'
    // grid at or after the stop (no frame kept can end later); once it has
    // (pictureEnded), the end of the last frame kept. The stop itself while
    // no frame or frame time is known.
    std::int64_t soundStopNs() const;
    // Every frame there will be has been placed (the screen source stopped).
    void pictureEnded();

private:
    struct Pause {
        std::int64_t fromNs;
        std::int64_t toNs; // INT64_MAX while paused
    };
    // The time paused before `ns` (ns inside no pause).
    std::int64_t pausedBefore(std::int64_t ns) const;
    // Where the next pause or stop begins after `ns` (INT64_MAX: none), and
    // whether `ns` itself is left out (inside a pause, after the stop).
    std::int64_t nextCut(std::int64_t ns, std::int64_t stopNs, bool* leftOut) const;
    std::int64_t soundStopLocked() const;

    mutable std::mutex m_mutex; // guards the fields below
    std::vector<Pause> m_pauses;
    std::int64_t m_stopNs = INT64_MAX;
    double m_frameNs = 0.0;
    // A frame's time: the frames lie on a grid of frame times from it.
    std::int64_t m_frameGridNs = INT64_MIN;
    // The time of the last frame kept; whether no more frames come.
    std::int64_t m_lastFrameNs = INT64_MIN;
    bool m_pictureEnded = false;
    // Where the sound given out last ends, in the file's time (INT64_MIN:
    // none yet).
    std::int64_t m_soundEndNs = INT64_MIN;
};
