#include "platform/media/H264PictureCopies.h"

#include <algorithm>

namespace platform {

namespace {

constexpr int kSliceNal = 1;
constexpr int kIdrNal = 5;
constexpr int kSequenceNal = 7;
constexpr int kPictureNal = 8;

// The NAL units of Annex B data: where each begins (after its start code)
// and ends, and how long its start code was.
struct NalUnit {
    std::size_t begin = 0;
    std::size_t end = 0;
    int startCode = 4;
};

std::vector<NalUnit> splitAnnexB(const std::uint8_t* data, std::size_t size)
{
    std::vector<NalUnit> units;
    std::size_t i = 0;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (!units.empty()) {
                // A four-byte start code's first zero is not the unit's.
                std::size_t end = i;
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

// The unit's bytes without their emulation prevention bytes.
void unescape(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(size);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
}

// Appends a unit, its start code first, emulation prevention bytes put in.
void appendEscaped(const std::vector<std::uint8_t>& rbsp, int startCode, std::vector<std::uint8_t>& out)
{
    static const std::uint8_t code[] = {0, 0, 0, 1};
    out.insert(out.end(), code + (4 - startCode), code + 4);
    int zeros = 0;
    for (std::size_t i = 0; i < rbsp.size(); ++i) {
        const std::uint8_t byte = rbsp[i];
        if (i > 0 && zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    if (zeros > 0)
        out.push_back(3); // a unit never ends in a zero byte
}

class BitReader {
public:
    BitReader(const std::vector<std::uint8_t>& bytes, std::size_t firstByte)
        : m_bytes(bytes)
        , m_position(firstByte * 8)
    {
    }
    bool failed() const { return m_failed; }
    std::size_t position() const { return m_position; }

    std::uint32_t bits(int count)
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
    std::uint32_t ue()
    {
        int zeros = 0;
        while (bits(1) == 0 && !m_failed)
            if (++zeros > 31) {
                m_failed = true;
                return 0;
            }
        return zeros == 0 ? 0 : ((1u << zeros) - 1) + bits(zeros);
    }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_position;
    bool m_failed = false;
};

class BitWriter {
public:
    explicit BitWriter(std::uint8_t header) { m_bytes.push_back(header); }

    void bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (m_used == 8) {
                m_bytes.push_back(0);
                m_used = 0;
            }
            m_bytes.back() |= std::uint8_t(((value >> i) & 1u) << (7 - m_used));
            ++m_used;
        }
    }
    void ue(std::uint32_t value)
    {
        const std::uint64_t coded = std::uint64_t(value) + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        bits(0, length);
        bits(std::uint32_t(coded), length + 1);
    }
    void se(std::int32_t value) { ue(value <= 0 ? std::uint32_t(-2 * std::int64_t(value)) : std::uint32_t(2 * value - 1)); }
    // rbsp_trailing_bits: a one, then zeros to the byte's end.
    std::vector<std::uint8_t> finish()
    {
        bits(1, 1);
        return m_bytes;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    int m_used = 8; // bits used of the last byte; the header byte is whole
};

// Overwrites `count` bits at bit `position` of `bytes`.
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

bool H264PictureCopies::begin(const std::vector<std::uint8_t>& headers)
{
    m_log2MaxFrameNum = 0;
    int sequenceId = -1;
    int pictureId = -1;
    std::vector<std::uint8_t> rbsp;
    for (const NalUnit& unit : splitAnnexB(headers.data(), headers.size())) {
        if (unit.end <= unit.begin)
            continue;
        unescape(headers.data() + unit.begin, unit.end - unit.begin, rbsp);
        const int type = rbsp[0] & 31;
        BitReader r(rbsp, 1);
        if (type == kSequenceNal) {
            const std::uint32_t profile = r.bits(8);
            r.bits(16); // constraint flags, level
            sequenceId = int(r.ue());
            if (highProfile(profile)) {
                if (r.ue() == 3 && r.bits(1) != 0)
                    return false; // colour planes apart
                r.ue();
                r.ue();
                r.bits(1);
                if (r.bits(1) != 0)
                    return false; // scaling lists
            }
            const int log2MaxFrameNum = int(r.ue()) + 4;
            const bool orderFromFrameNumbers = r.ue() == 2;
            const bool oneReference = r.ue() == 1;
            const bool noGaps = r.bits(1) == 0;
            const int width = int(r.ue()) + 1;
            const int height = int(r.ue()) + 1;
            const bool frames = r.bits(1) == 1;
            if (r.failed() || !orderFromFrameNumbers || !oneReference || !noGaps || !frames || log2MaxFrameNum > 16)
                return false;
            m_log2MaxFrameNum = log2MaxFrameNum;
            m_macroblocks = width * height;
        } else if (type == kPictureNal) {
            pictureId = int(r.ue());
            if (r.failed())
                return false;
        }
    }
    if (m_log2MaxFrameNum == 0 || sequenceId < 0 || pictureId < 0)
        return false;

    m_pictureParameterSetId = (pictureId + 1) % 256;
    BitWriter pps(0x68); // a parameter set, kept
    pps.ue(std::uint32_t(m_pictureParameterSetId));
    pps.ue(std::uint32_t(sequenceId));
    pps.bits(0, 1); // CAVLC
    pps.bits(0, 1); // no bottom field order
    pps.ue(0);      // one slice group
    pps.ue(0);      // one reference in each list by default
    pps.ue(0);
    pps.bits(0, 1); // no weighted prediction
    pps.bits(0, 2);
    pps.se(0); // QP 26
    pps.se(0);
    pps.se(0);      // no chroma QP offset
    pps.bits(1, 1); // deblocking controlled by the slice
    pps.bits(0, 1); // intra prediction from anything
    pps.bits(0, 1); // no redundant pictures
    m_parameterSet.clear();
    appendEscaped(pps.finish(), 4, m_parameterSet);
    m_lastReferenceFrameNum = 0;
    return true;
}

void H264PictureCopies::appendCopy(std::vector<std::uint8_t>& out)
{
    const std::uint32_t frameNum = (m_lastReferenceFrameNum + 1) & ((1u << m_log2MaxFrameNum) - 1);
    BitWriter slice(0x41); // a slice of a reference picture, not IDR
    slice.ue(0);           // from the first macroblock
    slice.ue(5);           // P, as every slice of the picture
    slice.ue(std::uint32_t(m_pictureParameterSetId));
    slice.bits(frameNum, m_log2MaxFrameNum);
    slice.bits(0, 1); // the default count of references
    slice.bits(0, 1); // the references in their usual order
    slice.bits(0, 1); // the sliding window keeps the references
    slice.se(0);      // QP as the parameter set's
    slice.ue(1);      // no deblocking
    slice.ue(std::uint32_t(m_macroblocks)); // every macroblock skipped
    appendEscaped(slice.finish(), 4, out);
    m_lastReferenceFrameNum = frameNum;
}

bool H264PictureCopies::appendRenumbered(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    const std::uint32_t mask = (1u << m_log2MaxFrameNum) - 1;
    bool numbered = false;
    std::uint32_t frameNum = 0;
    bool reference = false;
    for (const NalUnit& unit : splitAnnexB(data, size)) {
        if (unit.end <= unit.begin)
            return false;
        const int type = data[unit.begin] & 31;
        unescape(data + unit.begin, unit.end - unit.begin, m_rbsp);
        if (type == kSliceNal || type == kIdrNal) {
            BitReader r(m_rbsp, 1);
            r.ue(); // first macroblock
            r.ue(); // slice type
            r.ue(); // parameter set
            const std::size_t at = r.position();
            r.bits(m_log2MaxFrameNum);
            if (r.failed())
                return false;
            if (!numbered) {
                // An IDR picture starts the numbers again at 0; any other
                // follows the last reference picture.
                frameNum = type == kIdrNal ? 0 : (m_lastReferenceFrameNum + 1) & mask;
                reference = (m_rbsp[0] >> 5) != 0;
                numbered = true;
            }
            overwriteBits(m_rbsp, at, m_log2MaxFrameNum, frameNum);
        }
        appendEscaped(m_rbsp, unit.startCode, out);
    }
    if (numbered && reference)
        m_lastReferenceFrameNum = frameNum;
    return true;
}

} // namespace platform
