/*
 * Tests a finished file in three steps, each giving a reason as text or an empty string to go on.
 * walkToIndex() follows the top-level boxes to the index, compareSummary() holds what that index
 * says against the expected numbers, and readWithDemuxer() collects the same numbers through
 * libavformat for a second comparison. The demuxer reads through readPacket() and seekTo(), which
 * share a DescriptorReader and show it a file that ends at the given `end`, whatever lies behind
 * it on disk.
 */
#include "platform/media/Mp4FinishCheck.h"

#include "platform/media/FfmpegTools.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace platform::mp4 {

namespace {

constexpr int kReadBufferBytes = 64 * 1024;

// The length the index gives and the one a player reads from it agree to
// within rounding between time scales.
constexpr double kLengthSlack = 0.05;

// The file through its descriptor, as if it ended at `end`.
struct DescriptorReader {
    int fd = -1;
    std::uint64_t end = 0;
    // Kept here because pread neither uses nor moves the descriptor's own offset.
    std::uint64_t position = 0;
};

int readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<DescriptorReader*>(opaque);
    if (reader->position >= reader->end)
        return AVERROR_EOF;
    // Cut at `end`, so bytes behind it never reach the demuxer: with 100 bytes left, a request for
    // 65536 reads 100.
    const std::size_t wanted = std::size_t(std::min<std::uint64_t>(std::uint64_t(size), reader->end - reader->position));
    ssize_t got = 0;
    do
        got = ::pread(reader->fd, buffer, wanted, off_t(reader->position));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    // The file is shorter than `end`. FFmpeg wants its end-of-file code here and not a plain 0.
    if (got == 0)
        return AVERROR_EOF;
    reader->position += std::uint64_t(got);
    return int(got);
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<DescriptorReader*>(opaque);
    // A question about the size, not a seek: the position must stay as it is.
    if (whence & AVSEEK_SIZE)
        return int64_t(reader->end);
    // The force flag may be combined with the origin and would spoil the comparisons below.
    whence &= ~AVSEEK_FORCE;
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? int64_t(reader->position)
                         : whence == SEEK_END ? int64_t(reader->end)
                                              : -1;
    // An unknown origin gives -1 and is refused with the negative targets. A target past `end` is
    // accepted; the next readPacket() reports the end of the file.
    if (base < 0 || base + offset < 0)
        return AVERROR(EINVAL);
    reader->position = std::uint64_t(base + offset);
    return int64_t(reader->position);
}

struct IoFree {
    void operator()(AVIOContext* io) const
    {
        if (!io)
            return;
        // libavformat may have replaced the buffer it was given, so the one the context holds now
        // is freed, not the pointer from av_malloc.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// The walk a player makes over the top-level boxes: from the file type to
// the index, each box whole.
QString walkToIndex(const FileBytes& file, const BoxHeader& index)
{
    std::uint64_t at = 0;
    while (at < index.offset) {
        const auto box = file.headerAt(at, file.size());
        if (!box)
            return QStringLiteral("its boxes do not read at byte %1, before its index").arg(at);
        if (at == 0 && box->type != fourcc("ftyp"))
            return QStringLiteral("it does not begin with a file type");
        if (box->type == fourcc("moov"))
            return QStringLiteral("another index comes before its own");
        if (box->type == fourcc("moof"))
            return QStringLiteral("a fragment header at byte %1 is still in use").arg(at);
        // headerAt() refuses sizes smaller than the header, so each step moves forward and the
        // loop ends.
        at = box->end();
    }
    if (at != index.offset)
        return QStringLiteral("its boxes lead past its index");
    // The size must match too: a whole index of another length at this place is not the one that
    // was meant.
    const auto found = file.headerAt(index.offset, file.size());
    if (!found || found->type != fourcc("moov") || found->size != index.size)
        return QStringLiteral("its index does not read");
    return {};
}

QString compareSummary(const RegularIndex& read, const RegularIndex& expected, const char* reader)
{
    if (read.tracks.size() != expected.tracks.size())
        return QStringLiteral("%1 finds %2 tracks, not %3")
            .arg(QLatin1String(reader))
            .arg(read.tracks.size())
            .arg(expected.tracks.size());
    if (read.videoFrames != expected.videoFrames)
        return QStringLiteral("%1 finds %2 pictures, not %3")
            .arg(QLatin1String(reader))
            .arg(read.videoFrames)
            .arg(expected.videoFrames);
    // The finite check is needed because a comparison with NaN is false and would let it through
    // as equal.
    if (!std::isfinite(read.seconds) || std::abs(read.seconds - expected.seconds) > kLengthSlack)
        return QStringLiteral("%1 finds %2 s, not %3 s")
            .arg(QLatin1String(reader))
            .arg(read.seconds, 0, 'f', 2)
            .arg(expected.seconds, 0, 'f', 2);
    return {};
}

// What FFmpeg's demuxer reads of the file's header: its tracks, pictures and length.
QString readWithDemuxer(int fd, std::uint64_t fileEnd, RegularIndex& read)
{
    DescriptorReader reader{fd, fileEnd, 0};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
    std::unique_ptr<AVIOContext, IoFree> io(
        buffer ? avio_alloc_context(buffer, kReadBufferBytes, 0, &reader, &readPacket, nullptr, &seekTo) : nullptr);
    if (!io) {
        // Without a context nothing owns the buffer yet. av_free accepts null, which covers a
        // failed av_malloc.
        av_free(buffer);
        return QStringLiteral("no memory to read it");
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return QStringLiteral("no memory to read it");
    context->pb = io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Freed by a failed open; closed by its owner otherwise (the I/O stays ours).
    if (const int code = avformat_open_input(&context, nullptr, av_find_input_format("mov"), nullptr); code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        return QStringLiteral("it does not open: %1").arg(QString::fromUtf8(text));
    }
    // Declared after `io`, so it is destroyed first, while the I/O context it points to still
    // exists.
    const ffmpeg::InputFormat input(context);
    // An unknown length becomes 0 s, which the comparison then refuses unless the expected length
    // is about zero too.
    read.seconds = context->duration == AV_NOPTS_VALUE ? 0.0 : double(context->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        TrackSummary track;
        track.id = std::uint32_t(stream->id);
        track.isVideo = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        track.isAudio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        track.samples = std::uint64_t(std::max<int64_t>(stream->nb_frames, 0));
        if (track.isVideo)
            read.videoFrames += track.samples;
        read.tracks.push_back(track);
    }
    return {};
}

} // namespace

QString checkFinishedRecording(int fd, std::uint64_t fileEnd, const BoxHeader& index, const RegularIndex& expected)
{
    const FileBytes file(fd, fileEnd);
    // The walk goes first: it proves that an index of the stated size stands at index.offset
    // before its contents are read.
    if (QString why = walkToIndex(file, index); !why.isEmpty())
        return why;
    const auto summary = summarizeRegularIndex(file, index);
    if (!summary)
        return QStringLiteral("its index does not read");
    if (QString why = compareSummary(*summary, expected, "its index"); !why.isEmpty())
        return why;
    RegularIndex read;
    if (QString why = readWithDemuxer(fd, fileEnd, read); !why.isEmpty())
        return why;
    return compareSummary(read, expected, "a player");
}

} // namespace platform::mp4
