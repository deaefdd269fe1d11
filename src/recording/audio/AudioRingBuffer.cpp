/*
 * Holds a window of audio frames, addressed by absolute frame number, that one producer fills with
 * Store() while a consumer reads with Fetch() and neither takes a lock. The bounds are published
 * under a sequence counter, and the samples sit in relaxed atomic words, so both sides may touch
 * the same word at once. Fetch() takes the bounds, copies, then takes the bounds again and
 * discards the copy if its frames were retired meanwhile. The restarts count tells it that the
 * ring was emptied in between, which frame numbers alone might not show.
 */
#include "recording/audio/AudioRingBuffer.h"

#include <cstring>

namespace {

// How often the consumer retries for a consistent copy of the bounds before it
// gives the fetch up as silence (the producer's update is a few stores long).
constexpr int kSnapshotTries = 1000;

} // namespace

AudioRingBuffer::AudioRingBuffer(uint32_t bytesPerFrame, uint32_t capacityFrames)
{
    Allocate(bytesPerFrame, capacityFrames);
}

AudioRingBuffer::~AudioRingBuffer() = default;

// Replaces the sample storage itself, so neither Store() nor Fetch() may run at the same time.
int AudioRingBuffer::Allocate(uint32_t bytesPerFrame, uint32_t capacityFrames)
{
    m_data.reset();
    m_bytesPerFrame = bytesPerFrame;
    m_capacityFrames = capacityFrames;
    m_capacityBytes = bytesPerFrame * capacityFrames;
    // Rounded up to whole words: 10 frames of 3 bytes are 30 bytes and take 8 words.
    m_dataWords = (m_capacityBytes + 3) / 4;
    m_data = std::make_unique<std::atomic<uint32_t>[]>(m_dataWords);
    zeroAll();
    publish(Bounds {0, 0, 0, m_restarts.load(std::memory_order_relaxed) + 1});
    return 0;
}

int AudioRingBuffer::Clear()
{
    // The empty bounds go out before the samples are zeroed, so a fetch caught in the middle of
    // its copy sees a new restarts count and drops the result.
    publish(Bounds {0, 0, 0, m_restarts.load(std::memory_order_relaxed) + 1});
    zeroAll();
    return 0;
}

// An odd sequence means that an update is under way, and a changed one that an update came between
// the reads; both cause another try. When *consistent is false, the returned bounds may mix two
// updates and must not be used.
AudioRingBuffer::Bounds AudioRingBuffer::snapshot(bool* consistent) const
{
    Bounds bounds;
    for (int i = 0; i < kSnapshotTries; ++i) {
        const uint64_t before = m_sequence.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        bounds.startOffset = m_startOffset.load(std::memory_order_relaxed);
        bounds.startFrame = m_startFrame.load(std::memory_order_relaxed);
        bounds.endFrame = m_endFrame.load(std::memory_order_relaxed);
        bounds.restarts = m_restarts.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) == before) {
            *consistent = true;
            return bounds;
        }
    }
    *consistent = false;
    return bounds;
}

