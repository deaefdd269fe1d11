#pragma once
// A ring of audio frames addressed by sample time (a 64-bit frame number), the
// hand-over between the play-through engine's record side and its playback side.
//
// Threading: one producer (Store) and one consumer (Fetch) may run at the same
// time on two threads. The producer alone moves the bounds; it publishes them
// through a sequence word (release), and the consumer takes a consistent copy
// (acquire) before and after it copies, so that frames overwritten during its
// copy are reported as too early and come out silent. The samples themselves
// are moved with relaxed atomic word accesses, so a copy racing a store is a
// stale or fresh value, never undefined behaviour. Allocate and Clear run only
// while neither side runs. No call allocates except Allocate.

#include <atomic>
#include <cstdint>
#include <memory>

class AudioRingBuffer {
public:
    AudioRingBuffer(uint32_t bytesPerFrame, uint32_t capacityFrames);
    ~AudioRingBuffer();
    AudioRingBuffer(const AudioRingBuffer&) = delete;
    AudioRingBuffer& operator=(const AudioRingBuffer&) = delete;

    // Frees an earlier block, zeroes a new one and empties the ring. Answers 0.
    int Allocate(uint32_t bytesPerFrame, uint32_t capacityFrames);
    // Zeroes the block and empties the ring. Answers 0.
    int Clear();

    // Stores frameCount frames starting at frame number firstFrame. False (and
    // nothing stored) when they are more than the ring holds.
    bool Store(const void* source, uint32_t frameCount, int64_t firstFrame);
    // Copies frameCount frames starting at firstFrame. Answers a negative count
    // when the first frame is older than anything held, a positive count when
    // the last frame is not stored yet (both copy nothing), else the number of
    // frames held beyond those fetched (0 or more). A positive answer is
    // ambiguous; `copied` (optional) tells whether the frames were copied.
    double Fetch(void* destination, uint32_t frameCount, int64_t firstFrame, bool* copied = nullptr);

    uint32_t bytesPerFrame() const { return m_bytesPerFrame; }
    uint32_t capacityFrames() const { return m_capacityFrames; }
    uint32_t capacityBytes() const { return m_capacityBytes; }
    // The bounds as last published: the oldest frame held (0 = empty) and one
    // past the newest.
    int64_t startFrame() const { return m_startFrame.load(std::memory_order_acquire); }
    int64_t endFrame() const { return m_endFrame.load(std::memory_order_acquire); }

private:
    struct Bounds {
        uint32_t startOffset = 0;
        int64_t startFrame = 0;
        int64_t endFrame = 0;
        uint64_t restarts = 0;
    };

    Bounds snapshot(bool* consistent) const;
    void publish(const Bounds& bounds);
    uint32_t positionOf(const Bounds& bounds, int64_t frame) const;
    void copyIn(uint32_t byteOffset, const unsigned char* source, uint32_t byteCount);
    void copyOut(unsigned char* destination, uint32_t byteOffset, uint32_t byteCount) const;
    void zeroRange(uint32_t fromByte, uint32_t toByte);
    void zeroAll();

    uint32_t m_bytesPerFrame = 0;
    uint32_t m_capacityFrames = 0;
    uint32_t m_capacityBytes = 0;
    // The ring in 32-bit words (rounded up); written by the producer only.
    std::unique_ptr<std::atomic<uint32_t>[]> m_data;
    uint32_t m_dataWords = 0;

    // Bounds, written by the producer only, read by both. m_sequence is odd
    // while the producer changes them.
    std::atomic<uint64_t> m_sequence {0};
    std::atomic<uint32_t> m_startOffset {0};
    std::atomic<int64_t> m_startFrame {0};
    std::atomic<int64_t> m_endFrame {0};
    std::atomic<uint64_t> m_restarts {0};
};
