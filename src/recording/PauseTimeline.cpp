/*
 * Cuts pauses and everything after the stop out of a stream of buffers, and moves what follows a
 * pause earlier by the length of the pauses before it. Instants come in as capture times in
 * nanoseconds, and place gives back the buffers to pass on. Video frames are kept or dropped whole
 * at once, while sound is queued until the picture has reached it and is then cut between sample
 * frames. pictureEnded lets the remaining sound go. One mutex guards the state; the private
 * helpers expect it to be held already.
 */
#include "recording/PauseTimeline.h"

#include <algorithm>
#include <cmath>
#include <memory>

using platform::AudioChunk;
using platform::MediaTime;
using platform::SampleBuffer;

namespace {

MediaTime earlier(const MediaTime& t, std::int64_t ns)
{
    return ns == 0 || !t.isValid() ? t : MediaTime::fromNanoseconds(t.nanoseconds() - ns);
}

// The buffer with its times moved `ns` earlier.
SampleBuffer movedEarlier(const SampleBuffer& buffer, std::int64_t ns)
{
    if (ns == 0)
        return buffer;
    std::vector<platform::SampleTimingInfo> timing = buffer.timingInfo();
    for (auto& entry : timing) {
        entry.presentationTimeStamp = earlier(entry.presentationTimeStamp, ns);
        entry.decodeTimeStamp = earlier(entry.decodeTimeStamp, ns);
    }
    return buffer.copyWithNewTiming(std::move(timing));
}

// Frames [from, to) of an audio buffer, stamped where they lie.
SampleBuffer framesOf(const SampleBuffer& buffer, int from, int to)
{
    const auto& chunk = buffer.audioChunk();
    if (from == 0 && to == chunk->frameCount)
        return buffer;
    // Samples are interleaved, so offsets count frames times channels: frame 100 of a stereo chunk
    // starts at sample 200.
    const std::size_t channels = std::size_t(chunk->format.channelsPerFrame);
    auto piece = std::make_shared<AudioChunk>();
    piece->format = chunk->format;
    piece->frameCount = to - from;
    piece->samples.assign(chunk->samples.begin() + std::ptrdiff_t(std::size_t(from) * channels),
                          chunk->samples.begin() + std::ptrdiff_t(std::size_t(to) * channels));
    // Frame 480 at 48000 Hz is stamped 10,000,000 ns after the buffer's start.
    const std::int64_t ptsNs = buffer.presentationTimeStamp().nanoseconds()
                               + std::int64_t(std::llround(double(from) * 1e9 / chunk->format.sampleRate));
    return SampleBuffer::audio(std::move(piece), MediaTime::fromNanoseconds(ptsNs));
}

} // namespace

void PauseTimeline::reset()
{
    // INT64_MAX stands for no stop, INT64_MIN for nothing seen yet. The frame time is not cleared
    // and carries over.
    std::lock_guard lock(m_mutex);
    m_pauses.clear();
    m_stopNs = INT64_MAX;
    m_soundEndNs = INT64_MIN;
    m_frameGridNs = INT64_MIN;
    m_lastFrameNs = INT64_MIN;
    m_pictureEnded = false;
    m_pictureReachNs = INT64_MIN;
    m_held.clear();
}

void PauseTimeline::setFrameDuration(const MediaTime& duration)
{
    std::lock_guard lock(m_mutex);
    // Kept as a double so that the fraction is not lost over many ticks: 1/60 s is 16,666,666.67
    // ns. 0 means unknown and turns off both the rounding to frames and the holding of sound.
    m_frameNs = duration.isValid() && duration.value > 0 ? double(duration.value) * 1e9 / duration.timescale : 0.0;
}

void PauseTimeline::pause(std::int64_t atNs)
{
    std::lock_guard lock(m_mutex);
    if (!m_pauses.empty() && m_pauses.back().toNs == INT64_MAX)
        return;
    // INT64_MAX marks the pause as still open; resume puts the real end there.
    m_pauses.push_back({atNs, INT64_MAX});
}

void PauseTimeline::resume(std::int64_t atNs)
{
    std::lock_guard lock(m_mutex);
    if (m_pauses.empty() || m_pauses.back().toNs != INT64_MAX)
        return;
    Pause& p = m_pauses.back();
    std::int64_t toNs = std::max(atNs, p.fromNs);
    if (m_frameNs > 0.0) {
        // The pause is lengthened to whole frame times, so later frames keep their spacing after
        // the move. At 25 fps a pause of 50 ms is 1.25 ticks, becomes 2 and lasts 80 ms. The 1e-6
        // stops a rounding error from adding a tick to an exact multiple.
        const double ticks = std::ceil(double(toNs - p.fromNs) / m_frameNs - 1e-6);
        toNs = p.fromNs + std::llround(ticks * m_frameNs);
    }
    p.toNs = toNs;
}

