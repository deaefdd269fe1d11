/*
 * Splits Annex B data into NAL units, reads and writes their bit fields, and rewrites the timing
 * in a sequence parameter set without changing anything else in it. An edit takes a unit through
 * splitAnnexB, unescape, readSequence, overwriteBits and appendEscaped in that order, because bit
 * positions hold only in the unescaped bytes. BitReader keeps its first failure, so a parser can
 * read many fields and check once at the end.
 */
#include "platform/media/H264Bitstream.h"

namespace platform::H264Bitstream {

// A unit's end is known only when the next start code turns up, so each one found closes the unit
// before it. Bytes ahead of the first start code belong to no unit.
std::vector<NalUnit> splitAnnexB(const std::uint8_t* data, std::size_t size)
{
    std::vector<NalUnit> units;
    std::size_t i = 0;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (!units.empty()) {
                // A four-byte start code's first zero is not the unit's.
                std::size_t end = i;
                // Takes off every zero before the start code, stopping at the unit's begin so that
                // an empty unit cannot end before it starts.
                while (end > units.back().begin && data[end - 1] == 0)
                    --end;
                units.back().end = end;
            }
            NalUnit unit;
            unit.startCode = i > 0 && data[i - 1] == 0 ? 4 : 3;
            unit.begin = i + 3;
            units.push_back(unit);
            i += 3;
        } else {
            ++i;
        }
    }
    if (!units.empty())
        units.back().end = size;
    return units;
}

void unescape(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(size);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (zeros >= 2 && byte == 3) {
            // The count restarts after a dropped byte, so 00 00 03 00 00 03 gives four zeros.
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
}

void appendEscaped(const std::vector<std::uint8_t>& rbsp, int startCode, std::vector<std::uint8_t>& out)
{
    static const std::uint8_t code[] = {0, 0, 0, 1};
    out.insert(out.end(), code + (4 - startCode), code + 4);
    int zeros = 0;
    for (const std::uint8_t byte : rbsp) {
        // Four zeros become 00 00 03 00 00 and then the closing 03: the inserted byte breaks the
        // run, and counting starts again with the byte after it.
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    if (zeros > 0)
        out.push_back(3); // a unit never ends in a zero byte
}

// Holds a reference, so the bytes must outlive the reader.
BitReader::BitReader(const std::vector<std::uint8_t>& bytes, std::size_t firstByte)
    : m_bytes(bytes)
    , m_position(firstByte * 8)
{
}

std::uint32_t BitReader::bits(int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (m_position >= m_bytes.size() * 8) {
            m_failed = true;
            return 0;
        }
        value = (value << 1) | ((m_bytes[m_position / 8] >> (7 - m_position % 8)) & 1u);
        ++m_position;
    }
    return value;
}

// Counts n leading zeros, then adds the next n bits to 2^n - 1: 00101 has two zeros, then 01,
// giving 3 + 1 = 4. More than 31 zeros would not fit the shift and count as failure. After a
// failure the value means nothing; check failed().
std::uint32_t BitReader::ue()
{
    int zeros = 0;
    while (bits(1) == 0 && !m_failed)
        if (++zeros > 31) {
            m_failed = true;
            return 0;
        }
    return zeros == 0 ? 0 : ((1u << zeros) - 1) + bits(zeros);
}

// Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
std::int32_t BitReader::se()
{
    const std::uint32_t code = ue();
    return code % 2 ? std::int32_t((code + 1) / 2) : -std::int32_t(code / 2);
}

BitWriter::BitWriter(std::uint8_t header)
{
    m_bytes.push_back(header);
}

void BitWriter::bits(std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        // A byte is opened only when a bit needs it, already zeroed, so finish() has no padding to
        // write.
        if (m_used == 8) {
            m_bytes.push_back(0);
            m_used = 0;
        }
        m_bytes.back() |= std::uint8_t(((value >> i) & 1u) << (7 - m_used));
        ++m_used;
    }
}

// The reverse of BitReader::ue: 4 is coded as 5 (101), which is two bits longer than its leading
// one, so 00 goes before it.
void BitWriter::ue(std::uint32_t value)
{
    const std::uint64_t coded = std::uint64_t(value) + 1;
    int length = 0;
    while ((coded >> length) > 1)
        ++length;
    bits(0, length);
    bits(std::uint32_t(coded), length + 1);
}

void BitWriter::se(std::int32_t value)
{
    ue(value <= 0 ? std::uint32_t(-2 * std::int64_t(value)) : std::uint32_t(2 * value - 1));
}

std::vector<std::uint8_t> BitWriter::finish()
{
    bits(1, 1);
    return m_bytes;
}

