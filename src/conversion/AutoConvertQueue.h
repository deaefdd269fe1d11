#pragma once
// The automatic conversion of finished recordings: the main window's queue
// (`mConvertItems`) of list entries converted one at a time, in the order the
// recordings finished, each on a background thread of its own.
//
// The list entry (RecordedVideoInfo, owned by the main window) takes part
// through AutoConvertEntry. The main window gives the queue its hooks.
//
// Threading: enqueue, remove, items and startNextWaitConvertRecordVideoInfo
// are main thread only and never wait for a conversion; the conversion
// thread hands every change of the queue, every hook call and the entry's
// new file name to the main queue. One conversion runs at a time: the next
// starts only once the end of the last one has reached the main queue, also
// when its entry was taken out. Destroying the queue ends a running ffmpeg
// (the recording stays, the partial output goes) and waits for its thread;
// no hook runs afterwards.

#include "conversion/RecordingConverter.h"
#include "platform/ChildProcess.h"

#include <QList>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// What the queue needs of a list entry.
class AutoConvertEntry {
public:
    virtual ~AutoConvertEntry() = default;
    // Full path of the entry's file.
    virtual QString FileName() const = 0;
    // Points the entry at another file (title, size and dates follow). Main thread.
    virtual void setFileName(const QString& path) = 0;
    // The record format to convert to ("MOV", "avi", ...).
    virtual QString convertFormat() const = 0;
    // 0 waiting, 1 converting, 2 done, 3 failed, 4 none. Written by the
    // conversion thread and read by the list: store it atomically.
    virtual int convertStatus() const = 0;
    virtual void setConvertStatus(int status) = 0;
    virtual bool isScheduleTask() const = 0;
    virtual bool isShutDownAfterProgressing() const = 0;
};

// The entry's `startConvert`: converts its file to its format on the calling
// thread (RecordingConverter), points the entry at the converted file (on the
// main thread) and sets its status as it goes. Returns ffmpeg's exit code, or
// -1 when it did not run. `child`, when given, runs ffmpeg, so that another
// thread can stop it.
int startConvert(AutoConvertEntry& entry, platform::ChildProcess* child = nullptr);

class AutoConvertQueue {
public:
    // Called on the main thread.
    struct Hooks {
        std::function<void(const QString& path)> openFile; // with its default application
        std::function<void()> saveList;                    // AppSettings::setRecordedFilesList
        std::function<void()> reloadTable;
        std::function<void()> shutdown;                    // the main window's sleep request
    };

    explicit AutoConvertQueue(Hooks hooks);
    ~AutoConvertQueue();
    AutoConvertQueue(const AutoConvertQueue&) = delete;
    AutoConvertQueue& operator=(const AutoConvertQueue&) = delete;

    // A finished recording whose format is not MP4: waits (status 0) while
    // another is converting, else starts at once.
    void enqueue(const std::shared_ptr<AutoConvertEntry>& entry);
    // Takes an entry out (delete and remove commands). Its running
    // conversion is stopped: no converted copy stays and nothing is opened.
    void remove(const AutoConvertEntry* entry);
    // The queue in order; the first entry is the one converting.
    QList<std::shared_ptr<AutoConvertEntry>> items() const { return m_items; }

    // Starts the first entry (status 1) on a new thread; nothing when empty
    // or while a conversion runs.
    void startNextWaitConvertRecordVideoInfo();
    // True when nothing waits and no conversion runs.
    bool isIdle() const { return m_items.isEmpty() && !m_converting; }
    // Runs the main queue until the queue is empty and its thread has ended.
    void waitUntilIdle();

private:
    struct Shared {
        std::mutex mutex; // guards the fields below
        bool alive = true;
        platform::ChildProcess* child = nullptr;
        bool stopRequested = false; // the running entry was taken out
        int threads = 0;            // conversion threads not yet ended
        std::condition_variable threadEnded;
    };

    // The work of one queued conversion, on its thread.
    static void convertVideoItem(const std::shared_ptr<Shared>& shared, AutoConvertQueue* queue,
                                 const std::shared_ptr<AutoConvertEntry>& entry);
    // Runs the step on the main queue while the queue exists.
    static void onMain(const std::shared_ptr<Shared>& shared, std::function<void()> step);
    void finished(const std::shared_ptr<AutoConvertEntry>& entry, const RecordingConverter::Result& result);

    Hooks m_hooks;
    QList<std::shared_ptr<AutoConvertEntry>> m_items;
    std::shared_ptr<AutoConvertEntry> m_converting; // the running conversion's entry, queued or taken out
    std::shared_ptr<Shared> m_shared;
};
