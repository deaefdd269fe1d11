/*
 * Turns bytes into box headers and big-endian fields, and back. ByteReader passes its reads
 * through take(), whose failure sticks, so a caller can read several fields and test failed() once
 * at the end. BoxWriter appends to its buffer, and end() goes back to patch the size that begin()
 * left at zero. FileBytes fetches bytes at absolute offsets and decodes them with a ByteReader;
 * headerAt() adds the bounds checks to what declaredHeaderAt() finds.
 */
#include "platform/media/Mp4Boxes.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform::mp4 {

// Checks that `count` bytes are left but does not move the position; the caller does. As
// m_position never passes m_size, the subtraction cannot wrap, while m_position + count could for
// a huge count.
bool ByteReader::take(std::size_t count)
{
    if (m_failed || count > m_size - m_position) {
        m_failed = true;
        return false;
    }
    return true;
}

std::uint8_t ByteReader::u8()
{
    if (!take(1))
        return 0;
    return m_data[m_position++];
}

std::uint16_t ByteReader::u16()
{
    if (!take(2))
        return 0;
    const std::uint8_t* p = m_data + m_position;
    m_position += 2;
    return std::uint16_t((p[0] << 8) | p[1]);
}

std::uint32_t ByteReader::u24()
{
    if (!take(3))
        return 0;
    const std::uint8_t* p = m_data + m_position;
    m_position += 3;
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

std::uint32_t ByteReader::u32()
{
    if (!take(4))
        return 0;
    const std::uint8_t* p = m_data + m_position;
    m_position += 4;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint64_t ByteReader::u64()
{
    const std::uint64_t high = u32();
    return (high << 32) | u32();
}

void ByteReader::skip(std::size_t count)
{
    if (take(count))
        m_position += count;
}

std::vector<std::uint8_t> ByteReader::bytes(std::size_t count)
{
    if (!take(count))
        return {};
    std::vector<std::uint8_t> out(m_data + m_position, m_data + m_position + count);
    m_position += count;
    return out;
}

std::optional<BoxHeader> ByteReader::nextBox()
{
    // Too few bytes for a header is an ordinary answer here: it does not set m_failed, and the
    // position stays put.
    if (m_failed || m_size - m_position < 8)
        return std::nullopt;
    const std::size_t start = m_position;
    BoxHeader header;
    header.offset = start;
    std::uint64_t size = u32();
    header.type = u32();
    header.headerSize = 8;
    if (size == 1) {
        if (remaining() < 8) {
            m_position = start;
            return std::nullopt;
        }
        size = u64();
        header.headerSize = 16;
    } else if (size == 0) {
        // The box takes the rest of the reader's bytes, counted from its own first byte.
        size = m_size - start;
    }
    // A size below the header's own would make payloadSize() wrap. Going back to `start` lets the
    // caller see where reading stopped.
    if (size < header.headerSize || size > m_size - start) {
        m_position = start;
        return std::nullopt;
    }
    header.size = size;
    m_position = start + header.headerSize;
    return header;
}

std::size_t BoxWriter::begin(std::uint32_t type)
{
    // The mark is an index and not a pointer, because later appends may move the buffer.
    const std::size_t mark = m_bytes.size();
    u32(0);
    u32(type);
    return mark;
}

std::size_t BoxWriter::beginFull(std::uint32_t type, std::uint8_t version, std::uint32_t flags)
{
    const std::size_t mark = begin(type);
    u32((std::uint32_t(version) << 24) | (flags & 0xFFFFFF));
    return mark;
}

void BoxWriter::end(std::size_t mark)
{
    // The size counts from the box's first byte: begin() at 0 and one u32() of payload give 12. It
    // must fit in 32 bits.
    putU32(m_bytes.data() + mark, std::uint32_t(m_bytes.size() - mark));
}

void BoxWriter::u16(std::uint16_t value)
{
    m_bytes.push_back(std::uint8_t(value >> 8));
    m_bytes.push_back(std::uint8_t(value));
}

void BoxWriter::u32(std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        m_bytes.push_back(std::uint8_t(value >> shift));
}

void BoxWriter::u64(std::uint64_t value)
{
    u32(std::uint32_t(value >> 32));
    u32(std::uint32_t(value));
}

void BoxWriter::bytes(const std::uint8_t* data, std::size_t size)
{
    m_bytes.insert(m_bytes.end(), data, data + size);
}

bool FileBytes::read(std::uint64_t offset, void* buffer, std::size_t count) const
{
    // Written as a subtraction so that a large offset plus count cannot wrap past the check.
    if (offset > m_size || count > m_size - offset)
        return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_fd, out + done, count - done, off_t(offset + done));
        // A signal interrupted the call before any byte came; the same range is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that the file is now shorter than m_size says; going on would loop for ever.
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> FileBytes::range(std::uint64_t offset, std::size_t count) const
{
    std::vector<std::uint8_t> bytes(count);
    if (!read(offset, bytes.data(), count))
        return std::nullopt;
    return bytes;
}

std::optional<BoxHeader> FileBytes::declaredHeaderAt(std::uint64_t offset) const
{
    std::uint8_t raw[16];
    if (!read(offset, raw, 8))
        return std::nullopt;
    ByteReader reader(raw, 8);
    BoxHeader header;
    header.offset = offset;
    std::uint64_t size = reader.u32();
    header.type = reader.u32();
    header.headerSize = 8;
    if (size == 1) {
        if (!read(offset + 8, raw + 8, 8))
            return std::nullopt;
        ByteReader large(raw + 8, 8);
        size = large.u64();
        header.headerSize = 16;
    }
    // Size 0 ("up to the end of the file") is never written into a recording
    // of ours: it is what zeros read as, where a write did not reach the disk.
    if (size < header.headerSize)
        return std::nullopt;
    header.size = size;
    return header;
}

std::optional<BoxHeader> FileBytes::headerAt(std::uint64_t offset, std::uint64_t limit) const
{
    if (offset >= limit)
        return std::nullopt;
    auto header = declaredHeaderAt(offset);
    // The size is compared before end() is used: once it fits in limit - offset, the sum in end()
    // cannot overflow.
    if (!header || header->size > limit - offset || header->end() > m_size)
        return std::nullopt;
    return header;
}

void putU32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

} // namespace platform::mp4