// Clears bits as well as setting them, most significant first. The whole range must lie within
// `bytes`.
void overwriteBits(std::vector<std::uint8_t>& bytes, std::size_t position, int count, std::uint32_t value)
{
    for (int i = 0; i < count; ++i, ++position) {
        const std::uint8_t mask = std::uint8_t(1u << (7 - position % 8));
        if ((value >> (count - 1 - i)) & 1u)
            bytes[position / 8] |= mask;
        else
            bytes[position / 8] &= std::uint8_t(~mask);
    }
}

namespace {

// The profiles whose parameter set carries chroma format, bit depths and scaling lists; a wrong
// answer here would shift every field read after them.
bool highProfile(std::uint32_t profile)
{
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

} // namespace

// Fields nobody wants are still read, since each one's length decides where the next begins. `ok`
// stays false for another unit type or where scaling lists stop the reading.
Sequence readSequence(const std::vector<std::uint8_t>& rbsp)
{
    Sequence s;
    if (rbsp.empty() || (rbsp[0] & 31) != kSequenceNal)
        return s;
    BitReader r(rbsp, 1);
    const std::uint32_t profile = r.bits(8);
    r.bits(16); // constraint flags, level
    s.id = int(r.ue());
    if (highProfile(profile)) {
        if (r.ue() == 3)
            s.separateColourPlanes = r.bits(1) != 0;
        r.ue(); // bit depths
        r.ue();
        r.bits(1);
        s.scalingLists = r.bits(1) != 0;
        if (s.scalingLists)
            return s; // not read further
    }
    s.log2MaxFrameNum = int(r.ue()) + 4;
    s.pictureOrderType = int(r.ue());
    if (s.pictureOrderType == 0) {
        r.ue();
    } else if (s.pictureOrderType == 1) {
        r.bits(1);
        r.se();
        r.se();
        const std::uint32_t cycle = r.ue();
        // The count comes from the stream, so it is bounded here too.
        for (std::uint32_t i = 0; i < cycle && !r.failed() && i < 256; ++i)
            r.se();
    }
    s.maxReferenceFrames = int(r.ue());
    s.frameNumberGaps = r.bits(1) != 0;
    s.widthInMacroblocks = int(r.ue()) + 1;
    s.heightInMapUnits = int(r.ue()) + 1;
    s.framesOnly = r.bits(1) != 0;
    if (!s.framesOnly)
        r.bits(1); // adaptive frame and field
    r.bits(1);     // direct 8x8 inference
    if (r.bits(1)) // cropping
        for (int i = 0; i < 4; ++i)
            r.ue();
    if (r.bits(1)) { // VUI
        if (r.bits(1) && r.bits(8) == 255) // aspect ratio
            r.bits(32);
        if (r.bits(1)) // overscan
            r.bits(1);
        if (r.bits(1)) { // video signal type
            r.bits(4);
            if (r.bits(1))
                r.bits(24);
        }
        if (r.bits(1)) { // chroma location
            r.ue();
            r.ue();
        }
        if (r.bits(1)) { // timing
            // Noted before the 65 timing bits are read, so `ok` also means that they are all there
            // to overwrite.
            s.timingAt = r.position();
            r.bits(32);
            r.bits(32);
            r.bits(1);
        }
    }
    s.ok = !r.failed();
    return s;
}

// The result is built in `out` and swapped in at the end, so `annexB` is untouched when this
// returns false.
bool setFixedFrameRate(std::vector<std::uint8_t>& annexB, std::uint32_t num, std::uint32_t den)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> rbsp;
    bool changed = false;
    for (const NalUnit& unit : splitAnnexB(annexB.data(), annexB.size())) {
        unescape(annexB.data() + unit.begin, unit.end - unit.begin, rbsp);
        if (!rbsp.empty() && (rbsp[0] & 31) == kSequenceNal) {
            const Sequence sequence = readSequence(rbsp);
            if (!sequence.ok || sequence.timingAt == 0)
                return false;
            overwriteBits(rbsp, sequence.timingAt, 32, den);
            // Two ticks make a frame: 30000/1001 is written as 1001 and 60000.
            overwriteBits(rbsp, sequence.timingAt + 32, 32, 2 * num);
            overwriteBits(rbsp, sequence.timingAt + 64, 1, 1);
            changed = true;
        }
        // New timing values can need more or fewer emulation prevention bytes, so the unit is
        // escaped afresh and its length may change.
        appendEscaped(rbsp, unit.startCode, out);
    }
    if (changed)
        annexB.swap(out);
    return changed;
}

} // namespace platform::H264Bitstream
