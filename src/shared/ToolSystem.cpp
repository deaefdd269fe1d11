/*
 * Holds off system sleep and the screen saver through two separate switches. Keep-awake owns a
 * main-thread timer and a sleep inhibitor fetched in the background; the recording flag drives a
 * screen-saver inhibitor on its own serial queue and decides whether a timer tick resets the
 * screen saver. The parts meet only in an atomic flag, a mutex-guarded inhibitor state and a
 * cookie confined to its queue. Since inhibitor requests finish late, a generation number tells
 * whether their result is still wanted.
 */
#include "shared/ToolSystem.h"

#include "platform/DispatchQueue.h"
#include "platform/Logind.h"
#include "platform/ScreenSaver.h"
#include "platform/UserDefaults.h"
#include "shared/CommLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace {

constexpr int kKeepAwakeIntervalMs = 30000;
const char* const kTimerName = "ToolSystem.keepAwake";
const QString kWho = QStringLiteral("Reelwright");

// The timer; touched on the main thread only.
QPointer<QTimer>& keepAwakeTimer()
{
    // A QPointer becomes null by itself when the application object destroys the timer as its
    // child, so a stale pointer is never tested or deleted.
    static QPointer<QTimer> timer;
    return timer;
}

std::atomic<bool> g_recording{false};
std::atomic<quint64> g_ticks{0};

struct SleepInhibitor {
    std::mutex mutex; // guards every member below
    platform::Logind::InhibitLock lock;
    quint64 generation = 0; // a request of an older generation is dropped
    bool wanted = false;
};
SleepInhibitor& sleepInhibitor()
{
    static SleepInhibitor state;
    return state;
}

// Screen-saver inhibit and uninhibit run in order on one queue of their own.
// Never destroyed: the queue may still work while the process exits.
platform::SerialQueue& screenSaverQueue()
{
    static auto* queue = new platform::SerialQueue(QStringLiteral("ToolSystem.screenSaver"));
    return *queue;
}
std::optional<quint32> g_screenSaverCookie; // screenSaverQueue only

// Counts each firing, recording or not, and touches the screen saver only during a recording.
void tick()
{
    g_ticks.fetch_add(1);
    if (g_recording.load())
        platform::ScreenSaver::reset();
}

void requestSleepInhibitor()
{
    SleepInhibitor& state = sleepInhibitor();
    quint64 generation = 0;
    {
        // The mutex is held only to register the request, not during the logind call, so turning
        // keep-awake off never waits for logind.
        std::lock_guard lock(state.mutex);
        state.wanted = true;
        generation = ++state.generation;
    }
    platform::GlobalQueue::async([generation] {
        platform::Error error;
        platform::Logind::InhibitLock taken = platform::Logind::inhibit(
            QStringLiteral("sleep"), kWho, QStringLiteral("Recording or waiting for a scheduled recording"),
            QStringLiteral("block"), &error);
        if (!taken.isHeld()) {
            CommLog::W(QStringLiteral("No sleep inhibitor: %1").arg(error.localizedDescription()));
            return;
        }
        SleepInhibitor& s = sleepInhibitor();
        std::lock_guard lock(s.mutex);
        // The generation catches what the wanted flag alone would miss. If keep-awake goes on (1),
        // off (2) and on again (3), the slow answer to request 1 finds wanted true but 1 is not 3,
        // so it is dropped and request 3 supplies the lock.
        if (s.wanted && s.generation == generation && !s.lock.isHeld())
            s.lock = std::move(taken);
        // else the lock closes here: keep-awake was turned off meanwhile
    });
}

void dropSleepInhibitor()
{
    SleepInhibitor& state = sleepInhibitor();
    std::lock_guard lock(state.mutex);
    state.wanted = false;
    // Invalidates requests still under way, so one that finishes after this point cannot bring the
    // inhibitor back.
    ++state.generation;
    state.lock.release();
}

} // namespace

void ToolSystem::setAllowKeepSystemWakeEnable(bool enable)
{
    QPointer<QTimer>& timer = keepAwakeTimer();
    if (!enable) {
        if (!timer)
            return;
        // Deleting the timer also discards its queued first tick, because the timer is that call's
        // context object.
        delete timer.data();
        timer = nullptr;
        dropSleepInhibitor();
        return;
    }
    if (timer)
        return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setObjectName(QString::fromLatin1(kTimerName));
    timer->setInterval(kKeepAwakeIntervalMs);
    QObject::connect(timer.data(), &QTimer::timeout, timer.data(), &tick);
    timer->start();
    // The first firing comes at once, on the next pass of the event loop.
    QMetaObject::invokeMethod(timer.data(), &tick, Qt::QueuedConnection);
    requestSleepInhibitor();
}

bool ToolSystem::isKeepSystemWakeEnabled() { return !keepAwakeTimer().isNull(); }

void ToolSystem::setRecordingActive(bool active)
{
    // exchange returns the previous value, so repeated calls with the same state queue nothing,
    // and of two threads setting the same new state just one goes on.
    if (g_recording.exchange(active) == active)
        return;
    // Independent of keep-awake: this inhibitor is requested even when no timer exists. Checking
    // the cookie inside the queue means uninhibit runs only for an inhibit that produced one.
    screenSaverQueue().async([active] {
        if (active && !g_screenSaverCookie) {
            g_screenSaverCookie = platform::ScreenSaver::inhibit(kWho, QStringLiteral("Recording the screen"));
        } else if (!active && g_screenSaverCookie) {
            platform::ScreenSaver::uninhibit(*g_screenSaverCookie);
            g_screenSaverCookie.reset();
        }
    });
}

bool ToolSystem::isRecordingActive() { return g_recording.load(); }

// The timer stays, so isKeepSystemWakeEnabled() still says yes and enabling again returns early.
// Getting the inhibitor back takes a disable followed by an enable.
void ToolSystem::releaseSleepInhibitor() { dropSleepInhibitor(); }

// Stays false for a while after enabling, until the background request has stored its lock, and
// for good if that request fails.
bool ToolSystem::holdsSleepInhibitor()
{
    SleepInhibitor& state = sleepInhibitor();
    std::lock_guard lock(state.mutex);
    return state.lock.isHeld();
}

quint64 ToolSystem::keepAwakeTickCount() { return g_ticks.load(); }

void ToolSystem::setSystemDefaultTooltipsShowTimeInterval(double interval)
{
    // The whole part; values beyond what the setting can hold are clamped.
    qint64 whole = 0;
    if (std::isfinite(interval)) {
        const double truncated = std::trunc(interval);
        // The largest qint64 rounds up to 2^63 as a double, so >= is needed to keep that value
        // away from the cast. In range, 2.9 gives 2 and -2.9 gives -2; NaN and infinities leave 0.
        if (truncated >= double(std::numeric_limits<qint64>::max()))
            whole = std::numeric_limits<qint64>::max();
        else if (truncated <= double(std::numeric_limits<qint64>::min()))
            whole = std::numeric_limits<qint64>::min();
        else
            whole = qint64(truncated);
    }
    auto defaults = platform::UserDefaults::standard();
    defaults->setObject(QStringLiteral("NSInitialToolTipDelay"), whole);
    defaults->synchronize();
}

QDateTime ToolSystem::getNowDateFromatAnyDate(const QDateTime& date)
{
    if (!date.isValid())
        return date;
    // Shifts the moment itself, not just its display: 10:00 UTC in a zone two hours ahead becomes
    // 12:00 UTC. The offset is taken at the given date, so daylight saving time is respected.
    return date.addSecs(date.toLocalTime().offsetFromUtc());
}
