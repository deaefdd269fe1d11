#pragma once
// Where a recording's pauses and its stop fall in its sound: at the instants
// they were asked, on the capture clock. The sound reaches the writer later
// than the picture (the live mix waits for a source that delivers late), so
// what it holds up to a pause is still written after the pause was asked,
// what it holds from the pause to the resume is left out however late it
// comes, and nothing after the stop goes in. Sound buffers are cut at those
// instants to the frame. The writing steps are paused and resumed where the
// sound reaches the instants, so the gap they close is exactly the pause's;
// meanwhile the picture after an instant the sound has not reached waits
// (it is not written).
//
// Threading: mark and reset from any thread; the rest on the recorder's
// capture queue. A mutex guards the marks.

#include "platform/media/SampleBuffer.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class SoundTimeline {
public:
    enum class Mark { Pause, Resume, Stop };

    // What the sound passing through gives: a run to write, or a mark it
    // reached (in order).
    struct Step {
        bool isMark = false;
        Mark mark = Mark::Pause;
        platform::SampleBuffer sound;
    };

    // A new recording: no marks.
    void reset();
    // Pause, resume or stop at `atNs` (the capture clock).
    void mark(Mark mark, std::int64_t atNs);

    // A buffer of the recording's sound: the runs of it to write and the
    // marks it passes, cut at each mark. Nothing inside a pause or after the
    // stop is written.
    std::vector<Step> passSound(const platform::SampleBuffer& buffer);
    // Whether a frame captured at `ptsNs` goes to the writer: it lies before
    // the first mark the sound has not reached (and not inside a pause the
    // sound has reached, which the writing steps take care of).
    bool takesFrame(std::int64_t ptsNs) const;
    // Marks other than the stop that the sound has not reached although a
    // frame at `ptsNs` came `waitNs` after them (no sound arrives): taken as
    // reached now, so that the picture goes on.
    std::vector<Mark> overdue(std::int64_t ptsNs, std::int64_t waitNs);
    // Whether the sound has reached the stop.
    bool stopReached() const;

private:
    struct Event {
        Mark mark;
        std::int64_t atNs;
    };

    mutable std::mutex m_mutex; // guards the fields below
    std::deque<Event> m_pending; // asked, not reached by the sound yet
    bool m_inPause = false;      // the sound reached a pause and not its resume
    bool m_stopped = false;      // the sound reached the stop
};
