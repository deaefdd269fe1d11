#include "platform/media/FragmentedMp4Output.h"
#include "platform/media/FfmpegTools.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace platform {

namespace {

constexpr int kIoBufferBytes = 256 * 1024;
// Room kept beyond what the index needs now, so the reserve grows in steps
// rather than at every fragment.
constexpr std::uint64_t kReserveSlack = 1024 * 1024;

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The largest regular index a recording with this many samples and fragments
// can need: time, composition offset, sync and size entries per sample, a
// chunk entry per track and fragment, and the boxes copied from the header.
std::uint64_t indexRoom(std::uint64_t headerBytes, std::uint64_t samples, std::uint64_t fragments)
{
    return headerBytes + 8192 + 24 * samples + 2 * 24 * (fragments + 1);
}

bool reserveUnsupported(int code)
{
    return code == EOPNOTSUPP || code == ENOSYS || code == EINVAL || code == ENODEV;
}

} // namespace

FragmentedMp4Output::~FragmentedMp4Output()
{
    close();
}

void FragmentedMp4Output::prepareMuxer(AVFormatContext* format, AVDictionary** options)
{
    av_dict_set(options, "movflags", "frag_custom+empty_moov+omit_tfhd_offset+skip_trailer", 0);
    av_dict_set(options, "use_editlist", "0", 0);
    format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
}

bool FragmentedMp4Output::open(const QString& path)
{
    close();
    m_path = path;
    m_errorCode = 0;
    m_errorText.clear();
    m_committed.store(0);
    m_fragments = 0;
    m_headerBytes = 0;
    m_reserving = true;
    m_reservedEnd = 0;
    m_pending.clear();

    const QByteArray file = QFile::encodeName(path);
    // Only a new file: whatever stands at the path (a file, a read-only one,
    // a symbolic link, even a dangling one) is never written over or through.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail(errno, QStringLiteral("create the file"));
        return false;
    }
    struct stat info {};
    ::fstat(fd, &info);
    m_regularFile = S_ISREG(info.st_mode);
    m_device = info.st_dev;
    m_inode = info.st_ino;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        removeOwnFile(); // the empty file made a moment ago
        fail(code, QStringLiteral("take the file"));
        return false;
    }
    m_fd = fd;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    m_io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &writePacket, nullptr) : nullptr;
    if (!m_io) {
        av_free(buffer);
        fail(ENOMEM, QStringLiteral("prepare the file"));
        close();
        return false;
    }
    m_pending.reserve(4 * 1024 * 1024);
    startSyncer();
    return true;
}

int FragmentedMp4Output::writePacket(void* opaque, std::uint8_t* buffer, int size)
{
    auto* self = static_cast<FragmentedMp4Output*>(opaque);
    self->m_pending.insert(self->m_pending.end(), buffer, buffer + size);
    return size;
}

void FragmentedMp4Output::fail(int code, const QString& what)
{
    if (m_errorCode != 0)
        return;
    m_errorCode = code != 0 ? code : EIO;
    m_errorText = QStringLiteral("Could not %1 \"%2\": %3").arg(what, m_path, errnoText(m_errorCode));
}

bool FragmentedMp4Output::commitHeader(const mp4::RecordingMark& mark)
{
    if (!m_io)
        return false;
    avio_flush(m_io);
    m_headerBytes = m_pending.size();
    const std::vector<std::uint8_t> box = mark.box();
    m_markBytes = box.size();
    m_pending.insert(m_pending.end(), box.begin(), box.end());
    return commit(0);
}

