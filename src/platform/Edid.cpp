/*
 * Turns the first 128 bytes of a raw EDID into an EdidIdentity, or into nothing. parseEdid checks
 * length, header and checksum before it reads a field. The helpers index the data with no bounds
 * checks of their own, so they may run only after the length check. Nothing is kept between calls.
 */
#include "platform/Edid.h"

namespace platform {
namespace {

// Four descriptors of 18 bytes from offset 54 end at 54 + 4 * 18 = 126, inside the 128-byte block.
constexpr int kBlockSize = 128;
constexpr int kFirstDescriptor = 54;
constexpr int kDescriptorSize = 18;
constexpr int kDescriptorCount = 4;
constexpr unsigned char kSerialTextTag = 0xFF;
constexpr unsigned char kMonitorNameTag = 0xFC;

// QByteArray holds plain char, which may be signed: without the cast 0xFF could read as -1 and
// match neither the header nor a tag.
unsigned char byteAt(const QByteArray& data, int index)
{
    return static_cast<unsigned char>(data.at(index));
}

bool hasHeader(const QByteArray& data)
{
    static const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i)
        if (byteAt(data, i) != header[i])
            return false;
    return true;
}

bool checksumMatches(const QByteArray& data)
{
    // The sum takes in the checksum byte itself, which is chosen so that all 128 bytes add up to a
    // multiple of 256.
    unsigned sum = 0;
    for (int i = 0; i < kBlockSize; ++i)
        sum += byteAt(data, i);
    return (sum & 0xFF) == 0;
}

// Three letters of five bits each ('A' = 1), big-endian.
QString vendorCode(const QByteArray& data)
{
    const unsigned packed = (byteAt(data, 8) << 8) | byteAt(data, 9);
    QString code;
    for (int shift : {10, 5, 0}) {
        // Example: bytes 0x10 0xAC give 0x10AC, whose groups are 4, 5 and 12: "DEL". One group
        // outside 1 to 26 makes the whole code null.
        const unsigned letter = (packed >> shift) & 0x1F;
        if (letter < 1 || letter > 26)
            return QString();
        code.append(QChar(char('A' + letter - 1)));
    }
    return code;
}

// A display descriptor starts with three zero bytes and its tag; its 13 text
// bytes end at a line feed and are padded with spaces.
QString descriptorText(const QByteArray& data, unsigned char tag)
{
    for (int d = 0; d < kDescriptorCount; ++d) {
        const int at = kFirstDescriptor + d * kDescriptorSize;
        // A detailed timing can share these slots; it starts with a non-zero pixel clock and is
        // skipped here.
        if (byteAt(data, at) != 0 || byteAt(data, at + 1) != 0 || byteAt(data, at + 2) != 0
            || byteAt(data, at + 3) != tag)
            continue;
        QByteArray text = data.mid(at + 5, 13);
        const qsizetype end = text.indexOf('\n');
        if (end >= 0)
            text.truncate(end);
        QString result;
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u == 0)
                break;
            if (u >= 0x20 && u < 0x7F) // printable ASCII only
                result.append(QChar(c));
        }
        result = result.trimmed();
        // The first descriptor with the tag decides: if it has no printable text the result is
        // null, and later ones are not tried.
        return result.isEmpty() ? QString() : result;
    }
    return QString();
}

} // namespace

std::optional<EdidIdentity> parseEdid(const QByteArray& data)
{
    if (data.size() < kBlockSize || !hasHeader(data) || !checksumMatches(data))
        return std::nullopt;
    EdidIdentity identity;
    identity.vendor = vendorCode(data);
    // Low byte first, unlike the vendor code: 0x34 0x12 is 0x1234.
    identity.productCode = quint16(byteAt(data, 10) | (byteAt(data, 11) << 8));
    // Widened before the shift, so that a high top byte does not land in the sign bit of an int.
    identity.serialNumber = quint32(byteAt(data, 12)) | (quint32(byteAt(data, 13)) << 8)
        | (quint32(byteAt(data, 14)) << 16) | (quint32(byteAt(data, 15)) << 24);
    identity.serialText = descriptorText(data, kSerialTextTag);
    identity.monitorName = descriptorText(data, kMonitorNameTag);
    return identity;
}

} // namespace platform
