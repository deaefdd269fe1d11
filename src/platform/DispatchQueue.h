#pragma once
// Where work runs.
//   MainQueue    - the Qt event loop of the main thread; every window lives there.
//   SerialQueue  - one worker thread of its own, tasks run one at a time in FIFO
//                  order (capture callbacks, device notices).
//   GlobalQueue  - the shared thread pool for short background steps.
//
// Thread-safe: every function may be called from any thread.

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace MainQueue {
// Runs the task later on the main thread's event loop. Needs a QCoreApplication.
void async(std::function<void()> task);
// Runs the task on the main thread and waits for it; runs it at once when
// called on the main thread.
void sync(const std::function<void()>& task);
bool isMainThread();
} // namespace MainQueue

namespace GlobalQueue {
void async(std::function<void()> task);
// Waits (at most `timeoutMs`) until no task runs or waits. Called before the
// program ends, so that no task still runs while static state is torn down.
bool waitUntilIdle(int timeoutMs);
} // namespace GlobalQueue

class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs the tasks already queued, then stops the thread. Also from a task
    // of this very queue (its owner let go inside one): the tasks still
    // queued then run at once, on this thread, and the thread ends by itself
    // when the current task returns.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString label() const { return m_label; }
    void async(std::function<void()> task);
    // Waits until the task has run on the queue's thread. Must not be called
    // from that thread.
    void sync(const std::function<void()>& task);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    // What the thread works on; shared with it, so that it may outlive the
    // queue object (see the destructor).
    struct Tasks {
        std::mutex mutex; // guards list and stopping
        std::condition_variable wake;
        std::deque<std::function<void()>> list;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<Tasks>& tasks, const QString& label);

    const QString m_label;
    const std::shared_ptr<Tasks> m_tasks;
    std::thread m_thread; // last: starts after the members above exist
};

} // namespace platform
