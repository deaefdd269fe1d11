#pragma once
// Named notifications between parts that do not know each other.
// post() calls every matching observer synchronously on the posting thread, in
// the order they were added; an observer that touches windows hands its work
// to the main queue itself (platform/DispatchQueue.h).
//
// Thread-safe: add, remove and post may be called from any thread. An observer
// may remove itself (or others) while being called. A post already under way
// on another thread may still call an observer just removed, so an observer
// owned by a window removes itself on the main thread and its posters hand
// their work to the main queue.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    QVariant object;     // the sender's object, or invalid
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // Observes every notification of that name. Returns a token for removeObserver().
    Token addObserver(const QString& name, Observer observer);
    void removeObserver(Token token);
    void postNotification(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

private:
    struct Entry {
        Token token;
        QString name;
        std::shared_ptr<Observer> observer;
    };
    std::mutex m_mutex; // guards m_entries and m_nextToken
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};

// Removes its observer when it goes out of scope.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(const QString& name, NotificationCenter::Observer observer,
                   NotificationCenter& center = NotificationCenter::defaultCenter());
    ~ScopedObserver();
    ScopedObserver(ScopedObserver&& other) noexcept;
    ScopedObserver& operator=(ScopedObserver&& other) noexcept;
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

private:
    NotificationCenter* m_center = nullptr;
    NotificationCenter::Token m_token = 0;
};

} // namespace platform
