/*
 * Keeps one process-wide set of resolved paths under a mutex. claim, release and isUploading
 * resolve a path the same way, so a claim made under one spelling is found under another.
 */
#include "sharing/UploadingFiles.h"

#include <QFileInfo>
#include <QSet>
#include <mutex>

namespace UploadingFiles {
namespace {

std::mutex g_mutex; // guards g_files
QSet<QString> g_files;

// One file under two spellings ("a/../b.mp4") is still one file.
QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist; the absolute path then serves
    // as the key.
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

} // namespace

bool claim(const QString& path)
{
    std::lock_guard lock(g_mutex);
    const QString key = canonical(path);
    // Test and insert share one lock, so of two threads claiming the same file just one gets true.
    if (g_files.contains(key))
        return false;
    g_files.insert(key);
    return true;
}

void release(const QString& path)
{
    std::lock_guard lock(g_mutex);
    g_files.remove(canonical(path));
}

bool isUploading(const QString& path)
{
    std::lock_guard lock(g_mutex);
    return g_files.contains(canonical(path));
}

} // namespace UploadingFiles
