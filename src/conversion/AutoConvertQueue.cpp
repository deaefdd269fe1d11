/*
 * Converts recordings one after another, each on its own detached thread, and then points the list
 * entry at the new file. m_items and m_converting have no lock: the worker reaches them only
 * through steps that onMain sends to the main thread, so enqueue and remove belong there too. What
 * both threads need, such as the running child process and the stop request, lives in Shared under
 * its mutex. The worker co-owns Shared, and the destructor stops the child and waits until the
 * thread count is zero.
 */
#include "conversion/AutoConvertQueue.h"

#include "conversion/RecordingConverter.h"
#include "platform/DispatchQueue.h"
#include "shared/ToolFile.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Converts, reporting every state but the final Done, which belongs to the
// moment the entry points at the new file.
RecordingConverter::Result convertEntry(AutoConvertEntry& entry, platform::ChildProcess* child)
{
    return RecordingConverter::convert(
        entry.FileName(), entry.convertFormat(),
        [&](int status) {
            if (status != RecordingConverter::Done)
                entry.setConvertStatus(status);
        },
        child);
}

} // namespace

// Converts on the calling thread and returns after the main thread has switched the entry over. On
// failure the entry keeps its file name.
int startConvert(AutoConvertEntry& entry, platform::ChildProcess* child)
{
    const RecordingConverter::Result result = convertEntry(entry, child);
    if (result.status == RecordingConverter::Done)
        platform::MainQueue::sync([&] {
            // Must come before setFileName, since it needs the entry's old file name.
            RecordingConverter::replaceRecording(entry.FileName(), result);
            entry.setFileName(result.outputPath);
            entry.setConvertStatus(RecordingConverter::Done);
        });
    return result.exitCode;
}

AutoConvertQueue::AutoConvertQueue(Hooks hooks)
    : m_hooks(std::move(hooks))
    , m_shared(std::make_shared<Shared>())
{
}

AutoConvertQueue::~AutoConvertQueue()
{
    std::unique_lock lock(m_shared->mutex);
    // Steps already queued for the main thread check this flag and do nothing, so none of them
    // touches the destroyed queue.
    m_shared->alive = false;
    if (m_shared->child)
        m_shared->child->requestStop();
    m_shared->threadEnded.wait(lock, [this] { return m_shared->threads == 0; });
}

void AutoConvertQueue::enqueue(const std::shared_ptr<AutoConvertEntry>& entry)
{
    m_items.append(entry);
    if (m_converting)
        entry->setConvertStatus(RecordingConverter::Waiting);
    else
        startNextWaitConvertRecordVideoInfo();
}

void AutoConvertQueue::remove(const AutoConvertEntry* entry)
{
    m_items.removeIf([entry](const std::shared_ptr<AutoConvertEntry>& item) { return item.get() == entry; });
    if (!m_converting || m_converting.get() != entry)
        return;
    // Its thread ends with a failed conversion and hands its end to finished().
    std::lock_guard lock(m_shared->mutex);
    // Covers the gap before the worker has published its child: with no child to stop yet, the
    // worker finds this flag when it registers one.
    m_shared->stopRequested = true;
    if (m_shared->child)
        m_shared->child->requestStop();
}

void AutoConvertQueue::startNextWaitConvertRecordVideoInfo()
{
    if (m_items.isEmpty() || m_converting)
        return;
    // The entry stays in m_items while it converts; finished() relies on that to tell whether it
    // was removed meanwhile.
    const std::shared_ptr<AutoConvertEntry> entry = m_items.first();
    entry->setConvertStatus(RecordingConverter::Converting);
    m_converting = entry;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopRequested = false;
        // Counted before the thread starts, so the destructor cannot see zero while a thread is
        // about to run.
        ++m_shared->threads;
    }
    // Nobody joins it: its end comes back through the main queue, and the
    // destructor waits for the count of running threads.
    std::thread(&AutoConvertQueue::convertVideoItem, m_shared, this, entry).detach();
}

