#pragma once
// A recorder delegate for tests that writes down what a recorder reports, in
// order: "status N", then the "AVRecorderErrorDomain" value when a report
// carried information, and "finish PATH". Levels are kept apart.
//
// Thread-safe: reports arrive on the recorder's threads, the test reads.

#include "recording/AVRecorderDelegate.h"

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace testreports {

class RecorderReports : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap& info) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(QStringLiteral("status %1").arg(status));
        if (!info.isEmpty())
            m_events.push_back(info.value(kAVRecorderErrorDomainKey).toString());
        m_changed.notify_all();
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString& path) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(QStringLiteral("finish ") + path);
        m_changed.notify_all();
    }
    void captureUpdateAudioLevel(ZTAVRecorder*, float level) override
    {
        std::lock_guard lock(m_mutex);
        m_levels.push_back(level);
    }

    // Bounded wait for an event; false when it did not come within 15 s.
    bool waitFor(const QString& event)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(15), [&] { return m_events.contains(event); });
    }
    QStringList events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<float> levels()
    {
        std::lock_guard lock(m_mutex);
        return m_levels;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
        m_levels.clear();
    }

private:
    std::mutex m_mutex; // guards the lists
    std::condition_variable m_changed;
    QStringList m_events;
    std::vector<float> m_levels;
};

} // namespace testreports
