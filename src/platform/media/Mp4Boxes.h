#pragma once
// The MPEG-4 box level (ISO/IEC 14496-12) that crash-safe writing needs:
// reading box headers and big-endian fields from a file, and building boxes
// into a byte buffer. Nothing here knows what a recording is.
//
// Thread-safe: plain values; a FileBytes reads with pread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::mp4 {

constexpr std::uint32_t fourcc(std::string_view text)
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
           | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

struct BoxHeader {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;     // of the box's first byte in the file
    std::uint64_t size = 0;       // header included
    std::uint32_t headerSize = 0; // 8, or 16 with a 64-bit size

    std::uint64_t payloadOffset() const { return offset + headerSize; }
    std::uint64_t payloadSize() const { return size - headerSize; }
    std::uint64_t end() const { return offset + size; }
};

// Big-endian fields from a byte range; reading past the end sets failed()
// and answers zeros.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    explicit ByteReader(const std::vector<std::uint8_t>& bytes)
        : ByteReader(bytes.data(), bytes.size())
    {
    }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u24();
    std::uint32_t u32();
    std::uint64_t u64();
    void skip(std::size_t count);
    std::vector<std::uint8_t> bytes(std::size_t count);

    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_failed ? 0 : m_size - m_position; }
    bool failed() const { return m_failed; }
    const std::uint8_t* current() const { return m_data + m_position; }

    // The header of the box at the reader's position within its bytes, or
    // nothing when there is no complete header or the box does not fit.
    std::optional<BoxHeader> nextBox();

private:
    bool take(std::size_t count);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    bool m_failed = false;
};

// Boxes built into a buffer. begin() opens a box whose size is filled in by
// the matching end(); boxes nest.
class BoxWriter {
public:
    std::size_t begin(std::uint32_t type);
    // A full box: version and 24 bits of flags after the header.
    std::size_t beginFull(std::uint32_t type, std::uint8_t version, std::uint32_t flags);
    void end(std::size_t mark);

    void u8(std::uint8_t value) { m_bytes.push_back(value); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void u64(std::uint64_t value);
    void bytes(const std::uint8_t* data, std::size_t size);
    void bytes(const std::vector<std::uint8_t>& data) { bytes(data.data(), data.size()); }

    const std::vector<std::uint8_t>& data() const { return m_bytes; }
    std::vector<std::uint8_t>& data() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads a file through its descriptor with pread: box headers and ranges.
class FileBytes {
public:
    FileBytes(int fd, std::uint64_t size)
        : m_fd(fd)
        , m_size(size)
    {
    }
    std::uint64_t size() const { return m_size; }
    // False on a short read or an error.
    bool read(std::uint64_t offset, void* buffer, std::size_t count) const;
    std::optional<std::vector<std::uint8_t>> range(std::uint64_t offset, std::size_t count) const;
    // The box header at `offset`, when it is complete and the box lies within
    // [offset, limit) and the file.
    std::optional<BoxHeader> headerAt(std::uint64_t offset, std::uint64_t limit) const;
    // Whatever header bytes stand at `offset`, even for a box that runs past
    // the end of the file (a torn write): type and declared size only. A
    // size of 0 (a box up to the end of the file) is not one of ours: nothing.
    std::optional<BoxHeader> declaredHeaderAt(std::uint64_t offset) const;

private:
    int m_fd;
    std::uint64_t m_size;
};

void putU32(std::uint8_t* at, std::uint32_t value);

} // namespace platform::mp4
