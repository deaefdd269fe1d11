#include "platform/media/H264PictureCopies.h"

#include "platform/media/H264Bitstream.h"

namespace platform {

using namespace H264Bitstream;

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
            const Sequence sequence = readSequence(rbsp);
            if (!sequence.ok || sequence.separateColourPlanes || sequence.scalingLists || sequence.pictureOrderType != 2
                || sequence.maxReferenceFrames != 1 || sequence.frameNumberGaps || !sequence.framesOnly
                || sequence.log2MaxFrameNum > 16)
                return false;
            sequenceId = sequence.id;
            m_log2MaxFrameNum = sequence.log2MaxFrameNum;
            m_macroblocks = sequence.widthInMacroblocks * sequence.heightInMapUnits;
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
