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
// Sound is given out only as far as the picture is known to reach (the end
// of the last frame placed before the stop): a source may date its sound
// ahead of the present (a monitor, by when it plays on its sink), and a
// frame due before the stop may never come (a busy machine woke the grab
// late, or the stop came first). Sound given out past the picture's end
// cannot be taken back, and ran on past it in the file; the rest waits until
// a frame reaches it or the picture has ended, when the stop's cut applies.
//
// Threading: pause, resume, stop and reset from any thread; place,
// pictureEnded and reachedStop on the recorder's capture queue. A mutex
// guards the instants.

#include "platform/media/SampleBuffer.h"

#include <cstdint>
#include <deque>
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

    // How long sound past the picture's reach waits at most (a picture that
    // stalled): later sound is given out all the same.
    static constexpr std::int64_t kLongestHoldNs = 2'000'000'000;

    // What goes into the file now, in order: a frame whole or not at all (by
    // its time), runs of sound in the parts outside the pauses and before
    // the stop, up to the picture's reach (a frame may let out sound that
    // waited); each moved earlier by the time paused before it.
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
    // Every frame there will be has been placed (the screen source stopped):
    // the sound that waited, cut where the picture ends.
    std::vector<platform::SampleBuffer> pictureEnded();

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
    // The sound that waited, as far as it may go now, into `out`.
    void releaseHeld(std::vector<platform::SampleBuffer>& out);
    // A run of sound cut by the pauses and the stop, into `out`.
    void placeSound(const platform::SampleBuffer& buffer, std::vector<platform::SampleBuffer>& out);

    mutable std::mutex m_mutex; // guards the fields below
    std::vector<Pause> m_pauses;
    std::int64_t m_stopNs = INT64_MAX;
    double m_frameNs = 0.0;
    // A frame's time: the frames lie on a grid of frame times from it.
    std::int64_t m_frameGridNs = INT64_MIN;
    // The time of the last frame kept; whether no more frames come.
    std::int64_t m_lastFrameNs = INT64_MIN;
    bool m_pictureEnded = false;
    // Where the frames placed before the stop end (INT64_MIN: none yet),
    // and the sound past it, waiting, in order.
    std::int64_t m_pictureReachNs = INT64_MIN;
    std::deque<platform::SampleBuffer> m_held;
    // Where the sound given out last ends, in the file's time (INT64_MIN:
    // none yet).
    std::int64_t m_soundEndNs = INT64_MIN;
};
