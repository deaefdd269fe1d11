#pragma once
// A schedule clock that stands still until the test moves it. Its instants
// are in the zone the test chooses, so days and daylight-saving changes come
// when the test says.

#include "schedule/ScheduleClock.h"

#include <QTimeZone>
#include <mutex>

class ManualClock final : public ScheduleClock {
public:
    explicit ManualClock(const QDateTime& now) : m_now(now) {}

    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void set(const QDateTime& now)
    {
        std::lock_guard lock(m_mutex);
        m_now = now;
    }
    void advanceMs(qint64 ms)
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(ms);
    }

private:
    mutable std::mutex m_mutex; // guards m_now
    QDateTime m_now;
};

// Berlin: daylight saving from the last Sunday of March 02:00 (clocks jump
// to 03:00) to the last Sunday of October 03:00 (back to 02:00).
inline QTimeZone berlin()
{
    return QTimeZone(QByteArrayLiteral("Europe/Berlin"));
}

inline QDateTime inBerlin(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), berlin());
}
