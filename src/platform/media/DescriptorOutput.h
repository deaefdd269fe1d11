#pragma once
// FFmpeg's output into a file descriptor of our own, so that the file can be
// created exclusively, flushed to disk and renamed by its maker; the
// descriptor is closed with the output unless its maker took it back.
//
// Threading: one thread at a time.

extern "C" {
#include <libavformat/avio.h>
}

namespace platform {

struct DescriptorOutput {
    int fd = -1;
    AVIOContext* io = nullptr;

    DescriptorOutput() = default;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;
    ~DescriptorOutput();

    // Makes the I/O context over `fd`; false when memory ran out.
    bool open();
};

} // namespace platform
