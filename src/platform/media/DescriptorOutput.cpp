/*
 * Lets FFmpeg write through a plain file descriptor. open() builds an I/O context that hands this
 * object to the callbacks, which reach the descriptor through it, so `fd` must be set before
 * FFmpeg writes or seeks. The destructor flushes nothing: bytes still buffered in the context must
 * be flushed before it runs.
 */
#include "platform/media/DescriptorOutput.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace platform {

namespace {

constexpr int kOutputBufferBytes = 256 * 1024;

int writePacket(void* opaque, uint8_t* buffer, int size)
{
    const int fd = static_cast<DescriptorOutput*>(opaque)->fd;
    int done = 0;
    while (done < size) {
        // write() may take fewer bytes than asked, so the loop goes on from `done`.
        const ssize_t written = ::write(fd, buffer + done, size_t(size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(written);
    }
    return size;
}

int64_t seek(void* opaque, int64_t offset, int whence)
{
    const int fd = static_cast<DescriptorOutput*>(opaque)->fd;
    // A question about the size, not a move: the position stays.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    // lseek does not know FFmpeg's flag.
    whence &= ~AVSEEK_FORCE;
    const off_t position = ::lseek(fd, off_t(offset), whence);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

} // namespace

bool DescriptorOutput::open()
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
    if (!buffer)
        return false;
    io = avio_alloc_context(buffer, kOutputBufferBytes, 1, this, nullptr, &writePacket, &seek);
    if (!io) {
        av_free(buffer);
        return false;
    }
    return true;
}

DescriptorOutput::~DescriptorOutput()
{
    if (io) {
        // FFmpeg may have replaced the buffer open() gave it, so the context's current one is
        // freed.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace platform
