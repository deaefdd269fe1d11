/*
 * Maps a folder kind to a path, from Qt for movies and from the XDG variables for the rest. It
 * only computes the path and creates no folder.
 */
#include "platform/StandardPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace platform::StandardPaths {
namespace {

QString xdgOr(const char* variable, const QString& homeRelative)
{
    // For XDG_CACHE_HOME, "/tmp/c/" gives "/tmp/c", while unset, empty or "c" gives ".cache" in
    // the home folder.
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + homeRelative);
}

} // namespace

QString folder(Folder kind)
{
    switch (kind) {
    case Folder::Movies: {
        // QStandardPaths reads user-dirs.dirs, which names the localised Videos folder.
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        return movies.isEmpty() ? QDir::homePath() + QStringLiteral("/Videos") : movies;
    }
    case Folder::Caches:
        return xdgOr("XDG_CACHE_HOME", QStringLiteral(".cache"));
    case Folder::Applications:
        return xdgOr("XDG_DATA_HOME", QStringLiteral(".local/share"));
    case Folder::Config:
        return xdgOr("XDG_CONFIG_HOME", QStringLiteral(".config"));
    }
    // Reached only by a value outside the enum, so that the result is still a folder.
    return QDir::homePath();
}

} // namespace platform::StandardPaths
