#include "platform/media/Mp4InPlaceFinish.h"

#include "platform/media/Mp4FinishCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using mp4::fourcc;

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// 0, or the errno of the failure.
int writeAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(fd, data + done, size - done, off_t(offset + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno;
        if (wrote == 0)
            return EIO;
        done += std::size_t(wrote);
    }
    return 0;
}

int syncData(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool isOutOfRoom(int code)
{
    return code == ENOSPC || code == EDQUOT || code == EFBIG;
}

// Every write of a finish, with the bytes it writes over kept until the
// finished file has been checked: a finish that fails is undone, and the
// file is as it was found (a crash meanwhile leaves a file that a finish
// takes up again). The index is a few megabytes at most, the rest box
// headers; the media is never written over, so never kept.
class Journal {
public:
    Journal(int fd, std::uint64_t fileSize)
        : m_fd(fd)
        , m_fileSize(fileSize)
    {
    }

    // 0, or the errno of the failure.
    int write(const std::uint8_t* data, std::size_t size, std::uint64_t offset)
    {
        if (offset < m_fileSize) {
            const std::uint64_t kept = std::min<std::uint64_t>(size, m_fileSize - offset);
            Kept before{offset, std::vector<std::uint8_t>(std::size_t(kept))};
            if (!mp4::FileBytes(m_fd, m_fileSize).read(offset, before.bytes.data(), before.bytes.size()))
                return EIO;
            m_kept.push_back(std::move(before));
        }
        m_wrote = true;
        return writeAll(m_fd, data, size, offset);
    }

    bool wroteAnything() const { return m_wrote; }

    // Puts back what was written over, the last write first, and the size
    // the file had; made durable. 0, or the errno of the first failure.
    int undo()
    {
        if (!m_wrote)
            return 0;
        int first = 0;
        for (auto kept = m_kept.rbegin(); kept != m_kept.rend(); ++kept)
            if (const int code = writeAll(m_fd, kept->bytes.data(), kept->bytes.size(), kept->offset); code && !first)
                first = code;
        if (::ftruncate(m_fd, off_t(m_fileSize)) != 0 && !first)
            first = errno;
        if (const int code = syncData(m_fd); code && !first)
            first = code;
        return first;
    }

private:
    struct Kept {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    int m_fd;
    std::uint64_t m_fileSize;
    std::vector<Kept> m_kept;
    bool m_wrote = false;
};

// Turns a box into free space by giving it the type "free".
int makeFree(Journal& journal, const mp4::BoxHeader& box)
{
    static const std::uint8_t freeType[4] = {'f', 'r', 'e', 'e'};
    return journal.write(freeType, sizeof freeType, box.offset + 4);
}

// Turns damaged bytes into one free box: only its first 8 (or 16) bytes change.
int makeStretchFree(Journal& journal, const mp4::DamagedStretch& stretch)
{
    std::uint8_t header[16] = {};
    std::size_t size = 8;
    if (stretch.size <= 0xFFFFFFFFull) {
        mp4::putU32(header, std::uint32_t(stretch.size));
    } else {
        mp4::putU32(header, 1);
        mp4::putU32(header + 8, std::uint32_t(stretch.size >> 32));
        mp4::putU32(header + 12, std::uint32_t(stretch.size));
        size = 16;
    }
    std::memcpy(header + 4, "free", 4);
    return journal.write(header, size, stretch.offset);
}

// Where the free space that takes a fragment header's place begins: at the
// header, or at damage right before it that is too short for a box header
// of its own (it becomes free space with the header).
std::uint64_t headerRoomStart(const mp4::RecordingLayout& layout, const mp4::FragmentRef& fragment)
{
    for (const mp4::DamagedStretch& stretch : layout.damaged)
        if (stretch.end() == fragment.moof.offset && stretch.size < 8)
            return stretch.offset;
    return fragment.moof.offset;
}

// A fragment header (and the damage too short for a box before it) made free space.
int makeHeaderFree(Journal& journal, const mp4::RecordingLayout& layout, const mp4::FragmentRef& fragment)
{
    const std::uint64_t start = headerRoomStart(layout, fragment);
    if (start == fragment.moof.offset)
        return makeFree(journal, fragment.moof);
    return makeStretchFree(journal, {start, fragment.moof.end() - start});
}

// What follows the last fragment can become free space: it is long enough
// for a box header.
bool tailCanBeFree(const mp4::RecordingLayout& layout)
{
    return layout.damaged.empty() || layout.damaged.back().end() < layout.fileSize || layout.damaged.back().size >= 8;
}

void fillSummary(RecordingFinish& result, const mp4::RegularIndex& index)
{
    result.seconds = index.seconds;
    result.videoFrames = index.videoFrames;
    result.tracks = index.tracks;
    result.fragmentsLeftOut = index.fragmentsLeftOut;
}

} // namespace

void releaseReservedSpace(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return;
    // Blocks kept beyond the end (FALLOC_FL_KEEP_SIZE) are punched out; a file
    // system that keeps none answers with an error that does not matter.
    ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, info.st_size, off_t(1) << 40);
}

