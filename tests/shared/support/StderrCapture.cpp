/*
 * Points file descriptor 2 at an unlinked temporary file, which catches output written past stdio
 * too, and restores the old descriptor on destruction.
 */
#include "StderrCapture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testsupport {

StderrCapture::StderrCapture()
{
    char name[] = "/tmp/reelwright-stderr-XXXXXX";
    m_file = ::mkstemp(name);
    if (m_file < 0)
        return;
    ::unlink(name);
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    if (m_saved >= 0) {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    if (m_file >= 0)
        ::close(m_file);
}

QString StderrCapture::text()
{
    std::fflush(stderr);
    if (m_file < 0)
        return {};
    std::string all;
    char buffer[4096];
    off_t offset = 0;
    ssize_t n = 0;
    // pread() takes its own offset, so reading does not move the file position that standard error
    // shares and goes on writing at.
    while ((n = ::pread(m_file, buffer, sizeof buffer, offset)) > 0) {
        all.append(buffer, size_t(n));
        offset += n;
    }
    return QString::fromStdString(all);
}

} // namespace testsupport
