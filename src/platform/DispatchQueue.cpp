#include "platform/DispatchQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <future>

#include <pthread.h>

namespace platform {

void MainQueue::async(std::function<void()> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void MainQueue::sync(const std::function<void()>& task)
{
    if (isMainThread()) {
        task();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, task, Qt::BlockingQueuedConnection);
}

bool MainQueue::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void GlobalQueue::async(std::function<void()> task)
{
    QThreadPool::globalInstance()->start(std::move(task));
}

bool GlobalQueue::waitUntilIdle(int timeoutMs)
{
    return QThreadPool::globalInstance()->waitForDone(timeoutMs);
}

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_tasks(std::make_shared<Tasks>())
    , m_thread([tasks = m_tasks, label = m_label] { run(tasks, label); })
{
}

SerialQueue::~SerialQueue()
{
    if (m_thread.joinable() && isCurrent()) {
        // A thread cannot join itself: what is queued runs here, in order,
        // and the thread ends once the task that let go of the queue returns.
        for (;;) {
            std::deque<std::function<void()>> pending;
            {
                std::lock_guard lock(m_tasks->mutex);
                pending.swap(m_tasks->list);
                if (pending.empty()) {
                    m_tasks->stopping = true;
                    break;
                }
            }
            for (auto& task : pending) {
                task();
                task = nullptr;
            }
        }
        m_thread.detach();
        return;
    }
    {
        std::lock_guard lock(m_tasks->mutex);
        m_tasks->stopping = true;
    }
    m_tasks->wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_tasks->mutex);
        m_tasks->list.push_back(std::move(task));
    }
    m_tasks->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task)
{
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::run(const std::shared_ptr<Tasks>& tasks, const QString& label)
{
    // Thread names are limited to 15 bytes; enough to tell queues apart in a debugger.
    pthread_setname_np(pthread_self(), label.left(15).toUtf8().constData());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(tasks->mutex);
            tasks->wake.wait(lock, [&] { return tasks->stopping || !tasks->list.empty(); });
            if (tasks->list.empty())
                return; // stopping and drained
            task = std::move(tasks->list.front());
            tasks->list.pop_front();
        }
        task();
        // Released here, still on this thread: a task may hold the last
        // reference to the queue's owner.
        task = nullptr;
    }
}

} // namespace platform
