/*
 * Keeps a domain's values in memory and mirrors them to a JSON file. Lookups and changes lock the
 * object and first run refreshLocked(), which parses the file again only when its time or size
 * differs from the last one seen, or when the last read failed. A change marks the map dirty and
 * notes its key; synchronize() then writes the whole map and clears both marks. A process-wide
 * registry hands out one shared object per domain name, so its holders see each other's changes
 * before they reach the disk.
 */
#include "platform/UserDefaults.h"

#include "platform/BundleInfo.h"
#include "platform/StandardPaths.h"
#include "platform/SystemLog.h"
#include "platform/TypedValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace platform {
namespace {

struct Registry {
    QMutex mutex; // guards domains
    QHash<QString, std::shared_ptr<UserDefaults>> domains;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// A domain name becomes a file name; it may not walk out of the folder.
bool isSafeDomainName(const QString& domain)
{
    return !domain.isEmpty() && !domain.contains(QLatin1Char('/')) && domain != QLatin1String(".")
        && domain != QLatin1String("..");
}

} // namespace

QString UserDefaults::directory()
{
    return StandardPaths::folder(StandardPaths::Folder::Config) + QStringLiteral("/reelwright");
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    return persistentDomain(BundleInfo::bundleIdentifier());
}

std::shared_ptr<UserDefaults> UserDefaults::persistentDomain(const QString& domain)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.domains.find(domain);
    if (it != r.domains.end())
        return it.value();
    // Created under the registry lock, so two threads asking for the same new domain get one
    // object. Nothing is read yet; the first access does that.
    auto defaults = std::make_shared<UserDefaults>(domain);
    r.domains.insert(domain, defaults);
    return defaults;
}

bool UserDefaults::domainExists(const QString& domain)
{
    if (!isSafeDomainName(domain))
        return false;
    return QFileInfo(directory() + QLatin1Char('/') + domain + QStringLiteral(".json")).isFile();
}

void UserDefaults::resetAll()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Objects that callers still hold live on outside the registry. A later request for the same
    // name makes a second, separate object.
    r.domains.clear();
}

// The path is fixed here, so a later change of the config folder does not reach this object. A
// refused name leaves the path empty: values then live in memory only and synchronize() returns
// false.
UserDefaults::UserDefaults(const QString& domain)
    : m_domain(domain)
    , m_path(isSafeDomainName(domain) ? directory() + QLatin1Char('/') + domain + QStringLiteral(".json")
                                      : QString())
{
}

void UserDefaults::refreshLocked() const
{
    // Unsaved changes keep the file from being read over them, except after a failed read, when
    // its contents must still be fetched and merged.
    if (m_path.isEmpty() || (m_dirty && !m_readFailed))
        return;
    const QFileInfo info(m_path);
    // A missing file counts as a null time and size -1, so creating or deleting it shows up as a
    // change too.
    QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    qint64 size = info.exists() ? info.size() : -1;
    if (m_loaded && !m_readFailed && modified == m_loadedModified && size == m_loadedSize)
        return;

    // Filled aside and assigned only at the end, so the early returns below leave the known values
    // untouched.
    QVariantMap values;
    if (size >= 0) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            readFailedLocked(file.errorString());
            return;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            readFailedLocked(file.errorString());
            return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            if (!setDamagedFileAsideLocked()) {
                readFailedLocked(QStringLiteral("it is damaged and could not be set aside"));
                return;
            }
            // The path is free after the rename, so the state to remember is that of a missing
            // file.
            modified = QDateTime();
            size = -1;
        } else {
            const QJsonObject root = doc.object();
            for (auto it = root.begin(); it != root.end(); ++it) {
                // One unreadable value costs only that key.
                if (auto value = TypedValue::decode(it.value()))
                    values.insert(it.key(), *value);
            }
        }
    }
    // Changes not written yet lie over what the file holds.
    if (m_dirty) {
        // If the file holds a=1 and b=5 and a was set to 2 here, the result is a=2 and b=5. A
        // changed key that m_values lacks was removed, so it is dropped.
        for (const QString& key : m_changedKeys) {
            const auto known = m_values.constFind(key);
            if (known != m_values.constEnd())
                values.insert(key, known.value());
            else
                values.remove(key);
        }
    }
    if (m_readFailed)
        systemLog(QStringLiteral("settings: %1 could be read again").arg(m_path));
    // m_dirty stays set after a merge, because the merged changes are still not on disk.
    m_values = values;
    m_loaded = true;
    m_readFailed = false;
    m_loadedModified = modified;
    m_loadedSize = size;
}

void UserDefaults::readFailedLocked(const QString& reason) const
{
    if (!m_readFailed)
        systemLog(QStringLiteral("settings: cannot read %1 (%2); the settings known so far are kept and the file is "
                                 "read again at the next use")
                      .arg(m_path, reason),
                  LogLevel::Warning);
    // While this is set, refreshLocked() reads again even if time and size match.
    m_readFailed = true;
}

bool UserDefaults::setDamagedFileAsideLocked() const
{
    QString aside = m_path + QStringLiteral(".damaged");
    // exists() follows links and is false for a dangling one, hence the second test.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = m_path + QStringLiteral(".damaged-%1").arg(n);
    if (!QFile::rename(m_path, aside))
        return false;
    systemLog(QStringLiteral("settings: %1 is damaged; it was kept as %2 and its settings start afresh")
                  .arg(m_path, aside),
              LogLevel::Warning);
    return true;
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    refreshLocked();
    return m_values.contains(key);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    refreshLocked();
    return m_values.keys();
}

std::optional<QVariant> UserDefaults::object(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    refreshLocked();
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return it.value();
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    refreshLocked();
    m_values.insert(key, value);
    m_dirty = true;
    m_changedKeys.insert(key);
}

void UserDefaults::removeObject(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    refreshLocked();
    // Unread, the file may hold the key: its removal is kept for then.
    if (m_values.remove(key) > 0 || m_readFailed) {
        m_dirty = true;
        m_changedKeys.insert(key);
    }
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    // With nothing to write, this only picks up outside changes; the result tells whether the
    // domain has a file path.
    if (!m_dirty) {
        refreshLocked();
        return !m_path.isEmpty();
    }
    return writeLocked();
}

bool UserDefaults::writeLocked()
{
    if (m_path.isEmpty())
        return false;
    // A file not read yet is never replaced: the settings it holds would go.
    if (m_readFailed) {
        // A successful read also merges the pending changes, so the map written below holds both.
        refreshLocked();
        if (m_readFailed)
            return false;
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QJsonObject root;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        root.insert(it.key(), TypedValue::encode(it.value()));

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write is remembered by QSaveFile and makes commit() fail, so checking there is
    // enough.
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        systemLog(QStringLiteral("settings: cannot write %1: %2").arg(m_path, file.errorString()));
        return false;
    }
    // Reached only after the commit; the failures above leave the changes pending for the next
    // call.
    m_dirty = false;
    m_changedKeys.clear();
    const QFileInfo info(m_path);
    m_loaded = true;
    // Taking over the new file's time and size keeps the next access from parsing what was just
    // written.
    m_loadedModified = info.lastModified();
    m_loadedSize = info.size();
    return true;
}

} // namespace platform
