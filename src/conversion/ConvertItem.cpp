/*
 * Keeps one file's conversion state for several threads. The setters for status and progress store
 * the new value before they call notify, so the observer reads that value or a later one; title,
 * path and log changes call no observer. The observer has a mutex of its own, apart from the one
 * for the texts.
 */
#include "conversion/ConvertItem.h"

#include <QFileInfo>

// The title reads m_metaInfo, so that member must stay declared first: clip.final.mov gives
// clip.final.
ConvertItem::ConvertItem(VideoMetaInfo meta)
    : m_metaInfo(std::move(meta))
    , m_outputTitle(QFileInfo(m_metaInfo.fileName).completeBaseName())
    , m_log{kLogBanner}
{
}

void ConvertItem::setConvertStatus(int status)
{
    m_status.store(status);
    notify(Change::Status);
}

bool ConvertItem::compareAndSetConvertStatus(int expected, int status)
{
    // If two threads try to move the item from 0 to different states, one wins and reports; the
    // other gets false.
    if (!m_status.compare_exchange_strong(expected, status))
        return false;
    notify(Change::Status);
    return true;
}

void ConvertItem::setConvertingProgress(double percent)
{
    m_progress.store(percent);
    notify(Change::Progress);
}

QString ConvertItem::OutputTitle() const
{
    std::lock_guard lock(m_mutex);
    return m_outputTitle;
}

void ConvertItem::setOutputTitle(const QString& title)
{
    std::lock_guard lock(m_mutex);
    m_outputTitle = title;
}

QString ConvertItem::OutputFileName() const
{
    std::lock_guard lock(m_mutex);
    return m_outputFile;
}

void ConvertItem::setOutputFileName(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_outputFile = path;
}

void ConvertItem::debug(const QString& line)
{
    std::lock_guard lock(m_mutex);
    m_log.append(line);
}

QStringList ConvertItem::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void ConvertItem::setObserver(std::function<void(Change)> observer)
{
    auto kept = observer ? std::make_shared<const std::function<void(Change)>>(std::move(observer)) : nullptr;
    std::lock_guard lock(m_observerMutex);
    m_observer = std::move(kept);
}

void ConvertItem::notify(Change change)
{
    std::shared_ptr<const std::function<void(Change)>> observer;
    {
        std::lock_guard lock(m_observerMutex);
        // The shared pointer keeps the function alive during the call even if setObserver replaces
        // it meanwhile.
        observer = m_observer;
    }
    if (observer)
        (*observer)(change);
}
