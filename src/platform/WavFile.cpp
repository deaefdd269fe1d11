/*
 * Turns the bytes of a sound file into samples with their channel count and rate. read() checks
 * the file's size before loading it and hands the bytes to parse(), which walks the chunks, takes
 * the sample layout from the format chunk and returns at the first data chunk. Each rejection goes
 * through refuse(), so the reason and the empty result are produced together.
 */
#include "platform/WavFile.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace platform::WavFile {
namespace {

constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 32;     // what the sound server accepts
constexpr int kMaxSampleRate = 384000;

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters. The
// casts to quint8 keep bytes above 0x7F from being sign-extended: 44 AC gives 0xAC44, or 44100.
quint16 le16(const char* p)
{
    return static_cast<quint16>(static_cast<quint8>(p[0]) | (static_cast<quint8>(p[1]) << 8));
}

quint32 le32(const char* p)
{
    return static_cast<quint32>(le16(p)) | (static_cast<quint32>(le16(p + 2)) << 16);
}

std::optional<WavAudio> refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<WavAudio> parse(const QByteArray& bytes, QString* why)
{
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return refuse(why, QStringLiteral("not a RIFF/WAVE file"));

    bool haveFormat = false;
    WavAudio audio;
    qint64 offset = 12;
    // A chunk header takes eight bytes, an id and a size; a shorter remainder ends the walk.
    while (offset + 8 <= size) {
        const char* header = data + offset;
        // Kept in 64 bits, so a declared size near 4 GiB cannot overflow the offsets derived from
        // it.
        const qint64 chunkSize = le32(header + 4);
        const qint64 bodyStart = offset + 8;
        // The declared size may exceed what the file holds, so reads are bounded by this smaller
        // value.
        const qint64 available = std::min(chunkSize, size - bodyStart);
        const char* body = data + bodyStart;

        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (available < 16)
                return refuse(why, QStringLiteral("format chunk too short"));
            quint16 format = le16(body);
            const int channels = le16(body + 2);
            const quint32 rate = le32(body + 4);
            const int blockAlign = le16(body + 12);
            const int bits = le16(body + 14);
            // The real format sits 24 bytes into the extensible layout, hence the 26 bytes
            // required; a shorter chunk keeps 0xFFFE and is refused just below.
            if (format == kFormatExtensible && available >= 26)
                format = le16(body + 24); // first two bytes of the sub-format GUID
            if (format != kFormatPcm)
                return refuse(why, QStringLiteral("not PCM (format %1)").arg(format));
            if (bits != 16)
                return refuse(why, QStringLiteral("not 16-bit (%1 bits)").arg(bits));
            if (channels < 1 || channels > kMaxChannels)
                return refuse(why, QStringLiteral("unsupported channel count %1").arg(channels));
            if (rate < 1 || rate > static_cast<quint32>(kMaxSampleRate))
                return refuse(why, QStringLiteral("unsupported sample rate %1").arg(rate));
            if (blockAlign != channels * 2)
                return refuse(why, QStringLiteral("inconsistent block alignment %1").arg(blockAlign));
            audio.channels = channels;
            audio.sampleRate = static_cast<int>(rate);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat)
                return refuse(why, QStringLiteral("data before the format chunk"));
            // A file cut short keeps the whole frames it still holds.
            const qint64 frameBytes = 2 * audio.channels;
            // With stereo a frame is 4 bytes, so 1003 available bytes keep 1000.
            audio.samples = QByteArray(body, available - available % frameBytes);
            return audio;
        }
        // Chunks are padded to an even size.
        offset = bodyStart + chunkSize + (chunkSize & 1);
    }
    return refuse(why, haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk"));
}

std::optional<WavAudio> read(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(why, QStringLiteral("cannot open: %1").arg(file.errorString()));
    if (file.size() > kMaxFileSize)
        return refuse(why, QStringLiteral("file too large"));
    return parse(file.readAll(), why);
}

} // namespace platform::WavFile
