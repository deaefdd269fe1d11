#pragma once
// One file of the converter window as the conversion engine sees it: the
// file's media information, the row's audio choice, its output title and
// output path, its status code, its progress and its own log. The row widget
// (VideoItem) shows it; the run thread converts it.
//
// Threading: the media information is fixed at creation. Status, progress
// and the audio choice are atomics; the titles, path and log are guarded by
// the item's mutex. Every change is reported to the observer on the thread
// that made it (a window hops to the main queue itself).

#include "conversion/ProfilePreset.h"
#include "conversion/VideoMetaInfo.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class ConvertItem {
public:
    // Status codes.
    enum Status : int { Waiting = 0, Converting = 1, Done = 2, Failed = 3, Cancelled = 4, Stopped = 5 };

    static inline const QString kLogBanner = QStringLiteral("******* LOGS *******");

    // The log starts with the banner; the output title is the file's name
    // without its extension.
    explicit ConvertItem(VideoMetaInfo meta);

    const VideoMetaInfo& getMetaInfo() const { return m_metaInfo; }

    ConvertSettings getConvertSettings() const { return ConvertSettings{m_audioEnabled.load()}; }
    void setAudioEnabled(bool enabled) { m_audioEnabled.store(enabled); }

    int getConvertStatus() const { return m_status.load(); }
    void setConvertStatus(int status);
    // Sets the status only while it is `expected`; true when it did.
    bool compareAndSetConvertStatus(int expected, int status);

    double convertingProgress() const { return m_progress.load(); }
    void setConvertingProgress(double percent);

    QString OutputTitle() const;
    void setOutputTitle(const QString& title);
    QString OutputFileName() const;
    void setOutputFileName(const QString& path);

    void debug(const QString& line);
    QStringList log() const;

    enum class Change { Status, Progress };
    // Replaces the observer (an empty function removes it). The observer is
    // called outside the item's locks, so it may take its time or change the
    // item; a change reported on another thread just then may still reach
    // the observer that was replaced.
    void setObserver(std::function<void(Change)> observer);

private:
    void notify(Change change);

    const VideoMetaInfo m_metaInfo;
    std::atomic<bool> m_audioEnabled{false};
    std::atomic<int> m_status{Waiting};
    std::atomic<double> m_progress{0.0};

    mutable std::mutex m_mutex; // guards the fields below
    QString m_outputTitle;
    QString m_outputFile;
    QStringList m_log;

    std::mutex m_observerMutex; // guards m_observer
    std::shared_ptr<const std::function<void(Change)>> m_observer;
};