void PauseTimeline::stop(std::int64_t atNs)
{
    std::lock_guard lock(m_mutex);
    // The earliest stop wins; a later call cannot move it back.
    m_stopNs = std::min(m_stopNs, atNs);
}

bool PauseTimeline::reachedStop(std::int64_t ns) const
{
    std::lock_guard lock(m_mutex);
    return ns >= m_stopNs;
}

std::int64_t PauseTimeline::soundStopNs() const
{
    std::lock_guard lock(m_mutex);
    return soundStopLocked();
}

std::vector<SampleBuffer> PauseTimeline::pictureEnded()
{
    std::lock_guard lock(m_mutex);
    // Must be set before releaseHeld, which then drops its limit and cuts the sound by the last
    // kept frame.
    m_pictureEnded = true;
    std::vector<SampleBuffer> out;
    releaseHeld(out);
    return out;
}

std::int64_t PauseTimeline::soundStopLocked() const
{
    if (m_stopNs == INT64_MAX || m_frameNs <= 0.0 || m_frameGridNs == INT64_MIN)
        return m_stopNs;
    // The last kept frame now decides. With 40 ms frames, a stop at 100 ms and a last frame at 40
    // ms, the sound ends at 80 ms, before the stop.
    if (m_pictureEnded && m_lastFrameNs != INT64_MIN)
        return std::min<std::int64_t>(m_stopNs, m_lastFrameNs) + std::llround(m_frameNs);
    // The frames before the stop are kept whole, the last lasting one frame
    // time: the sound goes on to its end.
    const double ticks = std::ceil(double(m_stopNs - m_frameGridNs) / m_frameNs - 1e-6);
    // With the first frame at 0, 40 ms frames and a stop at 100 ms, 2.5 ticks round up to 3 and
    // the sound runs to 120 ms.
    return std::max<std::int64_t>(m_stopNs, m_frameGridNs + std::llround(ticks * m_frameNs));
}

std::int64_t PauseTimeline::pausedBefore(std::int64_t ns) const
{
    // Only pauses that have ended by `ns` count, an open one never. For pauses 100 to 200 and 300
    // to 350, 250 gives 100 and 350 gives 150.
    std::int64_t paused = 0;
    for (const Pause& p : m_pauses)
        if (p.toNs <= ns)
            paused += p.toNs - p.fromNs;
    return paused;
}

// Gives the next instant after `ns` where a pause or the stop changes what is kept, INT64_MAX if
// there is none. Pauses include their start but not their end: with a pause from 100 to 200 and a
// stop at 500, 50 gives 100, 150 is left out and gives 200, and 200 is kept and gives 500.
std::int64_t PauseTimeline::nextCut(std::int64_t ns, std::int64_t stopNs, bool* leftOut) const
{
    *leftOut = ns >= stopNs;
    std::int64_t next = ns < stopNs ? stopNs : INT64_MAX;
    for (const Pause& p : m_pauses) {
        if (ns >= p.fromNs && ns < p.toNs) {
            *leftOut = true;
            next = std::min(next, p.toNs);
        } else if (p.fromNs > ns) {
            next = std::min(next, p.fromNs);
        }
    }
    return next;
}

std::vector<SampleBuffer> PauseTimeline::place(const SampleBuffer& buffer)
{
    const MediaTime pts = buffer.presentationTimeStamp();
    if (!pts.isValid())
        return {buffer};
    std::lock_guard lock(m_mutex);
    const std::int64_t startNs = pts.nanoseconds();
    const auto& chunk = buffer.audioChunk();
    std::vector<SampleBuffer> out;
    if (buffer.type() != platform::MediaType::Audio || !chunk || chunk->frameCount <= 0
        || chunk->format.sampleRate <= 0) {
        // The first video frame fixes the grid for the stop, even if a pause leaves it out.
        if (buffer.type() == platform::MediaType::Video && m_frameGridNs == INT64_MIN)
            m_frameGridNs = startNs;
        const bool video = buffer.type() == platform::MediaType::Video;
        // Frames before the stop, kept or inside a pause (whose sound is
        // left out anyway), tell how far the picture reaches.
        if (video && m_frameNs > 0.0 && startNs < m_stopNs)
            m_pictureReachNs = std::max(m_pictureReachNs, startNs + std::int64_t(std::llround(m_frameNs)));
        bool leftOut = false;
        nextCut(startNs, m_stopNs, &leftOut);
        if (!leftOut) {
            if (video)
                m_lastFrameNs = std::max(m_lastFrameNs, startNs);
            out.push_back(movedEarlier(buffer, pausedBefore(startNs)));
        }
        if (video)
            releaseHeld(out);
        return out;
    }
    m_held.push_back(buffer);
    releaseHeld(out);
    return out;
}