RecordingFinish finishRecordingInPlace(int fd, bool keepEmpty)
{
    RecordingFinish result;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.outcome = RecordingFinish::Outcome::NotOurs;
        result.error = QStringLiteral("it is not a regular file");
        return result;
    }
    const mp4::FileBytes file(fd, std::uint64_t(info.st_size));
    mp4::RecordingLayout layout = mp4::scanRecording(file);
    result.fileSize = layout.fileSize;
    Journal journal(fd, layout.fileSize);
    // What the finished file holds, as its index says: checked before the finish is done.
    mp4::RegularIndex holds;
    auto fail = [&](const QString& why) {
        result.outcome = RecordingFinish::Outcome::Failed;
        result.error = why;
        if (!journal.wroteAnything())
            return result;
        if (const int code = journal.undo())
            result.error += QStringLiteral("; it could not be put back as it was: %1").arg(errnoText(code));
        else
            result.error += QStringLiteral("; it was left as it was");
        return result;
    };

    switch (layout.state) {
    case mp4::RecordingLayout::State::NotOurs:
        result.outcome = RecordingFinish::Outcome::NotOurs;
        result.error = layout.whyNotOurs;
        return result;
    case mp4::RecordingLayout::State::Finished:
        result.outcome = RecordingFinish::Outcome::AlreadyFinished;
        if (layout.regularIndex)
            if (const auto summary = mp4::summarizeRegularIndex(file, *layout.regularIndex))
                fillSummary(result, *summary);
        return result;
    case mp4::RecordingLayout::State::Unfinished: {
        // 1. The regular index, on disk before anything else changes. It
        // goes after everything the file holds, so that nothing of it is
        // written over: a write a crash tore and damaged fragments are kept
        // (they become free space below). Only a disk without room for it
        // takes that room, first from what follows the last fragment, then
        // from the last fragments themselves.
        std::size_t used = layout.fragments.size();
        bool afterEverything = layout.fileSize > layout.dataEnd && tailCanBeFree(layout);
        for (;;) {
            QString why;
            bool empty = false;
            const auto index = mp4::buildRegularIndex(file, layout, used, &why, &empty, keepEmpty);
            if (!index && journal.wroteAnything())
                return fail(why);
            if (!index) {
                // Only a file that holds nothing beyond its header is empty:
                // bytes that do not read may still be a player's.
                result.outcome = empty && layout.fileSize <= layout.mark.end() ? RecordingFinish::Outcome::NoMedia
                                                                               : RecordingFinish::Outcome::Failed;
                result.error = why;
                return result;
            }
            const std::uint64_t at = afterEverything                  ? layout.fileSize
                                     : used == layout.fragments.size() ? layout.dataEnd
                                                                       : headerRoomStart(layout, layout.fragments[used]);
            const int code = journal.write(index->moov.data(), index->moov.size(), at);
            if (code != 0 && isOutOfRoom(code) && afterEverything) {
                afterEverything = false;
                continue;
            }
            if (code != 0 && isOutOfRoom(code) && used > 1) {
                --used; // the last fragment's room holds the index
                ++result.fragmentsDropped;
                continue;
            }
            if (code != 0)
                return fail(QStringLiteral("the index could not be written: %1").arg(errnoText(code)));
            fillSummary(result, *index);
            holds = *index;
            mp4::BoxHeader written;
            written.type = fourcc("moov");
            written.offset = at;
            written.size = index->moov.size();
            written.headerSize = 8;
            layout.regularIndex = written;
            layout.fragments.resize(used);
            break;
        }
        break;
    }
    case mp4::RecordingLayout::State::Finishing: {
        const auto summary = mp4::summarizeRegularIndex(file, *layout.regularIndex);
        if (!summary)
            return fail(QStringLiteral("its index cannot be read"));
        fillSummary(result, *summary);
        holds = *summary;
        break;
    }
    }

    // Whatever follows the regular index (a fragment given up for its room)
    // is cut off with it, once the finish is checked.
    const std::uint64_t end = layout.regularIndex->end();
    if (const int code = syncData(fd))
        return fail(QStringLiteral("the index could not be saved: %1").arg(errnoText(code)));
    result.damagedParts = layout.damaged.size();

    // Damage before the index becomes free space, so that a player walking
    // the file's boxes reaches the index; only the header of what did not
    // read is written over.
    for (const mp4::DamagedStretch& stretch : layout.damaged) {
        if (stretch.end() > layout.regularIndex->offset || stretch.size < 8)
            continue;
        if (const int code = makeStretchFree(journal, stretch))
            return fail(QStringLiteral("the damaged parts could not be cleared: %1").arg(errnoText(code)));
    }

    // 2. The fragmented structure becomes free space, so that the file plays
    // at every step: a player takes the first index it finds, and refuses
    // fragment headers that no initial index announces. First the fragment
    // headers from the last one back to the second: meanwhile the file plays
    // as fragments, up to the first one freed. Then one write over the
    // file's first bytes: the file type without the fragment brands, free
    // space over the initial index, and the first fragment header freed;
    // from here on the regular index rules. Then the file is checked as a
    // player reads it, and a finish that does not play as its index says is
    // undone. The mark goes last: until then a recovery finishes what is left.
    int code = 0;
    for (std::size_t i = layout.fragments.size(); code == 0 && i > 1; --i)
        if (layout.fragments[i - 1].moof.type == fourcc("moof"))
            code = makeHeaderFree(journal, layout, layout.fragments[i - 1]);
    std::vector<std::uint8_t> head = mp4::regularFileTypeBox(layout.ftypPayload);
    const std::uint64_t freeStart = head.size();
    const std::uint64_t freeSize = layout.initialIndex.end() - freeStart;
    head.resize(head.size() + 8);
    mp4::putU32(head.data() + freeStart, std::uint32_t(freeSize));
    std::memcpy(head.data() + freeStart + 4, "free", 4);
    if (!layout.fragments.empty()) {
        // Up to the first fragment header's type, as it stands but for that
        // type; or up to damage too short for a box of its own before it,
        // which becomes free space with it.
        const mp4::FragmentRef& first = layout.fragments.front();
        const std::uint64_t start = headerRoomStart(layout, first);
        const std::uint64_t keptTo = start == first.moof.offset ? first.moof.offset + 4 : start;
        const auto between = file.range(head.size(), std::size_t(keptTo - head.size()));
        if (!between)
            code = EIO;
        else
            head.insert(head.end(), between->begin(), between->end());
        if (start != first.moof.offset) {
            head.resize(head.size() + 4);
            mp4::putU32(head.data() + head.size() - 4, std::uint32_t(first.moof.end() - start));
        }
        head.insert(head.end(), {'f', 'r', 'e', 'e'});
    }
    if (code == 0)
        code = syncData(fd);
    if (code == 0)
        code = journal.write(head.data(), head.size(), 0);
    if (code == 0)
        code = syncData(fd);
    if (code != 0)
        return fail(QStringLiteral("the fragment headers could not be cleared: %1").arg(errnoText(code)));
    if (const QString why = mp4::checkFinishedRecording(fd, end, *layout.regularIndex, holds); !why.isEmpty())
        return fail(QStringLiteral("the finished file would not play as it should: %1").arg(why));
    // From here on the file plays as finished: a failure is not undone (a
    // cut cannot be), a recovery takes the file up where it stands.
    if (end < std::uint64_t(info.st_size) && ::ftruncate(fd, off_t(end)) != 0) {
        result.error = QStringLiteral("the file could not be cut to its index: %1").arg(errnoText(errno));
        return result;
    }
    code = makeFree(journal, layout.mark);
    if (code == 0)
        code = syncData(fd);
    if (code != 0) {
        result.error = QStringLiteral("its mark could not be cleared: %1").arg(errnoText(code));
        return result;
    }
    releaseReservedSpace(fd);
    result.fileSize = end;
    result.outcome = RecordingFinish::Outcome::Finished;
    return result;
}

} // namespace platform
