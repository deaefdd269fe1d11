/*
 * Keeps the schedule's tasks in memory, reading them from the settings on first use and writing
 * the whole list back on request. The list operations take one process-wide recursive lock and
 * load under it, so whichever thread comes first triggers the single read. Adding and removing
 * change only the memory; SaveTask must follow for a change to last. The current task is held
 * beside the list and is neither loaded nor saved here.
 */
#include "schedule/ScheduleTaskList.h"

#include "platform/Archive.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/UserDefaultHelpers.h"

#include <algorithm>

namespace {

const QString kTasksKey = QStringLiteral("ScheduleTasks");

// One mutex for all list instances, created on the first call, so it is ready however early
// another file's start-up code asks for it.
std::recursive_mutex& scheduleMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// True when something is stored under the key that is not a readable list, so
// that losing it is worth a log line (an absent key is the normal first run).
bool storedListIsUnreadable()
{
    const QByteArray data = ZTUserDefaultGetDataValue(kTasksKey);
    if (data.isEmpty())
        return false;
    const auto root = platform::Archive::unarchive(data);
    return !root || root->typeId() != QMetaType::QVariantList;
}

} // namespace

ScheduleTaskList::ScheduleTaskList(std::vector<ScheduleTaskRef> tasks)
    : m_loaded(true)
    , m_tasks(std::move(tasks))
{
}

ScheduleTaskList& ScheduleTaskList::shared()
{
    static ScheduleTaskList list;
    return list;
}

ScheduleTaskList::Lock ScheduleTaskList::lock()
{
    return Lock(scheduleMutex());
}

std::vector<ScheduleTaskRef> ScheduleTaskList::Tasks()
{
    const Lock guard = lock();
    loadLocked();
    return m_tasks;
}

bool ScheduleTaskList::isEmpty()
{
    const Lock guard = lock();
    loadLocked();
    return m_tasks.empty();
}

bool ScheduleTaskList::contains(const ScheduleTaskRef& task)
{
    const Lock guard = lock();
    loadLocked();
    return std::find(m_tasks.begin(), m_tasks.end(), task) != m_tasks.end();
}

void ScheduleTaskList::addTask(const ScheduleTaskRef& task)
{
    const Lock guard = lock();
    loadLocked();
    // Tasks are compared by pointer, so two tasks with equal fields can both be listed. A null
    // task is ignored.
    if (task && !contains(task))
        m_tasks.push_back(task);
}

bool ScheduleTaskList::removeTask(const ScheduleTaskRef& task)
{
    const Lock guard = lock();
    loadLocked();
    const auto found = std::find(m_tasks.begin(), m_tasks.end(), task);
    if (found == m_tasks.end())
        return false;
    m_tasks.erase(found);
    return true;
}

void ScheduleTaskList::removeTasks(const std::vector<ScheduleTaskRef>& tasks)
{
    // Held across the loop, so other threads see either none or all of the removals.
    const Lock guard = lock();
    for (const ScheduleTaskRef& task : tasks)
        removeTask(task);
}

void ScheduleTaskList::LoadTask()
{
    const Lock guard = lock();
    loadLocked();
}

void ScheduleTaskList::loadLocked()
{
    if (m_loaded)
        return;
    // Set before the read, so an unreadable list is reported once and later calls work on the
    // empty list.
    m_loaded = true;
    if (storedListIsUnreadable()) {
        CommLog::E(QStringLiteral("The stored schedule task list cannot be read; the schedule starts empty."));
        return;
    }
    for (const QVariant& element : AppSettings::getScheduleTasks()) {
        if (auto task = ScheduleTask::initWithCoder(element.toMap()))
            m_tasks.push_back(std::move(task));
        else
            CommLog::E(QStringLiteral("A stored schedule task cannot be read and is dropped."));
    }
}

void ScheduleTaskList::SaveTask()
{
    // Encoded and written under the lock, so two saves can never store their
    // lists in the wrong order.
    const Lock guard = lock();
    // Without this, a save before the first use would replace the stored tasks with an empty list.
    loadLocked();
    QVariantList archived;
    for (const ScheduleTaskRef& task : m_tasks)
        archived.append(task->encodeWithCoder());
    AppSettings::setScheduleTasks(archived);
}

ScheduleTaskRef ScheduleTaskList::CurrentRunningTask()
{
    const Lock guard = lock();
    return m_current;
}

void ScheduleTaskList::setCurrentRunningTask(const ScheduleTaskRef& task)
{
    const Lock guard = lock();
    m_current = task;
}
