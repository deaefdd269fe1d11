/*
 * Cuts a recording's sound at the instants of its pauses, resumes and stop. mark() queues the
 * instants, and passSound() takes them off as the sound reaches them, returning runs to write and
 * marks in the order the writer must handle them. takesFrame() holds the picture back at the first
 * mark still queued, and overdue() releases that hold when sound fails to arrive. All of them
 * share the queue and two state flags under one mutex.
 */
#include "recording/SoundTimeline.h"

#include <algorithm>
#include <cmath>
#include <memory>

using platform::AudioChunk;
using platform::MediaTime;
using platform::SampleBuffer;

namespace {

// Frames [from, to) of an audio buffer, stamped where they lie.
SampleBuffer framesOf(const SampleBuffer& buffer, int from, int to)
{
    const auto& chunk = buffer.audioChunk();
    if (from == 0 && to == chunk->frameCount)
        return buffer;
    // Samples are interleaved, so frame indexes are scaled by the channel count: frames 480 to 960
    // of stereo sound are samples 960 to 1920.
    const std::size_t channels = std::size_t(chunk->format.channelsPerFrame);
    auto piece = std::make_shared<AudioChunk>();
    piece->format = chunk->format;
    piece->frameCount = to - from;
    piece->samples.assign(chunk->samples.begin() + std::ptrdiff_t(std::size_t(from) * channels),
                          chunk->samples.begin() + std::ptrdiff_t(std::size_t(to) * channels));
    // The piece is stamped by its offset: starting at frame 480 at 48000 Hz moves it 10 ms later.
    const std::int64_t ptsNs = buffer.presentationTimeStamp().nanoseconds()
                               + std::int64_t(std::llround(double(from) * 1e9 / chunk->format.sampleRate));
    return SampleBuffer::audio(std::move(piece), MediaTime::fromNanoseconds(ptsNs));
}

} // namespace

void SoundTimeline::reset()
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
    m_inPause = false;
    m_stopped = false;
}

void SoundTimeline::mark(Mark mark, std::int64_t atNs)
{
    std::lock_guard lock(m_mutex);
    // The queue is not sorted and readers look at its front first, so marks must be added in time
    // order.
    m_pending.push_back({mark, atNs});
}

std::vector<SoundTimeline::Step> SoundTimeline::passSound(const SampleBuffer& buffer)
{
    const auto& chunk = buffer.audioChunk();
    if (!chunk || chunk->frameCount <= 0 || chunk->format.sampleRate <= 0 || !buffer.presentationTimeStamp().isValid())
        return {};
    const std::int64_t startNs = buffer.presentationTimeStamp().nanoseconds();
    const double rate = chunk->format.sampleRate;
    // The first frame at or after an instant.
    const auto frameAt = [&](std::int64_t ns) {
        // At 48000 Hz a mark 5.01 ms after the start falls at 240.48 and gives frame 241. The
        // small subtraction keeps rounding noise from pushing an exact hit up to the next frame. A
        // mark before the buffer gives frame 0.
        return int(std::clamp<double>(std::ceil(double(ns - startNs) * rate / 1e9 - 1e-6), 0.0, chunk->frameCount));
    };

    std::vector<Step> steps;
    std::lock_guard lock(m_mutex);
    int at = 0;
    const auto write = [&](int to) {
        if (to > at && !m_inPause && !m_stopped)
            steps.push_back({false, Mark::Pause, framesOf(buffer, at, to)});
        // The position advances even when nothing is written, which is how frames inside a pause
        // are dropped.
        at = std::max(at, to);
    };
    while (!m_pending.empty() && !m_stopped) {
        const Event next = m_pending.front();
        const int cut = frameAt(next.atNs);
        if (cut >= chunk->frameCount && next.atNs > startNs)
            break; // beyond this buffer
        // The run before the mark is written while the old state still holds. With a pause at
        // frame 100 and a resume at 300 of 480, the steps are frames 0 to 100, Pause, Resume,
        // frames 300 to 480.
        write(cut);
        m_pending.pop_front();
        if (next.mark == Mark::Pause)
            m_inPause = true;
        else if (next.mark == Mark::Resume)
            m_inPause = false;
        else
            m_stopped = true;
        steps.push_back({true, next.mark, {}});
    }
    write(chunk->frameCount);
    return steps;
}

bool SoundTimeline::takesFrame(std::int64_t ptsNs) const
{
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    // A frame exactly at the mark is held back, just as passSound() puts the sound frame at that
    // instant after the cut.
    return m_pending.empty() || ptsNs < m_pending.front().atNs;
}

std::vector<SoundTimeline::Mark> SoundTimeline::overdue(std::int64_t ptsNs, std::int64_t waitNs)
{
    std::vector<Mark> reached;
    std::lock_guard lock(m_mutex);
    // The wait must be exceeded: with a wait of 500, a pause at 1000 is taken by a frame at 1501
    // but not at 1500. A stop is left for the sound to reach and also blocks the marks queued
    // behind it.
    while (!m_pending.empty() && m_pending.front().mark != Mark::Stop && ptsNs - m_pending.front().atNs > waitNs) {
        const Mark mark = m_pending.front().mark;
        // Stops are excluded by the loop condition, so a mark that is not a pause is a resume.
        m_inPause = mark == Mark::Pause;
        m_pending.pop_front();
        reached.push_back(mark);
    }
    return reached;
}

bool SoundTimeline::stopReached() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}
