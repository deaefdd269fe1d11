/*
 * Supplies one shared clock, created thread-safely on first use, that reads local time.
 */
#include "schedule/ScheduleClock.h"

namespace {

class SystemClock final : public ScheduleClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

const ScheduleClock& ScheduleClock::system()
{
    static const SystemClock clock;
    return clock;
}