bool FragmentedMp4Output::updateMark(const mp4::RecordingMark& mark)
{
    const std::vector<std::uint8_t> box = mark.box();
    if (m_fd < 0 || failed() || box.size() != m_markBytes || m_committed.load() < m_headerBytes + m_markBytes)
        return false;
    std::size_t done = 0;
    while (done < box.size()) {
        const ssize_t wrote = ::pwrite(m_fd, box.data() + done, box.size() - done, off_t(m_headerBytes + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    // It reaches the disk with the next fragment's flush.
    return true;
}

bool FragmentedMp4Output::commit(std::uint64_t samplesSoFar)
{
    if (!m_io || m_fd < 0)
        return false;
    avio_flush(m_io);
    if (failed()) {
        m_pending.clear();
        return false;
    }
    if (m_pending.empty())
        return true;
    const std::uint64_t at = m_committed.load();
    if (m_regularFile && m_reserving) {
        const std::uint64_t needed = at + m_pending.size() + indexRoom(m_headerBytes, samplesSoFar, m_fragments);
        if (needed > m_reservedEnd) {
            const std::uint64_t end = needed + kReserveSlack;
            if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, off_t(at), off_t(end - at)) == 0) {
                m_reservedEnd = end;
            } else if (reserveUnsupported(errno)) {
                m_reserving = false;
            } else if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, off_t(at), off_t(needed - at)) == 0) {
                m_reservedEnd = needed; // no room for the slack, still for this fragment and the index
            } else {
                // No room for this fragment and the index after it: what is
                // written stays, with room for its index.
                fail(errno, QStringLiteral("write to"));
                m_pending.clear();
                return false;
            }
        }
    }
    if (!writePending())
        return false;
    ++m_fragments;
    {
        std::lock_guard lock(m_syncMutex);
        m_syncWanted = true;
    }
    m_syncWake.notify_one();
    return true;
}

bool FragmentedMp4Output::writePending()
{
    const std::uint64_t at = m_committed.load();
    std::size_t done = 0;
    while (done < m_pending.size()) {
        const ssize_t wrote = ::pwrite(m_fd, m_pending.data() + done, m_pending.size() - done, off_t(at + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A piece of the fragment may have reached the file: the finish
            // leaves it out of the index (and gives its room to the index
            // when the disk is full).
            fail(wrote < 0 ? errno : EIO, QStringLiteral("write to"));
            m_pending.clear();
            return false;
        }
        done += std::size_t(wrote);
    }
    m_committed.store(at + m_pending.size());
    m_pending.clear();
    return true;
}

void FragmentedMp4Output::startSyncer()
{
    {
        std::lock_guard lock(m_syncMutex);
        m_syncWanted = false;
        m_syncStop = false;
    }
    const int fd = m_fd;
    m_syncer = std::thread([this, fd] {
        pthread_setname_np(pthread_self(), "mp4.sync");
        for (;;) {
            {
                std::unique_lock lock(m_syncMutex);
                m_syncWake.wait(lock, [this] { return m_syncWanted || m_syncStop; });
                if (!m_syncWanted)
                    return;
                m_syncWanted = false;
            }
            // Errors show again at the finish's own flush.
            ::fdatasync(fd);
        }
    });
}

void FragmentedMp4Output::stopSyncer()
{
    if (!m_syncer.joinable())
        return;
    {
        std::lock_guard lock(m_syncMutex);
        m_syncStop = true;
    }
    m_syncWake.notify_one();
    m_syncer.join();
}

RecordingFinish FragmentedMp4Output::finish(bool keepEmpty)
{
    RecordingFinish result;
    if (m_fd < 0) {
        result.error = QStringLiteral("the file is not open");
        return result;
    }
    stopSyncer();
    if (m_regularFile) {
        result = finishRecordingInPlace(m_fd, keepEmpty);
        if (result.outcome == RecordingFinish::Outcome::NoMedia)
            removeOwnFile();
    } else {
        result.error = QStringLiteral("it is not a regular file");
    }
    close();
    return result;
}

void FragmentedMp4Output::removeOwnFile()
{
    // Only the file this output made: another may stand at the path by now.
    ffmpeg::removeOwnFile(m_path, {m_device, m_inode});
}

void FragmentedMp4Output::discard()
{
    if (m_fd >= 0 && m_regularFile)
        removeOwnFile();
    close();
}

void FragmentedMp4Output::close()
{
    stopSyncer();
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0) {
        ::close(m_fd); // the lock goes with it
        m_fd = -1;
    }
}

} // namespace platform