void PauseTimeline::releaseHeld(std::vector<SampleBuffer>& out)
{
    if (m_held.empty())
        return;
    // Without a frame time or a frame yet, or once the picture has ended,
    // nothing waits: the sound before the first frame never reaches the
    // file, and the stop's cut is known.
    std::int64_t limitNs = INT64_MAX;
    if (!m_pictureEnded && m_frameNs > 0.0 && m_pictureReachNs != INT64_MIN) {
        const SampleBuffer& newest = m_held.back();
        const auto& last = newest.audioChunk();
        const std::int64_t newestEndNs =
            newest.presentationTimeStamp().nanoseconds()
            + std::int64_t(std::llround(double(last->frameCount) * 1e9 / last->format.sampleRate));
        // Sound waits for the picture, but no longer than kLongestHoldNs behind the newest sound,
        // so a picture that stands still cannot hold it back for good.
        limitNs = std::max(m_pictureReachNs, newestEndNs - kLongestHoldNs);
    }
    while (!m_held.empty()) {
        // A copy, because pop_front destroys the queued buffer while its chunk is still needed.
        const SampleBuffer buffer = m_held.front();
        const auto& chunk = buffer.audioChunk();
        const double rate = chunk->format.sampleRate;
        const std::int64_t startNs = buffer.presentationTimeStamp().nanoseconds();
        // The frames before the limit go; the first at or after it waits.
        const int ready = limitNs == INT64_MAX
                              ? chunk->frameCount
                              : int(std::clamp<double>(std::ceil(double(limitNs - startNs) * rate / 1e9 - 1e-6), 0,
                                                       chunk->frameCount));
        if (ready <= 0)
            return;
        m_held.pop_front();
        if (ready < chunk->frameCount) {
            // The rest goes back to the front, so the sound stays in order.
            m_held.push_front(framesOf(buffer, ready, chunk->frameCount));
            placeSound(framesOf(buffer, 0, ready), out);
            return;
        }
        placeSound(buffer, out);
    }
}

void PauseTimeline::placeSound(const SampleBuffer& buffer, std::vector<SampleBuffer>& out)
{
    const auto& chunk = buffer.audioChunk();
    const std::int64_t startNs = buffer.presentationTimeStamp().nanoseconds();
    // Sound: the runs between the cuts, each by the time of its first frame.
    const double rate = chunk->format.sampleRate;
    const auto frameNs = [&](int frame) { return startNs + std::int64_t(std::llround(double(frame) * 1e9 / rate)); };
    const std::int64_t stopNs = soundStopLocked();
    for (int at = 0; at < chunk->frameCount;) {
        bool leftOut = false;
        // Each turn handles one run up to the next cut. At least one frame is taken (at + 1), so
        // the loop always moves on.
        const std::int64_t cutNs = nextCut(frameNs(at), stopNs, &leftOut);
        // The first frame at or after the cut.
        const int to = cutNs == INT64_MAX
                           ? chunk->frameCount
                           : int(std::clamp<double>(std::ceil(double(cutNs - startNs) * rate / 1e9 - 1e-6), at + 1,
                                                    chunk->frameCount));
        if (!leftOut) {
            // Sound given out before the pause was asked may run past its
            // instant; the file takes sound frame after frame, so what
            // follows the pause starts where that ended.
            const std::int64_t paused = pausedBefore(frameNs(at));
            int from = at;
            if (m_soundEndNs != INT64_MIN) {
                // m_soundEndNs is in file time, so the pause is taken off before comparing. If
                // sound already reaches 1010 ms and this run would land at 1000 ms, the 10 ms
                // overlap drops 480 frames at 48000 Hz. A gap gives a negative overlap and drops
                // nothing.
                const std::int64_t overlapNs = m_soundEndNs - (frameNs(at) - paused);
                from = std::min(to, at + int(std::max<std::int64_t>(0, std::llround(double(overlapNs) * rate / 1e9))));
            }
            if (from < to) {
                out.push_back(movedEarlier(framesOf(buffer, from, to), paused));
                m_soundEndNs = frameNs(to) - paused;
            }
        }
        at = to;
    }
}
