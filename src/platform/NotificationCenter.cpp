/*
 * Delivers named notifications synchronously to registered observers, and ties a registration to
 * an object's lifetime through ScopedObserver. Posting copies the matching entries under the lock,
 * then calls them one by one with the lock free. Observers added during a post are therefore first
 * called by the next one.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Observer observer)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    // Held by shared pointer so a post under way can finish calling an observer that has just been
    // removed.
    m_entries.push_back({token, name, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::postNotification(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    // Observers run without the lock held, so they may post or (un)register.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries)
            if (e.name == name)
                targets.emplace_back(e.token, e.observer);
    }
    const Notification notification{name, object, userInfo};
    for (auto& [token, observer] : targets) {
        // An earlier observer may have removed a later one: if A removes B, B is still in the
        // copied list but is skipped here.
        bool stillRegistered;
        {
            std::lock_guard lock(m_mutex);
            stillRegistered = std::any_of(m_entries.begin(), m_entries.end(),
                                          [t = token](const Entry& e) { return e.token == t; });
        }
        if (stillRegistered)
            (*observer)(notification);
    }
}

ScopedObserver::ScopedObserver(const QString& name, NotificationCenter::Observer observer, NotificationCenter& center)
    : m_center(&center)
    , m_token(center.addObserver(name, std::move(observer)))
{
}

ScopedObserver::~ScopedObserver()
{
    if (m_center)
        m_center->removeObserver(m_token);
}

ScopedObserver::ScopedObserver(ScopedObserver&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr))
    , m_token(std::exchange(other.m_token, 0))
{
}

ScopedObserver& ScopedObserver::operator=(ScopedObserver&& other) noexcept
{
    if (this != &other) {
        // The registration held so far is dropped first; its token would otherwise be lost and the
        // observer never removed.
        if (m_center)
            m_center->removeObserver(m_token);
        m_center = std::exchange(other.m_center, nullptr);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

} // namespace platform
