#pragma once
// The recovery at launch of what a crash left behind: in the recordings
// folder and in the folder of every listed recording, each recording of
// ours left unfinished is finished in place, a microphone track left beside
// one is merged into it, and the main window learns every result, so that it
// completes or adds the list entries and tells the user once.
//
// The steps: the folders are looked into on a pool thread (a few bytes per
// file, done before anything new can be recorded there, so a recording of
// this run is never taken for a left-over); the main thread hears which
// recordings will be recovered; they are recovered on a pool thread; the
// main thread gets the results. Nothing waits on the main thread.
//
// Threading: made, started and asked on the main thread; both hooks run on
// it. Destroying the object drops the hooks; a recovery already running
// ends on its own.

#include "recording/RecordingRecovery.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class LaunchRecovery {
public:
    using Results = std::vector<RecordingRecovery::Recovered>;
    struct Hooks {
        // The recordings about to be recovered (not called when there are none).
        std::function<void(const QStringList& recordings)> willRecover;
        // Every result, in the order found; also called when nothing was found.
        std::function<void(const Results& results)> didRecover;
    };

    explicit LaunchRecovery(Hooks hooks);
    ~LaunchRecovery();
    LaunchRecovery(const LaunchRecovery&) = delete;
    LaunchRecovery& operator=(const LaunchRecovery&) = delete;

    // Starts once; later calls do nothing.
    void start(const QStringList& folders);
    // From the start until didRecover has returned.
    bool isRunning() const { return m_running; }

    // The recordings folder and the folder of each listed file, each once
    // (under its first spelling), those that exist.
    static QStringList foldersToSearch(const QString& recordingsFolder, const QStringList& listedFiles);
    // The recordings the user is told about: those that play now and were
    // changed by the recovery (finished, or their microphone track merged).
    static QStringList recoveredRecordings(const Results& results);
    // What the user is told about them: a sentence, then their file names,
    // one a line.
    static QString recoveredText(const QStringList& recordings);
    // The recordings whose recovery failed: left as they were found, for a
    // later recovery to try again.
    static QStringList notRecoveredRecordings(const Results& results);
    // What the user is told about those, as recoveredText().
    static QString notRecoveredText(const QStringList& recordings);
    // The same file, however its path is spelled (symbolic links, "..", "//").
    static QString fileKey(const QString& path);

private:
    void finish(const Results& results);

    Hooks m_hooks;
    bool m_started = false;
    bool m_running = false;
    // Tells the pool thread's replies whether this object still exists.
    std::shared_ptr<LaunchRecovery*> m_self;
};
