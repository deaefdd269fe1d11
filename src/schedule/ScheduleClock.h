#pragma once
// Where the schedule takes the time from. The program uses the system clock
// in local time; tests hand in a clock of their own (a chosen instant in a
// chosen zone), so that days, weekdays and daylight-saving changes pass
// without waiting for them.
//
// Thread-safe: now() is called from the runner thread, the main thread and
// the editor's creation queue.

#include <QDateTime>

class ScheduleClock {
public:
    virtual ~ScheduleClock() = default;
    // The current instant, in the zone whose calendar days and times of day count.
    virtual QDateTime now() const = 0;

    // The system clock in local time.
    static const ScheduleClock& system();
};