// Only the producer may call this, as the counter is raised without an atomic increment. It goes,
// say, from 6 to 7 while the fields change and to 8 when they are whole; the fence keeps the field
// stores from becoming visible ahead of the 7.
void AudioRingBuffer::publish(const Bounds& bounds)
{
    const uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_startOffset.store(bounds.startOffset, std::memory_order_relaxed);
    m_startFrame.store(bounds.startFrame, std::memory_order_relaxed);
    m_endFrame.store(bounds.endFrame, std::memory_order_relaxed);
    m_restarts.store(bounds.restarts, std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
    // Sample stores that follow are ordered after the new bounds, so a consumer
    // that sees any of them also sees the bounds that retired the old frames.
    std::atomic_thread_fence(std::memory_order_release);
}

// Maps a frame number to its byte offset in the ring; the capacity must not be zero. With 100
// frames of 4 bytes, startFrame 1000 and startOffset 40, frame 1095 is at 40 + 380 = 420, which
// wraps to 20. Frame 990 has delta -10, which becomes 90, and lands on 400, which wraps to 0.
uint32_t AudioRingBuffer::positionOf(const Bounds& bounds, int64_t frame) const
{
    // Frames before the start wrap around like those after it.
    const int64_t capacity = m_capacityFrames;
    int64_t delta = (frame - bounds.startFrame) % capacity;
    if (delta < 0)
        delta += capacity;
    const uint64_t position = uint64_t(bounds.startOffset) + uint64_t(delta) * m_bytesPerFrame;
    return uint32_t(position % m_capacityBytes);
}

// Doesn't wrap: the range must end within the ring, so callers split it at the end. Seven bytes at
// offset 6 go in as two single bytes, one word at 8 and one byte at 12.
void AudioRingBuffer::copyIn(uint32_t byteOffset, const unsigned char* source, uint32_t byteCount)
{
    uint32_t at = byteOffset;
    const uint32_t end = byteOffset + byteCount;
    // Whole words where both ends allow it, bytes (read-modify-write by the one
    // producer) at unaligned edges.
    while (at < end) {
        const uint32_t word = at / 4;
        if (at % 4 == 0 && end - at >= 4) {
            uint32_t value;
            std::memcpy(&value, source + (at - byteOffset), 4);
            m_data[word].store(value, std::memory_order_relaxed);
            at += 4;
        } else {
            // The other bytes of this word belong to neighbouring frames and must keep their
            // values.
            uint32_t value = m_data[word].load(std::memory_order_relaxed);
            unsigned char bytes[4];
            std::memcpy(bytes, &value, 4);
            bytes[at % 4] = source[at - byteOffset];
            std::memcpy(&value, bytes, 4);
            m_data[word].store(value, std::memory_order_relaxed);
            at += 1;
        }
    }
}

// Takes the same path as copyIn() in the other direction and doesn't wrap either. What it reads
// may be changing under it; Fetch() decides afterwards whether the copy counts.
void AudioRingBuffer::copyOut(unsigned char* destination, uint32_t byteOffset, uint32_t byteCount) const
{
    uint32_t at = byteOffset;
    const uint32_t end = byteOffset + byteCount;
    while (at < end) {
        const uint32_t value = m_data[at / 4].load(std::memory_order_relaxed);
        if (at % 4 == 0 && end - at >= 4) {
            std::memcpy(destination + (at - byteOffset), &value, 4);
            at += 4;
        } else {
            unsigned char bytes[4];
            std::memcpy(bytes, &value, 4);
            destination[at - byteOffset] = bytes[at % 4];
            at += 1;
        }
    }
}

// Goes through copyIn() so that a range starting or ending inside a word leaves the rest of that
// word alone.
void AudioRingBuffer::zeroRange(uint32_t fromByte, uint32_t toByte)
{
    static const unsigned char zeros[256] = {};
    while (fromByte < toByte) {
        const uint32_t piece = std::min<uint32_t>(toByte - fromByte, sizeof zeros);
        copyIn(fromByte, zeros, piece);
        fromByte += piece;
    }
}

void AudioRingBuffer::zeroAll()
{
    for (uint32_t i = 0; i < m_dataWords; ++i)
        m_data[i].store(0, std::memory_order_relaxed);
}

bool AudioRingBuffer::Store(const void* source, uint32_t frameCount, int64_t firstFrame)
{
    // More frames than the ring holds are refused as a whole, not cut down.
    if (frameCount > m_capacityFrames || m_capacityBytes == 0)
        return false;
    // Nothing to hold (and no wrapped copy of a negative length).
    if (frameCount == 0)
        return true;
    const auto* bytes = static_cast<const unsigned char*>(source);
    const int64_t f = firstFrame;
    const int64_t e = f + frameCount;
    const uint32_t byteCount = frameCount * m_bytesPerFrame;

    // The producer is the only writer of the bounds: its own reads need no copy.
    Bounds bounds {m_startOffset.load(std::memory_order_relaxed), m_startFrame.load(std::memory_order_relaxed),
                   m_endFrame.load(std::memory_order_relaxed), m_restarts.load(std::memory_order_relaxed)};

    if (f >= bounds.endFrame + int64_t(m_capacityFrames) || bounds.startFrame == 0) {
        // Nothing held overlaps the new frames: start the ring over at them.
        if (f >= bounds.endFrame + int64_t(m_capacityFrames)) {
            publish(Bounds {0, 0, 0, bounds.restarts + 1});
            zeroAll();
        } else {
            publish(Bounds {0, 0, 0, bounds.restarts + 1});
        }
        // No wrap is possible here, as the frames start at offset 0 and fit the capacity. The
        // bounds are still the empty ones published above, so a fetch that begins now finds no
        // frames until the publish below.
        copyIn(0, bytes, byteCount);
        std::atomic_thread_fence(std::memory_order_release);
        publish(Bounds {0, f, e, bounds.restarts + 1});
        return true;
    }

    Bounds after = bounds;
    if (e > bounds.endFrame) {
        if (f > bounds.endFrame) {
            // A gap since the last store: it plays as silence.
            const uint32_t from = positionOf(bounds, bounds.endFrame);
            const uint32_t to = positionOf(bounds, f);
            if (to > from) {
                zeroRange(from, to);
            } else {
                zeroRange(from, m_capacityBytes);
                zeroRange(0, to);
            }
        }
        if (e - int64_t(m_capacityFrames) > bounds.startFrame) {
            // The window slides so that it ends at e. With 100 frames of 4 bytes, frames 900 to
            // 999 held from offset 0 and 50 frames stored at 1000, e is 1050, the new start is 950
            // and the start offset moves to 200.
            const int64_t newStart = e - int64_t(m_capacityFrames);
            after.startOffset = uint32_t((uint64_t(bounds.startOffset)
                                          + uint64_t(newStart - bounds.startFrame) * m_bytesPerFrame)
                                         % m_capacityBytes);
            after.startFrame = newStart;
            // Retire the frames about to be overwritten before writing over them.
            publish(Bounds {after.startOffset, after.startFrame, bounds.endFrame, bounds.restarts});
        }
        after.endFrame = e;
    }

    const uint32_t from = positionOf(after, f);
    const uint32_t to = positionOf(after, e);
    // An end position at or before the start means that the range reaches the end of the ring. A
    // store of the full capacity has both equal and takes the split as well; the second piece may
    // be empty.
    if (to > from) {
        copyIn(from, bytes, byteCount);
    } else {
        const uint32_t first = m_capacityBytes - from;
        copyIn(from, bytes, first);
        copyIn(0, bytes + first, byteCount - first);
    }
    // The new end goes out after the samples, so a consumer that sees it can also see the frames
    // it covers.
    if (after.endFrame != bounds.endFrame)
        publish(after);
    return true;
}

// Only *copied tells success, as the result alone is ambiguous. With frames 900 to 999 held, 50
// frames from 880 give -20 (too old), 50 from 970 give 20 (that far past the end), and 50 from 930
// also give 20, now the frames left after a good copy. The refusals ahead of the copy leave
// destination untouched.
double AudioRingBuffer::Fetch(void* destination, uint32_t frameCount, int64_t firstFrame, bool* copied)
{
    if (copied)
        *copied = false;
    const int64_t f = firstFrame;
    const int64_t e = f + frameCount;
    bool consistent = false;
    const Bounds before = snapshot(&consistent);
    if (!consistent)
        return -double(frameCount);
    if (f < before.startFrame)
        return double(f - before.startFrame);
    if (e > before.endFrame)
        return double(e - before.endFrame);
    if (frameCount == 0) {
        if (copied)
            *copied = true;
        return double(before.endFrame - e);
    }

    auto* bytes = static_cast<unsigned char*>(destination);
    const uint32_t byteCount = frameCount * m_bytesPerFrame;
    const uint32_t from = positionOf(before, f);
    const uint32_t to = positionOf(before, e);
    if (to > from) {
        copyOut(bytes, from, byteCount);
    } else {
        const uint32_t first = m_capacityBytes - from;
        copyOut(bytes, from, first);
        copyOut(bytes + first, 0, byteCount - first);
    }

    // Frames the producer retired while we copied may hold newer samples now.
    std::atomic_thread_fence(std::memory_order_acquire);
    const Bounds after = snapshot(&consistent);
    // Frames are retired from the oldest on, so checking the first requested frame covers the
    // whole range. A changed restarts count voids the copy even if the same frame numbers are held
    // again.
    if (!consistent || after.restarts != before.restarts || f < after.startFrame) {
        // The copy may mix old and newer samples, so all of it is replaced with silence.
        std::memset(bytes, 0, byteCount);
        return consistent && after.restarts == before.restarts ? double(f - after.startFrame) : -double(frameCount);
    }
    if (copied)
        *copied = true;
    return double(before.endFrame - e);
}
