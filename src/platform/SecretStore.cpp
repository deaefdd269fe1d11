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
// What this session saved or removed without the Secret Service taking it:
// a secret, or nothing for a removal. It wins over what the keyring holds.
QHash<QString, std::optional<QString>> g_memory;
bool g_noticeGiven = false;
std::atomic<bool> g_persistent{true};
std::atomic<bool> g_gaveUp{false};     // the Secret Service did not answer in time
std::atomic<bool> g_memoryOnly{false}; // keepInMemoryOnly()

// Whether the Secret Service is asked at all.
bool keyringOff()
{
    return g_gaveUp || g_memoryOnly;
}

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

// Notes (once) that secrets stay in memory.
void serviceFailed(const GError* error)
{
    g_persistent = false;
    std::lock_guard lock(g_mutex);
    if (!g_noticeGiven) {
        g_noticeGiven = true;
        systemLog(QStringLiteral("the Secret Service is not available (%1): passwords are kept for this session only")
                      .arg(QString::fromUtf8(error ? error->message : "it did not answer in time")),
                  LogLevel::Warning);
    }
}

// No Secret Service to ask: no session bus, nobody owns the name. Such a
// keyring holds nothing this session could read (a call cut short by the
// deadline, or a service that failed, is not that).
bool isNoService(const GError* error)
{
    if (error->domain == G_IO_ERROR)
        return error->code != G_IO_ERROR_CANCELLED && error->code != G_IO_ERROR_TIMED_OUT;
    if (error->domain == G_DBUS_ERROR)
        return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
               || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED
               || error->code == G_DBUS_ERROR_SPAWN_FAILED || error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED;
    return false;
}

QString memoryKey(const Attributes& a)
{
    return QString::fromUtf8(a.settings + '\n' + a.name);
}

// What this session saved without the keyring, if anything.
std::optional<std::optional<QString>> fromMemory(const Attributes& a)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_memory.constFind(memoryKey(a));
    if (it == g_memory.constEnd())
        return std::nullopt;
    return *it;
}

void keepInMemory(const Attributes& a, const std::optional<QString>& secret)
{
    std::lock_guard lock(g_mutex);
    g_memory.insert(memoryKey(a), secret);
}

void forgetFromMemory(const Attributes& a)
{
    std::lock_guard lock(g_mutex);
    g_memory.remove(memoryKey(a));
}

// Whether the keyring holds the item at all, locked or not (nothing is
// unlocked or read); nothing when the Secret Service could not be asked.
std::optional<bool> itemExists(const Attributes& a)
{
    if (keyringOff())
        return std::nullopt;
    GError* error = nullptr;
    GList* items = nullptr;
    {
        Deadline deadline;
        items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, deadline.cancellable(), &error,
                                            "application", a.application.constData(), "name", a.name.constData(),
                                            "settings", a.settings.constData(), nullptr);
    }
    const bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    if (error) {
        serviceFailed(error);
        g_error_free(error);
        return std::nullopt;
    }
    return found;
}

bool storeInKeyring(const Attributes& a, const QString& secret, GError** error)
{
    if (keyringOff())
        return false;
    const QByteArray value = secret.toUtf8();
    const QByteArray label = QStringLiteral("Reelwright: %1").arg(QString::fromUtf8(a.name)).toUtf8();
    Deadline deadline;
    return secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(),
                                      deadline.cancellable(), error, "application", a.application.constData(), "name",
                                      a.name.constData(), "settings", a.settings.constData(), nullptr);
}

// True once no item is left. A locked keyring deletes nothing and says no
// more than that nothing was deleted, so what is left is looked for.
bool clearFromKeyring(const Attributes& a, GError** error)
{
    if (keyringOff())
        return false;
    {
        Deadline deadline;
        secret_password_clear_sync(schema(), deadline.cancellable(), error, "application", a.application.constData(),
                                   "name", a.name.constData(), "settings", a.settings.constData(), nullptr);
    }
    if (*error)
        return false;
    return itemExists(a) == false;
}

} // namespace

bool store(const QString& name, const QString& secret)
{
    Attributes a;
    a.name = name.toUtf8();
    GError* error = nullptr;
    const bool taken = secret.isEmpty() ? clearFromKeyring(a, &error) : storeInKeyring(a, secret, &error);
    if (taken && !error) {
        g_persistent = true;
        forgetFromMemory(a);
        return true;
    }
    keepInMemory(a, secret.isEmpty() ? std::nullopt : std::optional<QString>(secret));
    if (error || keyringOff())
        serviceFailed(error);
    if (error)
        g_error_free(error);
    return false;
}

ReadResult read(const QString& name)
{
    Attributes a;
    a.name = name.toUtf8();
    if (const auto kept = fromMemory(a)) {
        if (*kept)
            return {ReadState::Found, **kept};
        return {ReadState::None, {}};
    }
    if (g_memoryOnly)
        return {ReadState::None, {}};
    if (g_gaveUp)
        return {ReadState::Unreadable, {}};
    GError* error = nullptr;
    gchar* found = nullptr;
    {
        Deadline deadline;
        found = secret_password_lookup_sync(schema(), deadline.cancellable(), &error, "application",
                                            a.application.constData(), "name", a.name.constData(), "settings",
                                            a.settings.constData(), nullptr);
    }
    if (error || g_gaveUp) {
        if (found)
            secret_password_free(found);
        serviceFailed(error);
        const bool noService = error && isNoService(error);
        if (error)
            g_error_free(error);
        return {noService ? ReadState::None : ReadState::Unreadable, {}};
    }
    g_persistent = true;
    if (found) {
        const QString value = QString::fromUtf8(found);
        secret_password_free(found);
        return {ReadState::Found, value};
    }
    // Nothing given: no item, or one the keyring kept locked.
    const auto exists = itemExists(a);
    return {exists == false ? ReadState::None : ReadState::Unreadable, {}};
}

std::optional<QString> lookup(const QString& name)
{
    const ReadResult result = read(name);
    if (result.state == ReadState::Found)
        return result.secret;
    return std::nullopt;
}

void clear(const QString& name)
{
    store(name, QString());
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
    g_memoryOnly = true;
}

} // namespace platform::SecretStore
