#pragma once
// The list of schedule tasks, in creation order, and the task being executed
// (the current running task), archived whole under "ScheduleTasks".
//
// The program uses one list, shared(); the editor and the runner take it by
// reference so that tests can give them a list of their own. The list is read
// from the settings once, on first use; every later read works on the list in
// memory. The current task is normally also in the list (a one-off task that
// ends leaves both together).
//
// Thread-safe: the runner thread, the main thread and the editor's creation
// queue share the lists, the current task and every task's fields under one
// lock (lock()). It is recursive, so a holder may call any operation here or
// any task field. Never wait for another thread while holding it.

#include "schedule/ScheduleTask.h"

#include <mutex>
#include <vector>

class ScheduleTaskList {
public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    // Not loaded: the first use reads "ScheduleTasks".
    ScheduleTaskList() = default;
    // Already loaded with these tasks; nothing is read from the settings.
    explicit ScheduleTaskList(std::vector<ScheduleTaskRef> tasks);
    ScheduleTaskList(const ScheduleTaskList&) = delete;
    ScheduleTaskList& operator=(const ScheduleTaskList&) = delete;

    // The program's list.
    static ScheduleTaskList& shared();
    // The one lock of the schedule: every list, current task and task field.
    static Lock lock();

    // The tasks in list order (a copy of the list; the tasks themselves are shared).
    std::vector<ScheduleTaskRef> Tasks();
    bool isEmpty();
    bool contains(const ScheduleTaskRef& task);
    // Appends the task (nothing when it is already listed).
    void addTask(const ScheduleTaskRef& task);
    // True when the task was listed.
    bool removeTask(const ScheduleTaskRef& task);
    void removeTasks(const std::vector<ScheduleTaskRef>& tasks);

    // Reads "ScheduleTasks" when the list has not been read yet; later calls do
    // nothing. A stored list that cannot be read, and any element that is not
    // a task, is dropped with a log line.
    void LoadTask();
    // Stores the whole list under "ScheduleTasks" (written through at once).
    void SaveTask();

    ScheduleTaskRef CurrentRunningTask();
    void setCurrentRunningTask(const ScheduleTaskRef& task);

private:
    void loadLocked();

    bool m_loaded = false;
    std::vector<ScheduleTaskRef> m_tasks;
    ScheduleTaskRef m_current;
};
