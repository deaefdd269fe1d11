// The schedule runner: its thread, the passes and the decision what to do
// with the current task.
#include "schedule/ScheduleRunner.h"

#include "schedule/ScheduleRunnerDelegate.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/ToolString.h"

#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <limits>
#include <vector>

namespace {

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// The count-down title for a start `seconds` ahead: the text without its
// placeholder, directly followed by the time left.
QString countdownTitle(double seconds)
{
    const QString lead = ToolString::replaceString(text("Schedule:ClosestTaskCountdown"),
                                                   QStringLiteral("[#seconds#]"), QString());
    if (lead.isNull())
        return QStringLiteral("Error in closest task show");
    return lead + ToolString::stringFromDuration(seconds);
}

} // namespace

ScheduleRunner::ScheduleRunner(ScheduleRunnerDelegate* delegate, ScheduleTaskList& tasks, const ScheduleClock& clock)
    : m_delegate(delegate)
    , m_tasks(tasks)
    , m_clock(clock)
    , m_mainContext(std::make_unique<QObject>())
{
}

ScheduleRunner::~ScheduleRunner()
{
    stop();
}

// --- The schedule thread -----------------------------------------------------------

void ScheduleRunner::checkScheduleTask()
{
    std::lock_guard lock(m_threadMutex);
    if (m_thread.joinable() || m_stopping)
        return;
    m_thread = std::thread([this] {
        std::unique_lock lock(m_threadMutex);
        while (!m_stopping) {
            lock.unlock();
            runPass();
            lock.lock();
            // One second after every pass, whatever the pass did.
            m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; });
        }
    });
}

void ScheduleRunner::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_threadMutex);
        m_stopping = true;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void ScheduleRunner::runPass()
{
    const QDateTime now = m_clock.now();
    ScheduleTaskList::Lock guard = ScheduleTaskList::lock();

    // 1. A current task: keep it going, or let it go once its run is over.
    if (const ScheduleTaskRef current = m_tasks.CurrentRunningTask()) {
        if (current->m_completed) {
            m_tasks.removeTask(current);
            m_tasks.setCurrentRunningTask(nullptr);
            m_tasks.SaveTask();
            return;
        }
        const QString name = current->m_taskName;
        guard.unlock();
        postTitle(QStringLiteral("%1:%2").arg(text("Schedule:CurrentTask"), name), true);
        executeScheduleTask();
        return;
    }

    // 2. No task at all.
    const std::vector<ScheduleTaskRef> tasks = m_tasks.Tasks();
    if (tasks.empty()) {
        guard.unlock();
        const QString none = text("Schedule:NoScheduleTask");
        postTitle(none.isNull() ? QStringLiteral("Error in no task show") : none, true);
        return;
    }

    // 3. The closest start; one-off tasks whose start has passed leave the list.
    ScheduleTaskRef candidate;
    qint64 bestSeconds = std::numeric_limits<qint64>::max();
    qint64 candidateMs = 0;
    std::vector<ScheduleTaskRef> passed;
    for (const ScheduleTaskRef& task : tasks) {
        ScheduleTask& t = *task;
        // A start that fell between the last pass and this one.
        const bool missed = t.m_seenAhead && t.m_startAtTime.isValid() && t.m_startAtTime <= now
            && t.m_startAtTime.msecsTo(now) < kMissedStartGraceMs;
        if (t.m_isDailyTask && !missed) {
            const auto next = ScheduleTask::getDateFromDailyTime(t.m_startAtTime, t.m_weeksOn, now);
            if (!next)
                continue; // no weekday listed: it never comes due
            t.m_startAtTime = *next;
        }
        qint64 aheadMs = 0;
        if (!missed) {
            if (!(t.m_startAtTime > now)) {
                if (!t.m_isDailyTask) {
                    passed.push_back(task);
                    if (t.m_seenAhead)
                        CommLog::W(QStringLiteral("Schedule task \"%1\" came due while another task ran; it is "
                                                  "dropped unrecorded.")
                                       .arg(t.m_taskName));
                }
                continue;
            }
            aheadMs = now.msecsTo(t.m_startAtTime);
            t.m_status = ScheduleTaskStatus::Waiting;
            t.m_seenAhead = true;
        }
        const qint64 seconds = aheadMs / 1000;
        if (seconds < bestSeconds) {
            bestSeconds = seconds;
            candidate = task;
            candidateMs = aheadMs;
        }
    }

    // 4. Drop the passed tasks.
    if (!passed.empty()) {
        m_tasks.removeTasks(passed);
        m_tasks.SaveTask();
    }

    // 5. Start the closest task when it is less than a second away, or count down to it.
    if (!candidate) {
        guard.unlock();
        postTitle(QString(), false);
        return;
    }
    const double ahead = static_cast<double>(candidateMs) / 1000.0;
    if (ahead >= 1.0) {
        guard.unlock();
        postTitle(countdownTitle(ahead), true);
        return;
    }
    m_tasks.setCurrentRunningTask(candidate);
    candidate->m_seenAhead = false;
    guard.unlock();
    postTitle(QString(), false);
    executeScheduleTask();
    CommLog::I(QStringLiteral("Start schedule task"));
    CommLog::I(QStringLiteral("Task info:\n{\n%1\n}").arg(candidate->description()));
}

void ScheduleRunner::executeScheduleTask()
{
    const QDateTime now = m_clock.now();
    const ScheduleTaskRef task = m_tasks.CurrentRunningTask();
    if (!task)
        return;
    {
        const auto guard = ScheduleTaskList::lock();
        // Recording, or a start already asked of the record flow.
        if (task->m_isRuning)
            return;
        if (task->m_startRequestedAt.isValid() && task->m_startRequestedAt.msecsTo(now) < kStartRequestTimeoutMs)
            return;
    }
    // Another recording is under way: the task waits as current.
    if (m_delegate->isRecording()) {
        task->setStatus(ScheduleTaskStatus::Stopped);
        return;
    }

    ScheduleTaskList::Lock guard = ScheduleTaskList::lock();
    if (m_tasks.CurrentRunningTask() != task || task->m_isRuning)
        return; // ended or started on the main thread meanwhile
    if (task->m_repeatEnabled) {
        if (task->m_repeatStopByManually) {
            task->m_completed = false;
            task->m_status = ScheduleTaskStatus::Waiting;
            m_tasks.SaveTask();
        } else if (task->m_repeatLoopedCount >= task->m_repeatTotalCount) {
            guard.unlock();
            endRun(task, RunEnd::CountReached);
            return;
        }
    }
    // Marked before the hand-off, so a busy main thread is not asked twice.
    task->m_startRequestedAt = now;
    // The first start and the first repeat honour the minimise-before-recording setting.
    const bool direct = task->m_repeatEnabled && task->m_repeatLoopedCount >= 2;
    guard.unlock();
    onMain([this, direct] {
        if (direct)
            m_delegate->recordDispatch();
        else
            m_delegate->checkIsUserNeedMinimizeMainWindowBeforeRecording();
    });
}

void ScheduleRunner::postTitle(const QString& title, bool isShow)
{
    onMain([this, title, isShow] { m_delegate->setScheduleTaskTitle(title, isShow); });
}

void ScheduleRunner::onMain(std::function<void()> work)
{
    if (QThread::currentThread() == m_mainContext->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(m_mainContext.get(), std::move(work), Qt::QueuedConnection);
}
