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
    r.domains.clear();
}

UserDefaults::UserDefaults(const QString& domain)
    : m_domain(domain)
    , m_path(isSafeDomainName(domain) ? directory() + QLatin1Char('/') + domain + QStringLiteral(".json")
                                      : QString())
{
}

void UserDefaults::refreshLocked() const
{
    if (m_path.isEmpty() || m_dirty)
        return;
    const QFileInfo info(m_path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (m_loaded && modified == m_loadedModified && size == m_loadedSize)
        return;

    m_loaded = true;
    m_loadedModified = modified;
    m_loadedSize = size;
    m_values.clear();
    if (size < 0)
        return;

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        systemLog(QStringLiteral("settings: cannot read %1: %2").arg(m_path, file.errorString()));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        systemLog(QStringLiteral("settings: %1 is damaged and is ignored").arg(m_path));
        return;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // One unreadable value costs only that key.
        if (auto value = TypedValue::decode(it.value()))
            m_values.insert(it.key(), *value);
    }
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
}

void UserDefaults::removeObject(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    refreshLocked();
    if (m_values.remove(key) > 0)
        m_dirty = true;
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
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
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QJsonObject root;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        root.insert(it.key(), TypedValue::encode(it.value()));

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        systemLog(QStringLiteral("settings: cannot write %1: %2").arg(m_path, file.errorString()));
        return false;
    }
    m_dirty = false;
    const QFileInfo info(m_path);
    m_loaded = true;
    m_loadedModified = info.lastModified();
    m_loadedSize = info.size();
    return true;
}

} // namespace platform
