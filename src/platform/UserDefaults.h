#pragma once
// Per-user settings, one file per domain:
//   $XDG_CONFIG_HOME/reelwright/<domain>.json
// Values keep their kind (platform/TypedValue.h). A write changes memory at
// once; synchronize() puts the whole domain on disk atomically (write to a
// temporary file, then rename), so a crash never leaves a half-written file.
// A file changed on disk by someone else is read again at the next access
// when this process holds no unsaved change.
//
// Nothing stored is lost to a failed read: a file that cannot be read now
// (no free descriptors, an I/O error) keeps what was known, is tried again at
// the next access, and is never overwritten before it has been read; changes
// made meanwhile are kept and laid over it once it is. A file that does not
// parse is renamed aside ("<file>.damaged", then "-2", "-3"...) and logged
// before anything new is written.
//
// Thread-safe: every member may be called from any thread.

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace platform {

class UserDefaults {
public:
    // The program's own domain (BundleInfo::bundleIdentifier()).
    static std::shared_ptr<UserDefaults> standard();
    // Any named domain; the file need not exist yet.
    static std::shared_ptr<UserDefaults> persistentDomain(const QString& domain);
    // True when a settings file of that domain exists.
    static bool domainExists(const QString& domain);
    // Folder holding the domain files.
    static QString directory();
    // Forgets every open domain so that the next access reads the files again
    // (tests point XDG_CONFIG_HOME elsewhere between cases).
    static void resetAll();

    QString domain() const { return m_domain; }
    QString filePath() const { return m_path; }

    bool contains(const QString& key) const;
    QStringList keys() const;
    // Nothing when the key is absent.
    std::optional<QVariant> object(const QString& key) const;
    void setObject(const QString& key, const QVariant& value);
    void removeObject(const QString& key);
    // Writes the domain to disk; false when the file could not be written.
    bool synchronize();

    explicit UserDefaults(const QString& domain);

private:
    void refreshLocked() const;
    // Logs a failed read once and keeps what is known.
    void readFailedLocked(const QString& reason) const;
    // Renames a damaged file aside; false when that failed.
    bool setDamagedFileAsideLocked() const;
    bool writeLocked();

    const QString m_domain;
    const QString m_path;

    mutable QMutex m_mutex; // guards everything below
    mutable QVariantMap m_values;
    mutable QDateTime m_loadedModified;
    mutable qint64 m_loadedSize = -1;
    mutable bool m_loaded = false;
    // The file exists but its last read failed: its values are not known.
    mutable bool m_readFailed = false;
    bool m_dirty = false;
    QSet<QString> m_changedKeys; // set or removed since the last write
};

} // namespace platform
