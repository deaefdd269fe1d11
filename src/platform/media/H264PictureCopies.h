#pragma once
// Pictures that repeat the one before, written straight into an H.264
// stream beside an encoder's own: a P picture whose every macroblock is
// skipped (no motion, no residual, no deblocking), so it decodes as an exact
// copy of the picture before it, at a few bytes and no pixel work. That is
// how a still screen gets a frame at every tick at no cost.
//
// A copy is a reference picture with the next frame number, so the pictures
// after it refer to it (its pixels are those of the picture they were
// encoded against) and the encoder's own pictures have their frame numbers
// moved on past the copies (renumber): the stream stays one of consecutive
// frame numbers, as decoders require. This holds for a stream whose picture
// order comes from the frame numbers (order type 2: no B pictures), with
// one reference picture, progressive, without scaling lists: what begin()
// checks.
//
// The copies use a picture parameter set of their own (CAVLC, where an
// all-skipped picture is one number), added to the stream's headers.
//
// Threading: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class H264PictureCopies {
public:
    // Reads the encoder's parameter sets (Annex B). False when the stream
    // cannot take copies.
    bool begin(const std::vector<std::uint8_t>& headers);

    // The parameter set the copies refer to, Annex B: one more header of
    // the stream.
    const std::vector<std::uint8_t>& parameterSet() const { return m_parameterSet; }

    // Appends a copy of the picture before (Annex B), the next reference
    // picture.
    void appendCopy(std::vector<std::uint8_t>& out);

    // Appends one of the encoder's pictures (Annex B, all its NAL units),
    // its slices' frame numbers following the pictures before (copies
    // included). False for data that does not read as the encoder's slices.
    bool appendRenumbered(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

private:
    int m_log2MaxFrameNum = 0;
    int m_pictureParameterSetId = 0; // the copies'
    int m_macroblocks = 0;
    std::uint32_t m_lastReferenceFrameNum = 0;
    std::vector<std::uint8_t> m_parameterSet;
    std::vector<std::uint8_t> m_rbsp; // scratch
};

} // namespace platform
