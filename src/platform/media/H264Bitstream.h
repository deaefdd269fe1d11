#pragma once
// Reading and editing an H.264 stream at the level of its bits: NAL units
// in Annex B data, their emulation prevention bytes, exp-Golomb codes, and
// the sequence parameter set's fields that the recorder's stream edits
// need (H264PictureCopies, the stream's timing).
//
// Threading: no shared state.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::H264Bitstream {

constexpr int kSliceNal = 1;
constexpr int kIdrNal = 5;
constexpr int kSequenceNal = 7;
constexpr int kPictureNal = 8;

// A NAL unit in Annex B data: where it begins (after its start code) and
// ends, and how long its start code was.
struct NalUnit {
    std::size_t begin = 0;
    std::size_t end = 0;
    int startCode = 4;
};
std::vector<NalUnit> splitAnnexB(const std::uint8_t* data, std::size_t size);

// A unit's bytes without their emulation prevention bytes (its RBSP, the
// header byte first).
void unescape(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
// Appends a unit, its start code first, emulation prevention bytes put in.
void appendEscaped(const std::vector<std::uint8_t>& rbsp, int startCode, std::vector<std::uint8_t>& out);

class BitReader {
public:
    BitReader(const std::vector<std::uint8_t>& bytes, std::size_t firstByte);
    bool failed() const { return m_failed; }
    std::size_t position() const { return m_position; }
    std::uint32_t bits(int count);
    std::uint32_t ue();
    std::int32_t se();

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_position;
    bool m_failed = false;
};

class BitWriter {
public:
    explicit BitWriter(std::uint8_t header);
    void bits(std::uint32_t value, int count);
    void ue(std::uint32_t value);
    void se(std::int32_t value);
    // rbsp_trailing_bits (a one, then zeros to the byte's end); the RBSP.
    std::vector<std::uint8_t> finish();

private:
    std::vector<std::uint8_t> m_bytes;
    int m_used = 8; // bits used of the last byte; the header byte is whole
};

// Overwrites `count` bits at bit `position` of `bytes`.
void overwriteBits(std::vector<std::uint8_t>& bytes, std::size_t position, int count, std::uint32_t value);

// What a sequence parameter set (its RBSP) says.
struct Sequence {
    bool ok = false; // read to the end of what is below
    int id = 0;
    bool separateColourPlanes = false;
    bool scalingLists = false;
    int log2MaxFrameNum = 0;
    int pictureOrderType = 0;
    int maxReferenceFrames = 0;
    bool frameNumberGaps = false;
    int widthInMacroblocks = 0;
    int heightInMapUnits = 0;
    bool framesOnly = false;
    // The bit where num_units_in_tick begins (then time_scale, then
    // fixed_frame_rate_flag); 0 without timing information.
    std::size_t timingAt = 0;
};
Sequence readSequence(const std::vector<std::uint8_t>& rbsp);

// Makes the timing information of the sequence parameter set in `annexB`
// say a fixed `num`/`den` frames a second (a frame two ticks of
// den / (2 num) s). False where the set has no timing information to
// change.
bool setFixedFrameRate(std::vector<std::uint8_t>& annexB, std::uint32_t num, std::uint32_t den);

} // namespace platform::H264Bitstream
