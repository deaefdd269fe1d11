#include "platform/SecretStore.h"

#include "platform/BundleInfo.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QHash>
#include <atomic>
#include <mutex>

namespace platform::SecretStore {
namespace {

const SecretSchema* schema()
{
    static const SecretSchema value = {
        "com.brindleway.reelwright.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"settings", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

struct Attributes {
    QByteArray application = BundleInfo::bundleIdentifier().toUtf8();
    QByteArray name;
    QByteArray settings = UserDefaults::directory().toUtf8();
};

std::mutex g_mutex; // guards g_memory and g_noticeGiven
QHash<QString, QString> g_memory; // secrets kept for the session when no Secret Service answers
bool g_noticeGiven = false;
std::atomic<bool> g_persistent{true};

// Frees a GError and notes (once) that secrets stay in memory.
void serviceFailed(GError* error)
{
    g_persistent = false;
    std::lock_guard lock(g_mutex);
    if (!g_noticeGiven) {
        g_noticeGiven = true;
        systemLog(QStringLiteral("no Secret Service (%1): passwords are kept for this session only")
                      .arg(QString::fromUtf8(error ? error->message : "unknown error")),
                  LogLevel::Warning);
    }
    if (error)
        g_error_free(error);
}

QString memoryKey(const Attributes& a)
{
    return QString::fromUtf8(a.settings + '\n' + a.name);
}

} // namespace

bool store(const QString& name, const QString& secret)
{
    if (secret.isEmpty()) {
        clear(name);
        return true;
    }
    Attributes a;
    a.name = name.toUtf8();
    const QByteArray value = secret.toUtf8();
    const QByteArray label = QStringLiteral("Reelwright: %1").arg(name).toUtf8();
    GError* error = nullptr;
    const gboolean saved = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                      value.constData(), nullptr, &error, "application",
                                                      a.application.constData(), "name", a.name.constData(),
                                                      "settings", a.settings.constData(), nullptr);
    std::unique_lock lock(g_mutex);
    if (saved && !error) {
        g_persistent = true;
        g_memory.remove(memoryKey(a));
        return true;
    }
    g_memory.insert(memoryKey(a), secret);
    lock.unlock();
    serviceFailed(error);
    return false;
}

std::optional<QString> lookup(const QString& name)
{
    Attributes a;
    a.name = name.toUtf8();
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "application", a.application.constData(),
                                               "name", a.name.constData(), "settings", a.settings.constData(),
                                               nullptr);
    if (error) {
        serviceFailed(error);
    } else {
        g_persistent = true;
        if (found) {
            const QString value = QString::fromUtf8(found);
            secret_password_free(found);
            return value;
        }
    }
    std::lock_guard lock(g_mutex);
    const auto it = g_memory.constFind(memoryKey(a));
    if (it != g_memory.constEnd())
        return *it;
    return std::nullopt;
}

void clear(const QString& name)
{
    Attributes a;
    a.name = name.toUtf8();
    {
        std::lock_guard lock(g_mutex);
        g_memory.remove(memoryKey(a));
    }
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "application", a.application.constData(), "name",
                               a.name.constData(), "settings", a.settings.constData(), nullptr);
    if (error)
        serviceFailed(error);
    else
        g_persistent = true;
}

bool isPersistent()
{
    return g_persistent;
}

} // namespace platform::SecretStore
