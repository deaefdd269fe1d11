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
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// A locked keyring may ask the user to unlock it; an answer is waited for
// this long. A Secret Service that does not answer in time (a prompt nobody
// sees) is not asked again in this session.
constexpr auto kServiceTimeout = std::chrono::seconds(30);

std::mutex g_mutex; // guards g_memory and g_noticeGiven
QHash<QString, QString> g_memory; // secrets kept for the session when no Secret Service answers
bool g_noticeGiven = false;
std::atomic<bool> g_persistent{true};
std::atomic<bool> g_gaveUp{false};

// Cancels a Secret Service call that takes longer than kServiceTimeout.
class Deadline {
public:
    Deadline()
        : m_cancellable(g_cancellable_new())
        , m_watchdog([this] {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, kServiceTimeout, [this] { return m_done; })) {
                g_gaveUp = true;
                g_cancellable_cancel(m_cancellable);
            }
        })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_watchdog.join();
        g_object_unref(m_cancellable);
    }
    GCancellable* cancellable() const { return m_cancellable; }

private:
    GCancellable* m_cancellable;
    std::mutex m_mutex; // guards m_done
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_watchdog; // last: starts once the members above exist
};

// Frees a GError and notes (once) that secrets stay in memory.
void serviceFailed(GError* error)
{
    g_persistent = false;
    std::lock_guard lock(g_mutex);
    if (!g_noticeGiven) {
        g_noticeGiven = true;
        systemLog(QStringLiteral("the Secret Service is not available (%1): passwords are kept for this session only")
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
    gboolean saved = false;
    if (!g_gaveUp) {
        Deadline deadline;
        saved = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(),
                                           deadline.cancellable(), &error, "application",
                                           a.application.constData(), "name", a.name.constData(), "settings",
                                           a.settings.constData(), nullptr);
    }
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
    gchar* found = nullptr;
    if (!g_gaveUp) {
        Deadline deadline;
        found = secret_password_lookup_sync(schema(), deadline.cancellable(), &error, "application",
                                            a.application.constData(), "name", a.name.constData(), "settings",
                                            a.settings.constData(), nullptr);
    }
    if (error || g_gaveUp) {
        serviceFailed(error);
        if (found)
            secret_password_free(found);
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
    if (g_gaveUp)
        return;
    GError* error = nullptr;
    Deadline deadline;
    secret_password_clear_sync(schema(), deadline.cancellable(), &error, "application", a.application.constData(),
                               "name", a.name.constData(), "settings", a.settings.constData(), nullptr);
    if (error)
        serviceFailed(error);
    else
        g_persistent = true;
}

bool isPersistent()
{
    return g_persistent;
}

void keepInMemoryOnly()
{
    {
        std::lock_guard lock(g_mutex);
        g_noticeGiven = true;
    }
    g_persistent = false;
    g_gaveUp = true;
}

} // namespace platform::SecretStore