void AutoConvertQueue::waitUntilIdle()
{
    // The conversion thread's last steps arrive through the main queue.
    while (!isIdle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    // The final step can run on the main thread before the worker has counted itself out, so being
    // idle does not yet mean that the thread has ended.
    std::unique_lock lock(m_shared->mutex);
    m_shared->threadEnded.wait(lock, [this] { return m_shared->threads == 0; });
}

void AutoConvertQueue::onMain(const std::shared_ptr<Shared>& shared, std::function<void()> step)
{
    platform::MainQueue::async([shared, step = std::move(step)] {
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->alive)
                return;
        }
        // Runs with the mutex released, because steps lock it again through remove() and
        // startNextWaitConvertRecordVideoInfo().
        step();
    });
}

void AutoConvertQueue::convertVideoItem(const std::shared_ptr<Shared>& shared, AutoConvertQueue* queue,
                                        const std::shared_ptr<AutoConvertEntry>& entry)
{
    // Counted out last, whichever way the work ends.
    struct Ended {
        const std::shared_ptr<Shared>& shared;
        ~Ended()
        {
            std::lock_guard lock(shared->mutex);
            --shared->threads;
            shared->threadEnded.notify_all();
        }
    } ended{shared};
    if (!ToolFile::isFileExistsAtPath(entry->FileName())) {
        onMain(shared, [queue, entry] {
            // Cleared first: otherwise remove() would ask for a stop and the next start would be
            // refused.
            queue->m_converting.reset();
            if (queue->m_hooks.reloadTable)
                queue->m_hooks.reloadTable();
            entry->setConvertStatus(RecordingConverter::Failed);
            queue->remove(entry.get());
            queue->startNextWaitConvertRecordVideoInfo();
        });
        return;
    }
    // Declared after `ended`, so it is destroyed before the thread is counted out.
    platform::ChildProcess child;
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->alive)
            return;
        shared->child = &child;
        if (shared->stopRequested)
            child.requestStop(); // taken out before its ffmpeg started
    }
    const RecordingConverter::Result result = convertEntry(*entry, &child);
    {
        std::lock_guard lock(shared->mutex);
        // Withdrawn under the lock before `child` goes out of scope, so requestStop is never
        // called on a dead object.
        shared->child = nullptr;
    }
    onMain(shared, [queue, entry, result] { queue->finished(entry, result); });
}

void AutoConvertQueue::finished(const std::shared_ptr<AutoConvertEntry>& entry, const RecordingConverter::Result& result)
{
    m_converting.reset();
    if (!m_items.contains(entry)) {
        // Deleted or removed while it converted: no converted copy stays
        // outside the list, and nothing is opened.
        if (result.status == RecordingConverter::Done)
            ToolFile::removeFileAtPath(result.outputPath);
        startNextWaitConvertRecordVideoInfo();
        if (m_hooks.reloadTable)
            m_hooks.reloadTable();
        return;
    }
    if (result.status == RecordingConverter::Done) {
        RecordingConverter::replaceRecording(entry->FileName(), result);
        entry->setFileName(result.outputPath);
        entry->setConvertStatus(RecordingConverter::Done);
    }
    // After a failed conversion the file name is unchanged, so the original recording is opened.
    if (!entry->isScheduleTask() && m_hooks.openFile)
        m_hooks.openFile(entry->FileName());
    // Saved ahead of the shutdown hook, so the new file name is handed over for saving before a
    // shutdown begins.
    if (m_hooks.saveList)
        m_hooks.saveList();
    if (entry->isShutDownAfterProgressing() && m_hooks.shutdown)
        m_hooks.shutdown();
    remove(entry.get());
    startNextWaitConvertRecordVideoInfo();
    if (m_hooks.reloadTable)
        m_hooks.reloadTable();
    if (m_hooks.saveList)
        m_hooks.saveList();
}
